// The control's print and dialog members reach the view's print job and dialogs.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <QAction>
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
#include "viewer/print/print_members.h"
#include "viewer/print/print_preview.h"
#include "viewer/print/print_set_dialog.h"

using zy::com::Variant;

namespace {

// The print settings are shared by the whole process, so they are reset both before and after each
// test; otherwise a printer name set here would carry over into the next one.
struct Wired : ::testing::Test {
  void SetUp() override {
    print_test::ensure_app();
    vuelix::print_settings() = vuelix::Print_Settings{};
    ctrl.attach(&view, nullptr);
    add_grid(view, 400, 50);
    view.zoom_all();
  }
  void TearDown() override { vuelix::print_settings() = vuelix::Print_Settings{}; }

  // Expects S_OK even where the limits refuse a print. A refusal shows in the member's result or
  // in the missing file, not in the HRESULT.
  Variant call(const char* member, std::vector<Variant> args = {}) {
    Variant r;
    EXPECT_EQ(ctrl.dispatch().call(member, args, &r), S_OK) << member;
    return r;
  }
  // A path in the environment's own directory. Put after "PDF:" in the printer name, it makes the
  // print go to that file, which the tests can then look for.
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
            Variant(int32_t(0)));
  call("SetPrintPage", {Variant::from_utf8("1:1"), Variant(int16_t(1)), Variant::from_utf8("&f"),
                        Variant(int16_t(1)), Variant(int16_t(1)), Variant::from_utf8("&p"),
                        Variant(int16_t(1)), Variant(int16_t(1)), Variant::from_utf8(""),
                        Variant::from_utf8("")});
  EXPECT_EQ(call("PrintDirect"), Variant(int32_t(1)));
  EXPECT_GE(print_test::pdf_pages(pdf("direct.pdf")), 1);
  // Poppler gives the page size in points, 72 to the inch: 297 mm is about 842 and 210 mm about
  // 595, with the long side first.
  EXPECT_NE(print_test::pdf_info(pdf("direct.pdf"), "Page size").find("842 x 595"),
            std::string::npos);  // A4 across

}

// Every path that prints or previews asks the control's print switch; a print into a file
// asks the save switch as well.
TEST_F(Wired, EveryPrintPathAsksTheLimits) {
  if (!print_test::have_poppler()) GTEST_SKIP() << "poppler-utils are not installed";
  vuelix::CPrintJob& job = view.print_job();
  // Sets a runner that clicks the push button named "c" plus the id, if the dialog has one, and
  // then reports Rejected. Whatever happens next therefore comes from the click, not from the
  // dialog's return value.
  auto button = [this](int id) {
    view.set_dialog_runner([id](QDialog& d) {
      if (auto* b = d.findChild<QPushButton*>(QStringLiteral("c%1").arg(id))) b->click();
      return int(QDialog::Rejected);
    });
  };
  auto set_tool = [this](int tool) { call("SetTool", {Variant(tool), Variant::from_utf8("")}); };
  struct Path {
    const char* name;
    std::function<void()> run;
    // True where the path should end in a visible preview window, false where it should end in a
    // file.
    bool preview;
  };
  // The lambdas capture by reference and run later, once in each round of limits, so they see the
  // switches set for that round.
  const Path paths[] = {
      {"toolbar print", [&] { view.on_command(vuelix::cmd::file_print); }, false},
      {"SetTool(5)", [&] { set_tool(5); }, false},
      {"SetTool(73), Print", [&] { button(286); set_tool(73); }, false},
      {"SetTool(73), Preview", [&] { button(284); set_tool(73); }, true},
      {"preview's Print",
       [&] {
         // The preview opened while printing was allowed; its button asks again.
         const vuelix::Operation_Limits was = ctrl.limits();
         // Default limits let the preview open even in the round where printing is off. The tested
         // limits are put back before the button is triggered, so only the button's own check is
         // measured.
         ctrl.limits() = vuelix::Operation_Limits{};
         vuelix::print_preview(job, &view.operation(), false, {}, {});
         ctrl.limits() = was;
         // A failure here leaves only this lambda; the loop below still goes on to its checks.
         ASSERT_NE(job.preview_window(), nullptr);
         job.preview_window()->action(vuelix::CViewMyPreview::cmd_print)->trigger();
       },
       false},
      {"PrintFile", [&] { call("PrintFile"); }, false},
      {"PrintAll", [&] { call("PrintAll", {Variant(0.0), Variant(int16_t(0))}); }, false},
      {"PrintDirect", [&] { call("PrintDirect"); }, false},
      {"PrintPreview", [&] { call("PrintPreview", {Variant(int16_t(0))}); }, true},
  };
  struct Limits {
    // The third round turns off saving alone: prints into a file must stop, while previews must
    // still open because they write nothing.
    bool print, save;
  } const limits[] = {{true, true}, {false, true}, {true, false}};
  int n = 0;
  for (const Limits& l : limits) {
    for (const Path& p : paths) {
      SCOPED_TRACE(std::string(p.name) + (l.print ? " print on" : " print off") +
                   (l.save ? ", save on" : ", save off"));
      // A new name for each run, because a file left by an earlier path would otherwise pass for
      // this one's output.
      const std::string file = pdf("path" + std::to_string(++n) + ".pdf");
      vuelix::print_settings().printer_name = "PDF:" + file;
      // The job keeps its preview window between runs. Hiding it first makes the visibility check
      // below speak of this run alone.
      if (job.preview_window()) job.preview_window()->window()->hide();
      ctrl.limits().set(vuelix::Limit::print, l.print);
      ctrl.limits().set(vuelix::Limit::save, l.save);
      p.run();
      const bool shown = job.preview_window() && job.preview_window()->window()->isVisible();
      EXPECT_EQ(shown, p.preview && l.print);
      // A file needs both switches on and a path that prints. A preview must leave none, even with
      // everything allowed.
      EXPECT_EQ(std::filesystem::exists(file), !p.preview && l.print && l.save);
    }
  }
  ctrl.limits() = vuelix::Operation_Limits{};
}

TEST_F(Wired, MembersThatChangeTheDrawingAreRefusedDuringAPrintRun) {
  if (!print_test::have_poppler()) GTEST_SKIP() << "poppler-utils are not installed";
  vuelix::print_settings().printer_name = "PDF:" + pdf("run.pdf");
  const GX_Drawing* before = view.operation().drawing();
  bool ran = false;
  // This and opened start at values the checks below reject, so the checks cannot pass on values
  // the lambda never set.
  int32_t closed = -1;
  bool opened = true;
  // The timer fires as soon as events are processed, which happens inside PrintFile while the run
  // is going on. The calls in the lambda thus arrive in the middle of the print, as a script's or
  // a user's would.
  QTimer::singleShot(0, [&] {
    ran = vuelix::print_run_active();
    closed = ctrl.CloseFile();
    opened = view.open_file("missing.dxf");
  });
  call("PrintFile");
  if (!ran) GTEST_SKIP() << "the run turned no events";
  EXPECT_EQ(closed, 0);
  EXPECT_FALSE(opened);
  // The drawing being printed must still be the same object, neither closed nor replaced under the
  // run.
  EXPECT_EQ(view.operation().drawing(), before);
  // The same call succeeds once the run is over, so it was the run that blocked it before.
  EXPECT_EQ(call("CloseFile"), Variant(int32_t(1)));
}

TEST_F(Wired, DialogCommandsRunTheirDialogsThroughTheViewsRunner) {
  GX_Layer* walls = nullptr;
  ASSERT_TRUE(api_gx_create_layer(walls, "walls", 0x00FF00, 0, true, false, false,
                                  view.operation().drawing()));
  std::vector<std::string> shown;
  int layers = -1;
  // Tells the dialogs apart by class and reads what it needs while they exist. Page setup has no
  // branch of its own and is logged as "other". An empty version text is logged under a different
  // name, which makes the comparison below fail.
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
    // Each dialog is cancelled, which is why PrintSetup returns 0.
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
    // On the first opening the range choice is set and then the pick button is pressed; on the
    // second the dialog is only read.
    if (++shown == 1) {
      for (auto* r : dlg->findChildren<QRadioButton*>())
        if (r->text() == QStringLiteral("框选打印")) r->click();
      for (auto* b : dlg->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("选择打印区域")) b->click();
    } else {
      range_after = dlg->range_choice();
      // Two corners with an x and a y each make at least four filled fields; other filled fields
      // may be counted too, hence the lower bound below.
      for (auto* e : dlg->findChildren<QLineEdit*>())
        if (!e->text().isEmpty()) corners << e->text();
    }
    return int(QDialog::Rejected);
  });
  // Returns 0 at once, before any corner is picked: the dialog has closed and the pick goes on in
  // the view.
  EXPECT_EQ(call("PrintSetup"), Variant(int32_t(0)));
  ASSERT_EQ(shown, 1);
  EXPECT_EQ(view.operation().get_active_tool_id(), 0);  // the pick tool waits for corners
  // The first click gives one corner at (40, 40), and the second press gives the other at (200,
  // 150).
  view.button_down(false, 40, 40, 0);
  view.button_up(false, 40, 40, 0);
  view.button_down(false, 200, 150, 0);
  EXPECT_EQ(shown, 1);  // not inside the tool's message
  view.button_up(false, 200, 150, 0);
  // The reopening is left to the event loop, so events have to be processed before the second
  // dialog can appear.
  QCoreApplication::processEvents();
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(range_after, 2);  // "框选打印"
  EXPECT_GE(corners.size(), 4);
  // The pick tool had id 0, so any other id shows that it has given way once both corners are
  // known.
  EXPECT_NE(view.operation().get_active_tool_id(), 0);
}

}  // namespace
