// The control's print and dialog members reach the view's print job and dialogs.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "kernel/api/gx_table_api.h"
#include "tests/viewer/print_fixture.h"
#include "tests/viewer/view_test_util.h"
#include "viewer/control/vuelix_ctrl.h"
#include "viewer/dialogs/layer_dlg.h"
#include "viewer/dialogs/layer_list_ctrl.h"
#include "viewer/dialogs/version_dlg.h"
#include "viewer/print/print_set_dialog.h"

using zy::com::Variant;

namespace {

struct Wired : ::testing::Test {
  void SetUp() override {
    print_test::ensure_app();
    vuelix::print_settings() = vuelix::Print_Settings{};
    ctrl.attach(&view, nullptr);
    add_grid(view, 400, 50);
    view.zoom_all();
  }
  void TearDown() override { vuelix::print_settings() = vuelix::Print_Settings{}; }

  Variant call(const char* member, std::vector<Variant> args = {}) {
    Variant r;
    EXPECT_EQ(ctrl.dispatch().call(member, args, &r), S_OK) << member;
    return r;
  }
  std::string pdf(const std::string& name) const { return env.dir().file(name); }

  Viewer_Env env;
  CVuelixView view{320, 240};
  CVuelixCtrl ctrl;
};

TEST_F(Wired, PrintMembersPrintTheViewsDrawing) {
  if (!print_test::have_poppler()) GTEST_SKIP() << "poppler-utils are not installed";
  // PrintFile on the current printer.
  vuelix::print_settings().printer_name = "PDF:" + pdf("file.pdf");
  call("PrintFile");
  EXPECT_GE(print_test::pdf_pages(pdf("file.pdf")), 1);

  // SetCurPrinter and SetPrintPage, then PrintDirect.
  EXPECT_EQ(call("SetCurPrinter", {Variant::from_utf8("PDF:" + pdf("direct.pdf")),
                                   Variant::from_utf8(""), Variant(9), Variant(2)}),
            Variant(int32_t(1)));
  call("SetPrintPage", {Variant::from_utf8("1:1"), Variant(int16_t(1)), Variant::from_utf8("&f"),
                        Variant(int16_t(1)), Variant(int16_t(1)), Variant::from_utf8("&p"),
                        Variant(int16_t(1)), Variant(int16_t(1)), Variant::from_utf8(""),
                        Variant::from_utf8("")});
  EXPECT_EQ(call("PrintDirect"), Variant(int32_t(1)));
  EXPECT_GE(print_test::pdf_pages(pdf("direct.pdf")), 1);
  EXPECT_NE(print_test::pdf_info(pdf("direct.pdf"), "Page size").find("842 x 595"),
            std::string::npos);  // A4 across

}

TEST_F(Wired, MembersThatChangeTheDrawingAreRefusedDuringAPrintRun) {
  if (!print_test::have_poppler()) GTEST_SKIP() << "poppler-utils are not installed";
  vuelix::print_settings().printer_name = "PDF:" + pdf("run.pdf");
  const GX_Drawing* before = view.operation().drawing();
  bool ran = false;
  int32_t closed = -1;
  bool opened = true;
  QTimer::singleShot(0, [&] {
    ran = vuelix::print_run_active();
    closed = ctrl.CloseFile();
    opened = view.open_file("missing.dxf");
  });
  call("PrintFile");
  if (!ran) GTEST_SKIP() << "the run turned no events";
  EXPECT_EQ(closed, 0);
  EXPECT_FALSE(opened);
  EXPECT_EQ(view.operation().drawing(), before);
  EXPECT_EQ(call("CloseFile"), Variant(int32_t(1)));
}

TEST_F(Wired, DialogCommandsRunTheirDialogsThroughTheViewsRunner) {
  GX_Layer* walls = nullptr;
  ASSERT_TRUE(api_gx_create_layer(walls, "walls", 0x00FF00, 0, true, false, false,
                                  view.operation().drawing()));
  std::vector<std::string> shown;
  int layers = -1;
  view.set_dialog_runner([&](QDialog& d) {
    if (auto* l = dynamic_cast<vuelix::CLayerDlg*>(&d)) {
      shown.push_back("layers");
      layers = l->list().model()->rowCount();
    } else if (auto* v = dynamic_cast<vuelix::CVersionDlg*>(&d)) {
      shown.push_back(v->info_text().isEmpty() ? "empty version" : "version");
    } else if (dynamic_cast<vuelix::CPrintSetDlg*>(&d)) {
      shown.push_back("print setup");
    } else {
      shown.push_back("other");
    }
    return int(QDialog::Rejected);
  });
  call("SetTool", {Variant(13), Variant::from_utf8("")});  // the toolbar's layer button
  call("SetTool", {Variant(20), Variant::from_utf8("")});  // help
  EXPECT_EQ(call("PrintSetup"), Variant(int32_t(0)));
  EXPECT_TRUE(view.on_command(vuelix::cmd::page_setup));
  EXPECT_EQ(shown, (std::vector<std::string>{"layers", "version", "print setup", "other"}));
  EXPECT_GE(layers, 1);  // the list was filled from the view's drawing
  // Without a host there is no file dialog: nothing opens.
  EXPECT_EQ(call("OpenFileWithFileDlg", {Variant(int16_t(0))}), Variant(int32_t(0)));
}

// The print settings' window pick closes the dialog, lets the user pick two corners in the view
// and reopens the dialog with them, after the tool's mouse message (no dialog inside it).
TEST_F(Wired, PrintSettingsWindowPickReopensTheDialogWithTheCorners) {
  int shown = 0, range_after = -1;
  QStringList corners;
  view.set_dialog_runner([&](QDialog& d) {
    auto* dlg = dynamic_cast<vuelix::CPrintSetDlg*>(&d);
    if (!dlg) return int(QDialog::Rejected);
    if (++shown == 1) {
      for (auto* r : dlg->findChildren<QRadioButton*>())
        if (r->text() == QStringLiteral("框选打印")) r->click();
      for (auto* b : dlg->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("选择打印区域")) b->click();
    } else {
      range_after = dlg->range_choice();
      for (auto* e : dlg->findChildren<QLineEdit*>())
        if (!e->text().isEmpty()) corners << e->text();
    }
    return int(QDialog::Rejected);
  });
  EXPECT_EQ(call("PrintSetup"), Variant(int32_t(0)));
  ASSERT_EQ(shown, 1);
  EXPECT_EQ(view.operation().get_active_tool_id(), 0);  // the pick tool waits for corners
  view.button_down(false, 40, 40, 0);
  view.button_up(false, 40, 40, 0);
  view.button_down(false, 200, 150, 0);
  EXPECT_EQ(shown, 1);  // not inside the tool's message
  view.button_up(false, 200, 150, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(range_after, 2);  // "框选打印"
  EXPECT_GE(corners.size(), 4);
  EXPECT_NE(view.operation().get_active_tool_id(), 0);
}

}  // namespace
