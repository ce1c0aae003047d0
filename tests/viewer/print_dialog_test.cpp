// The page setup and print settings dialogs, offscreen: what they show, what OK, print and
// preview take into the settings, the profile and the print job.

#include <filesystem>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include "platform/codec.h"
#include "platform/profile.h"
#include "tests/viewer/print_fixture.h"
#include "viewer/ground/vuelix_profile.h"
#include "viewer/print/page_setup_dialog.h"
#include "viewer/print/print_preview.h"
#include "viewer/print/print_set_dialog.h"

using namespace vuelix;
using namespace print_test;

namespace {

template <class W>
W* control(QWidget& dialog, int id) {
  W* w = dialog.findChild<W*>(QStringLiteral("c%1").arg(id));
  EXPECT_NE(w, nullptr) << id;
  return w;
}

std::string profile(const char* key) {
  return zy::profile_value(kProfileFile, "DUZAROVIDO", key).value_or("<missing>");
}

}  // namespace

TEST_F(Print_Fixture, PageSetupShowsTheSettingsAndOkWritesThem) {
  CPageSetDlg dialog;
  auto* fit = control<QCheckBox>(dialog, 1009);
  auto* centre = control<QCheckBox>(dialog, 1010);
  auto* scale = control<QComboBox>(dialog, 1012);
  // Defaults: fitted and centred, the scale combo off, header and footer off.
  EXPECT_TRUE(fit->isChecked());
  EXPECT_TRUE(centre->isChecked() && centre->isEnabled());
  EXPECT_FALSE(scale->isEnabled());
  EXPECT_EQ(scale->currentText(), "1:1");
  EXPECT_EQ(control<QLineEdit>(dialog, 1018)->text(), "Page &p of &P");
  EXPECT_TRUE(control<QRadioButton>(dialog, 1014)->isChecked());
  EXPECT_FALSE(control<QCheckBox>(dialog, 1017)->isChecked());
  // Clearing the fit clears and disables the centring at once.
  fit->setChecked(false);
  EXPECT_FALSE(centre->isChecked() || centre->isEnabled());
  EXPECT_TRUE(scale->isEnabled());
  scale->setEditText("1:250");
  control<QRadioButton>(dialog, 1016)->setChecked(true);  // header right
  control<QRadioButton>(dialog, 1019)->setChecked(true);  // footer left
  control<QCheckBox>(dialog, 1017)->setChecked(true);
  control<QLineEdit>(dialog, 1062)->setText(QStringLiteral("样张"));
  control<QPushButton>(dialog, 1)->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(profile("TOFITPAGE"), "0");
  EXPECT_EQ(profile("TOCENTERPAGE"), "0");
  EXPECT_EQ(profile("PRINTSCALE"), "100.0000");
  EXPECT_EQ(profile("PRINTSCALE_S"), "1:250");
  EXPECT_EQ(profile("HEADERPOS"), "2");
  EXPECT_EQ(profile("FOOTPOS"), "0");
  EXPECT_EQ(profile("ENABLEHEADER"), "1");
  EXPECT_EQ(profile("SHUIYINTEXT"), zy::utf8_to_cp936("样张"));
  EXPECT_EQ(print_settings().print_scale_text, "1:250");
  EXPECT_TRUE(print_settings().header_enabled);
  // Cancel leaves settings and profile alone.
  CPageSetDlg again;
  EXPECT_EQ(control<QComboBox>(again, 1012)->currentText(), "1:250");
  control<QCheckBox>(again, 1009)->setChecked(true);
  control<QPushButton>(again, 2)->click();
  EXPECT_FALSE(print_settings().fit_to_page);
  EXPECT_EQ(profile("TOFITPAGE"), "0");
}

TEST_F(Print_Fixture, PrintSettingsRangesPagesAndMargins) {
  print_settings().printer_name = "PDF:" + pdf("set.pdf");
  print_settings().fit_to_page = false;
  print_settings().print_scale_text = "1:1";
  square(0, 0, 300, 1);
  line(0, 800, 1, 800, 5);
  WritePrivateProfileStringA("Kadrel Print Setting", nullptr, nullptr, kProfileFile);
  CPrintSetDlg dialog(job);
  // Margins come from the profile once, with 1 cm for a missing key.
  EXPECT_EQ(control<QSpinBox>(dialog, 290)->value(), 1);
  for (int id : {290, 293, 292, 291}) control<QSpinBox>(dialog, id)->setValue(0);
  dialog.prepare(&op, nullptr);
  EXPECT_EQ(control<QLineEdit>(dialog, 287)->text().toStdString(), "PDF:" + pdf("set.pdf"));
  // "全部打印": the corners show the drawing's extents.
  EXPECT_EQ(control<QLineEdit>(dialog, 277)->text(), "0.00");
  EXPECT_EQ(control<QLineEdit>(dialog, 278)->text(), "800.00");
  EXPECT_EQ(control<QLineEdit>(dialog, 279)->text(), "300.00");
  EXPECT_EQ(control<QLineEdit>(dialog, 280)->text(), "0.00");
  EXPECT_FALSE(control<QPushButton>(dialog, 275)->isEnabled());
  // The pen table lists the two colours in the order they first appear.
  auto* pens = control<QTableWidget>(dialog, 302);
  ASSERT_EQ(pens->rowCount(), 2);
  EXPECT_EQ(pens->item(1, 1)->background().color(), QColor(GetRValue(5), GetGValue(5), GetBValue(5)));
  // Pages 2 to 3 of six print those two; the next run prints all again.
  control<QRadioButton>(dialog, 208)->setChecked(true);
  control<QLineEdit>(dialog, 209)->setText("2");
  control<QLineEdit>(dialog, 210)->setText("3");
  control<QPushButton>(dialog, 286)->click();
  EXPECT_EQ(pdf_pages(pdf("set.pdf")), 2);
  EXPECT_EQ(read_print_margins(10).top, 0);
  EXPECT_TRUE(job.all_pages);
  dialog.prepare(&op, nullptr);
  control<QPushButton>(dialog, 286)->click();
  EXPECT_EQ(pdf_pages(pdf("set.pdf")), 6);
  // A first page out of range is refused with a message; nothing prints.
  dialog.prepare(&op, nullptr);
  control<QRadioButton>(dialog, 208)->setChecked(true);
  control<QLineEdit>(dialog, 209)->setText("0");
  std::filesystem::remove(pdf("set.pdf"));
  control<QPushButton>(dialog, 286)->click();
  EXPECT_EQ(env.box_texts().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(pdf("set.pdf")));
}

TEST_F(Print_Fixture, PickedWindowGoesToThePreviewInEitherCornerOrder) {
  line(0, 0, 500, 500);
  CPrintSetDlg dialog(job);
  bool picked = false;
  dialog.prepare(&op, [&] { picked = true; });
  control<QRadioButton>(dialog, 273)->click();
  auto* pick = control<QPushButton>(dialog, 275);
  ASSERT_TRUE(pick->isEnabled());
  pick->click();
  EXPECT_TRUE(picked);
  EXPECT_TRUE(dialog.pick_pending());
  // The pick tool reports bottom-right first; the dialog reopens with the window chosen.
  dialog.set_window_corners(Zy_Pt(200, 100, 0), Zy_Pt(100, 200, 0));
  dialog.prepare(&op, nullptr);
  EXPECT_EQ(dialog.range_choice(), 2);
  EXPECT_EQ(control<QLineEdit>(dialog, 277)->text(), "100.00");
  EXPECT_EQ(control<QLineEdit>(dialog, 278)->text(), "200.00");
  control<QPushButton>(dialog, 284)->click();
  EXPECT_TRUE(job.window_range);
  EXPECT_EQ(job.corner1.x, 100);
  EXPECT_EQ(job.corner2.y, 100);
  ASSERT_NE(job.preview_window(), nullptr);
  EXPECT_EQ(job.preview_window()->pages(), 1);
  // Without an operation the dialog says so and does nothing.
  CPrintSetDlg lone(job);
  lone.prepare(nullptr, nullptr);
  control<QPushButton>(lone, 284)->click();
  EXPECT_EQ(env.box_texts(), std::vector<std::string>{zy::utf8_to_cp936("CVantorView为空!")});
}

// Margins are centimetres, shown with their unit. Margins that leave no printable area are
// refused with a message, and neither kept nor printed with.
TEST_F(Print_Fixture, PrintSettingsRefuseMarginsWithoutAPrintableArea) {
  print_settings().printer_name = "PDF:" + pdf("margins.pdf");
  square(0, 0, 300, 1);
  struct Case {
    int32_t paper, orientation;
    int top, bottom, left, right;
    bool taken;
  } const cases[] = {
      {9, 1, 1, 1, 1, 1, true},      // A4 portrait, 21 x 29.7 cm
      {9, 1, 13, 13, 9, 9, true},    // 3 cm across, 3.7 cm down
      {9, 1, 15, 15, 0, 0, false},   // 30 cm down on 29.7 cm
      {9, 1, 0, 0, 11, 10, false},   // 21 cm across on 21 cm
      {9, 2, 11, 10, 0, 0, false},   // A4 landscape: 21 cm down on 21 cm
      {8, 1, 20, 20, 0, 0, true},    // A3 portrait: 42 cm down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.paper << "/" << c.orientation << " " << c.top << " "
                                    << c.bottom << " " << c.left << " " << c.right);
    print_settings().paper_size = c.paper;
    print_settings().paper_orientation = c.orientation;
    print_settings().orientation_chosen = true;
    write_print_margins(Print_Margins{});
    std::filesystem::remove(pdf("margins.pdf"));
    env.boxes().clear();
    CPrintSetDlg dialog(job);
    dialog.prepare(&op, nullptr);
    const int values[4] = {c.top, c.right, c.left, c.bottom};
    const int ids[4] = {290, 291, 292, 293};
    for (int i = 0; i < 4; ++i) control<QSpinBox>(dialog, ids[i])->setValue(values[i]);
    control<QPushButton>(dialog, 286)->click();
    const Print_Margins kept = read_print_margins(-1);
    EXPECT_EQ(kept.top == c.top && kept.left == c.left, c.taken);
    EXPECT_EQ(std::filesystem::exists(pdf("margins.pdf")), c.taken);
    EXPECT_EQ(env.box_texts().size(), c.taken ? 0u : 1u);
  }
  // The fields say their unit.
  CPrintSetDlg dialog(job);
  int units = 0;
  for (auto* l : dialog.findChildren<QLabel*>()) units += l->text() == QStringLiteral("厘米");
  EXPECT_EQ(units, 4);
}

// The three pages with the controls the dialog keeps hidden, and the scale list's hand-over:
// the job's scale shows when the dialog opens ("Auto" without one) and goes back to the job
// on OK, print and preview.
TEST_F(Print_Fixture, PagesKeepTheirHiddenControlsAndTheScaleGoesToTheJob) {
  square(0, 0, 100);
  print_settings().printer_name = "PDF:" + pdf("scale.pdf");
  CPrintSetDlg dialog(job);
  // The pages in their tabs, named after their templates.
  auto* tabs = control<QTabWidget>(dialog, 285);
  ASSERT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->widget(0), static_cast<QWidget*>(dialog.range_page()));
  EXPECT_EQ(tabs->widget(1), static_cast<QWidget*>(dialog.paper_page()));
  EXPECT_EQ(tabs->widget(2), static_cast<QWidget*>(dialog.pen_page()));
  EXPECT_EQ(dialog.range_page()->objectName(), "c217");
  EXPECT_EQ(dialog.paper_page()->objectName(), "c219");
  EXPECT_EQ(dialog.pen_page()->objectName(), "c220");
  EXPECT_NE(dialog.pen_page()->findChild<QTableWidget*>(QStringLiteral("c302")), nullptr);
  for (int id : {268, 269, 270, 276})
    EXPECT_TRUE(control<QWidget>(*dialog.range_page(), id)->isHidden()) << id;
  EXPECT_TRUE(control<QRadioButton>(dialog, 269)->isChecked());
  EXPECT_TRUE(control<QListWidget>(*dialog.paper_page(), 295)->isHidden());
  for (int id : {296, 297, 301}) {
    EXPECT_TRUE(control<QWidget>(*dialog.paper_page(), id)->isHidden()) << id;
    EXPECT_FALSE(control<QWidget>(*dialog.paper_page(), id)->isEnabled()) << id;
  }
  EXPECT_FALSE(control<QLabel>(*dialog.paper_page(), 289)->isHidden());

  auto* scale = control<QComboBox>(dialog, 276);
  QStringList items;
  for (int i = 0; i < scale->count(); ++i) items << scale->itemText(i);
  EXPECT_EQ(items, (QStringList{"Auto", "1:1", "1:2", "1:4", "1:8", "1:10"}));
  dialog.prepare(&op, nullptr);
  EXPECT_EQ(scale->currentText(), "Auto");
  scale->setCurrentIndex(3);
  control<QPushButton>(dialog, 1)->click();
  EXPECT_EQ(job.scale_text, "1:4");
  job.scale_text = "1:250";
  dialog.prepare(&op, nullptr);
  EXPECT_EQ(scale->currentText(), "1:250");
  // The preview and the print hand it over before their run takes the page setup's scale.
  std::string at_start;
  scale->setCurrentIndex(1);
  job.set_limits([&](Limit) {
    at_start = job.scale_text;
    return false;
  });
  control<QPushButton>(dialog, 286)->click();
  EXPECT_EQ(at_start, "1:1");
  dialog.prepare(&op, nullptr);
  scale->setCurrentIndex(2);
  control<QPushButton>(dialog, 284)->click();
  EXPECT_EQ(at_start, "1:2");
  job.set_limits({});
  // Every start sets the job's three fixed texts.
  EXPECT_EQ(job.welcome_text, zy::utf8_to_cp936("欢迎使用"));
  EXPECT_EQ(job.page_of_text, zy::utf8_to_cp936("页 %d 总 %d"));
  EXPECT_EQ(job.sample_text, zy::utf8_to_cp936("Kadrel打印样张 \r\n "));
}

// On the margins page Enter and Escape move on to the next field; the dialog stays open.
TEST_F(Print_Fixture, MarginsPageEnterAndEscapeMoveTheFocus) {
  CPrintSetDlg dialog(job);
  dialog.prepare(&op, nullptr);
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  auto* tabs = control<QTabWidget>(dialog, 285);
  tabs->setCurrentWidget(dialog.paper_page());
  auto* top = control<QSpinBox>(dialog, 290);
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    top->setFocus();
    ASSERT_TRUE(top->hasFocus());
    QTest::keyClick(top, key);
    EXPECT_TRUE(dialog.isVisible()) << key;
    EXPECT_FALSE(top->hasFocus()) << key;
  }
  EXPECT_EQ(dialog.result(), 0);
  dialog.hide();
}
