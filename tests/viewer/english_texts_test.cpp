// With the English table chosen, the window has no Chinese left: the frame's texts, tooltips
// and status prompts, the messages of a failed open and the import's notes.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QString>
#include <QTabBar>
#include <QWidget>

#include <fstream>
#include <iterator>
#include <set>

#include "platform/codec.h"
#include "tests/viewer/dialog_test_util.h"
#include "tests/viewer/viewer_env.h"
#include "platform/profile.h"
#include "viewer/control/vuelix_app.h"
#include "viewer/control/vuelix_ctrl.h"
#include "viewer/dialogs/overview_dlgs.h"
#include "viewer/ground/vuelix_profile.h"
#include "viewer/ground/vuelix_resources.h"
#include "viewer/ground/vuelix_string_ids.h"
#include "viewer/frame/vuelix_widgets.h"
#include "viewer/tools/tool_host.h"

namespace {

bool has_cjk(const QString& s) {
  for (QChar c : s)
    if (c.unicode() >= 0x3000 && c.unicode() <= 0x9fff) return true;
  return false;
}

// Every text a user can see on the widget and its children.
std::vector<QString> shown_texts(QWidget& top) {
  std::vector<QString> out;
  QList<QWidget*> widgets = top.findChildren<QWidget*>();
  widgets.prepend(&top);
  for (QWidget* w : widgets) {
    out.insert(out.end(), {w->windowTitle(), w->toolTip(), w->statusTip(), w->whatsThis()});
    if (auto* b = qobject_cast<QAbstractButton*>(w)) out.push_back(b->text());
    if (auto* l = qobject_cast<QLabel*>(w)) out.push_back(l->text());
    if (auto* t = qobject_cast<QTabBar*>(w))
      for (int i = 0; i < t->count(); ++i) out.insert(out.end(), {t->tabText(i), t->tabToolTip(i)});
  }
  for (QAction* a : top.findChildren<QAction*>())
    out.insert(out.end(), {a->text(), a->toolTip(), a->statusTip()});
  return out;
}

}  // namespace

TEST(EnglishTexts, NoChineseLeftInTheWindowOrItsMessages) {
  dialog_test_app();
  Viewer_Env env;
  env.install_real_dwg_plugin();
  vuelix::Resource_Strings english;
  ASSERT_TRUE(english.load(std::string(ZY_TEST_SOURCE_DIR) + "/viewer/resources/english_vue.ini"));
  // The names the drawing and the page read back stay as they are.
  namespace res = vuelix::res;
  const std::set<UINT> kept = {res::tool_pan,     res::tool_zoom_window, res::tool_select,
                               res::tool_measure, res::tool_sketch,      res::tool_print_window,
                               res::undo_polyline, res::undo_rotate,     res::font_progress};
  for (const vuelix::Builtin_Text& t : vuelix::view_texts())
    if (!kept.count(t.id)) {
      EXPECT_FALSE(english.text(t.id).empty()) << t.id;
    }

  // LANGUAGE=1, as a user sets it, read at the module's start.
  const auto start_with = [](const char* language) {
    WritePrivateProfileStringA(vuelix::kSettingSection, "LANGUAGE", language, vuelix::kProfileFile);
    vuelix::vuelix_app().ExitInstance();
    vuelix::vuelix_app().InitInstance();
  };
  start_with("1");
  ASSERT_EQ(vuelix::vuelix_app().language(), vuelix::Language::english);
  {
    CVuelixCtrl ctrl;
    vuelix::Control_Widget window(ctrl);
    window.resize(640, 480);
    window.show();
    QApplication::processEvents();
    for (const QString& text : shown_texts(window))
      EXPECT_FALSE(has_cjk(text)) << text.toStdString();
    // The overview windows, captioned with their commands' names.
    EXPECT_EQ(ctrl.view()->bird_view()->windowTitle(), QStringLiteral("Bird's Eye View"));
    EXPECT_EQ(ctrl.view()->eagle_view()->windowTitle(), QStringLiteral("Eagle Eye View"));
    // The measuring tool's labels, drawn into the view.
    EXPECT_EQ(ctrl.view()->tool_host().area_label, "Area");
    EXPECT_EQ(ctrl.view()->tool_host().perimeter_label, "Perimeter");

    // A failed open and an import's note.
    const std::string empty = env.dir().file("empty.dxf");
    std::ofstream(empty).flush();
    const std::string ray = env.dir().file("solid.dxf");
    std::ofstream(ray) << "0\nSECTION\n2\nENTITIES\n"
                          "0\n3DSOLID\n8\n0\n70\n1\n"
                          "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n9\n21\n3\n31\n0\n"
                          "0\nENDSEC\n0\nEOF\n";
    env.boxes().clear();
    ctrl.OpenFile(empty);
    ctrl.OpenFile(ray);
    const auto boxes = env.boxes().entries();
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& b : boxes) {
      EXPECT_FALSE(has_cjk(zy::qstr_from_cp936(b.text))) << zy::cp936_to_utf8(b.text);
      EXPECT_FALSE(has_cjk(zy::qstr_from_cp936(b.caption))) << zy::cp936_to_utf8(b.caption);
    }
    EXPECT_NE(boxes[1].text.find("3DSOLID"), std::string::npos) << boxes[1].text;
  }
  start_with("0");
}

// A KRX file cut short opens with what it holds. The note, the viewer's line and the reader's
// below it, is in the window's language alone, and says where the file breaks off (not that
// nothing was left unread).
TEST(EnglishTexts, CutDrawingsNoteIsInTheWindowsLanguage) {
  dialog_test_app();
  Viewer_Env env;
  env.install_real_dwg_plugin();
  vuelix::Resource_Strings english;
  ASSERT_TRUE(english.load(std::string(ZY_TEST_SOURCE_DIR) + "/viewer/resources/english_vue.ini"));
  CVuelixCtrl ctrl;
  vuelix::Control_Widget window(ctrl);
  std::string dxf = "0\nSECTION\n2\nENTITIES\n";
  for (int i = 0; i < 400; ++i)
    dxf += "0\nLINE\n8\n0\n10\n" + std::to_string(i) + "\n20\n0\n30\n0\n11\n" +
           std::to_string(i) + "\n21\n50\n31\n0\n";
  ctrl.OpenFile(env.dir().write("lines.dxf", dxf + "0\nENDSEC\n0\nEOF\n"));
  const std::string whole = env.dir().file("whole.krx");
  ASSERT_EQ(ctrl.SaveFile(whole), 1);
  std::ifstream in(whole, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // Cut inside the last lines' records: the header and the preview before them are whole.
  const size_t kept = bytes.size() - 64;
  const std::string cut = env.dir().write("cut.krx", bytes.substr(0, kept));
  const std::string size = std::to_string(kept);
  for (bool in_english : {false, true}) {
    SCOPED_TRACE(in_english ? "English" : "Chinese");
    vuelix::use_strings(in_english ? vuelix::Language::english : vuelix::Language::chinese,
                        &english);
    env.boxes().clear();
    ctrl.OpenFile(cut);
    const auto boxes = env.boxes().entries();
    ASSERT_EQ(boxes.size(), 1u);
    const QString note = zy::qstr_from_cp936(boxes[0].text);
    const QStringList lines = note.split(QRegularExpression(QStringLiteral("[\r\n]+")),
                                         Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3) << note.toStdString();
    for (const QString& line : lines) EXPECT_EQ(has_cjk(line), !in_english) << note.toStdString();
    EXPECT_EQ(has_cjk(zy::qstr_from_cp936(boxes[0].caption)), !in_english);
    EXPECT_TRUE(note.contains(QString::fromStdString(size))) << note.toStdString();
    EXPECT_FALSE(note.contains(QRegularExpression(QStringLiteral("\\b0 (bytes|字节)"))))
        << note.toStdString();
  }
  vuelix::use_strings(vuelix::Language::chinese, nullptr);
}

// Qt's own words follow the window's language: a Chinese window's message box has Chinese
// buttons, an English one English buttons.
TEST(QtWords, MessageBoxButtonsInTheWindowsLanguage) {
  dialog_test_app();
  vuelix::Resource_Strings english;
  ASSERT_TRUE(english.load(std::string(ZY_TEST_SOURCE_DIR) + "/viewer/resources/english_vue.ini"));
  const auto button_texts = [] {
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes |
                           QMessageBox::No);
    QStringList out;
    for (QMessageBox::StandardButton b :
         {QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::Yes, QMessageBox::No})
      out << box.button(b)->text().remove(QLatin1Char('&'));
    return out;
  };
  vuelix::use_strings(vuelix::Language::chinese, nullptr);
  const QStringList chinese = button_texts();
  for (const QString& t : chinese) EXPECT_TRUE(has_cjk(t)) << t.toStdString();
  EXPECT_TRUE(chinese.front().startsWith(QString::fromUtf8("确定"))) << chinese.front().toStdString();
  vuelix::use_strings(vuelix::Language::english, &english);
  EXPECT_EQ(button_texts(), (QStringList{"OK", "Cancel", "Yes", "No"}));
  vuelix::use_strings(vuelix::Language::chinese, nullptr);
}
