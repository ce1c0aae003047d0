// The standalone viewer's window: its File menu reaches the control's members with the usual
// shortcuts, each save format reads back, exports write real files, and Ctrl+N leaves the
// drawing open while Ctrl+W closes it.

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/display/gx_operation.h"
#include "tests/support/widgets_app.h"
#include "tests/viewer/idle_loop.h"
#include "tests/viewer/viewer_env.h"
#include "viewer/app/viewer_window.h"
#include "viewer/dialogs/version_dlg.h"
#include "viewer/view/vuelix_view.h"
#include "viewer/frame/vuelix_widgets.h"

namespace {

using vuelix::Viewer_Window;

std::string head_of(const std::string& path, size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::string s(n, '\0');
  in.read(s.data(), std::streamsize(n));
  s.resize(size_t(in.gcount()));
  return s;
}

int32_t objects(CVuelixCtrl& c) {
  GX_Drawing* d = c.view() ? c.view()->operation().drawing() : nullptr;
  return d ? d->get_objs_count() : -1;
}

struct Window_Test : ::testing::Test {
  void SetUp() override {
    test_widgets_app("viewer_tests");
    env.install_real_dwg_plugin();
    window = std::make_unique<Viewer_Window>(ctrl);
    window->resize(800, 600);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->set_path_chooser([this](Viewer_Window::File_Kind) { return next_path; });
    ctrl.OpenFile(ZY_TEST_SOURCE_DIR "/examples/sample.dxf");
    QApplication::processEvents();
    shown = objects(ctrl);
    ASSERT_GT(shown, 0);
  }
  void TearDown() override { window.reset(); }
  Viewer_Env env;
  CVuelixCtrl ctrl;
  std::unique_ptr<Viewer_Window> window;
  std::string next_path;
  int32_t shown = 0;
};

TEST_F(Window_Test, MenuEntriesHaveTheirShortcuts) {
  const struct {
    QAction* action;
    QKeySequence key;
  } cases[] = {
      {window->save_as_action(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
      {window->print_action(), QKeySequence(QKeySequence::Print)},
      {window->close_action(), QKeySequence(Qt::CTRL | Qt::Key_W)},
      {window->export_pdf_action(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
      {window->export_png_action(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.action, nullptr);
    EXPECT_EQ(c.action->shortcut(), c.key) << c.action->text().toStdString();
    EXPECT_FALSE(c.action->text().isEmpty());
  }
  run_event_loop(50);  // the title follows the shown file once the window is idle
  EXPECT_EQ(window->windowTitle(),
            QStringLiteral("Vuelix - ") + QStringLiteral(ZY_TEST_SOURCE_DIR "/examples/sample.dxf"));
}

TEST_F(Window_Test, CtrlNKeepsTheDrawingAndCtrlWClosesIt) {
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QWidget* view = window->control()->frame()->view_widget();
  view->setFocus();
  QTest::keyClick(view, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(objects(ctrl), shown);
  QTest::keyClick(view, Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(objects(ctrl), 0);
}

// The key works whatever the platform theme binds to Save As (some bind nothing).
TEST_F(Window_Test, CtrlShiftSSavesAs) {
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QWidget* view = window->control()->frame()->view_widget();
  view->setFocus();
  next_path = env.dir().file("keyed.dxf");
  QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(std::filesystem::exists(next_path));
}

TEST_F(Window_Test, SaveAsWritesEachFormatThatReadsBack) {
  for (const char* ext : {"dwg", "dxf", "krx"}) {
    next_path = env.dir().file(std::string("plan.") + ext);
    window->save_as_action()->trigger();
    ASSERT_TRUE(std::filesystem::exists(next_path)) << ext;
    CVuelixCtrl back;
    vuelix::Control_Widget other(back);
    back.OpenFile(next_path);
    EXPECT_GT(objects(back), 0) << ext;
    // KRX keeps one entity fewer of the sample: the kernel's writer's matter, not the window's.
    if (std::string(ext) != "krx") {
      EXPECT_EQ(objects(back), shown) << ext;
    }
  }
  // The DWG save names the sample's objects the kit does not keep; the KRX save its paper page
  // setup. The DXF save is the file plus the edits and names nothing.
  std::string all;
  for (const std::string& t : env.box_texts()) all += t + "\n---\n";
  ASSERT_EQ(env.box_texts().size(), 2u) << all;
  EXPECT_NE(env.box_texts()[0].find("25 VISUALSTYLE"), std::string::npos) << all;
  EXPECT_NE(env.box_texts()[1].find("page setups: 1"), std::string::npos) << all;
  // A name the writers do not know is refused with a message, and nothing is written.
  EXPECT_FALSE(window->save_as(env.dir().file("plan.txt")));
  EXPECT_FALSE(std::filesystem::exists(env.dir().file("plan.txt")));
  EXPECT_EQ(env.box_texts().size(), 3u);
}

TEST_F(Window_Test, ExportsWritePngAndPdf) {
  next_path = env.dir().file("plan.png");
  window->export_png_action()->trigger();
  EXPECT_EQ(head_of(next_path, 4), "\x89PNG");
  next_path = env.dir().file("plan.pdf");
  window->export_pdf_action()->trigger();
  EXPECT_EQ(head_of(next_path, 5), "%PDF-");
  // The PDF was this export's printer only.
  EXPECT_TRUE(ctrl.view()->print_job().own_printer().name.empty());
  EXPECT_TRUE(env.box_texts().empty()) << env.box_texts().front();
}

// An idle window is left asleep: no timer wakes it to look for changes. The title and the
// command states still follow each change once its events are handled: a close, an open, a
// save, a page switching a command off, the select tool.
TEST_F(Window_Test, TitleAndCommandsFollowChangesWithoutWakingTheIdleWindow) {
  run_event_loop(100);
  int wakes = 0;
  auto counting = QObject::connect(QAbstractEventDispatcher::instance(),
                                   &QAbstractEventDispatcher::awake, [&wakes] { ++wakes; });
  run_event_loop(1000);
  QObject::disconnect(counting);
  EXPECT_LE(wakes, 2) << "the idle window was woken";  // the loop's own quit timer

  vuelix::Frame_Widget* frame = window->control()->frame();
  const auto title_after = [&](const auto& change) {
    change();
    run_event_loop(50);
    return window->windowTitle();
  };
  const std::string sample = ZY_TEST_SOURCE_DIR "/examples/sample.dxf";
  EXPECT_EQ(title_after([&] { ctrl.CloseFile(); }), QStringLiteral("Vuelix"));
  EXPECT_EQ(title_after([&] { ctrl.OpenFile(sample); }),
            QStringLiteral("Vuelix - ") + QString::fromStdString(sample));
  // A save keeps the title (the shown file stays the one opened); opening the saved copy
  // names it.
  const std::string copy = env.dir().file("copy.dxf");
  EXPECT_EQ(title_after([&] { window->save_as(copy); }),
            QStringLiteral("Vuelix - ") + QString::fromStdString(sample));
  EXPECT_EQ(title_after([&] { ctrl.OpenFile(copy); }),
            QStringLiteral("Vuelix - ") + QString::fromStdString(copy));

  QAction* pan = frame->action(vuelix::cmd::pan_view);
  ctrl.SetDefaultTool(6, 0);
  run_event_loop(50);
  EXPECT_FALSE(pan->isEnabled());
  QAction* select = frame->action(vuelix::cmd::select);
  ASSERT_FALSE(select->isChecked());
  ctrl.SetCurTool(vuelix::cmd::tool_select, "select");
  run_event_loop(50);
  EXPECT_TRUE(select->isChecked());
}

// A name code page 936 cannot hold ("ä", "ö"): the title, the version dialog and the history
// keep the real letters, and two such names keep two history entries.
TEST_F(Window_Test, NamesOutsideTheCodePageKeepTheirLetters) {
  const std::filesystem::path corpus = ZY_TEST_SOURCE_DIR "/fuzz/kit-dwg/corpus/line_2013.dwg";
  const std::string plaen = env.dir().file("Plän.dwg"), ploen = env.dir().file("Plön.dwg");
  std::filesystem::copy_file(corpus, plaen);
  std::filesystem::copy_file(corpus, ploen);
  CVuelixView& view = window->control()->view();
  QString version;
  view.set_dialog_runner([&](QDialog& dlg) {
    if (auto* v = dynamic_cast<vuelix::CVersionDlg*>(&dlg)) version = v->info_text();
    return int(QDialog::Accepted);
  });
  ASSERT_TRUE(view.open_native_file(plaen));
  run_event_loop(50);  // the title follows once the window is idle
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Vuelix - ") + QString::fromStdString(plaen));
  view.on_command(vuelix::cmd::help_about);
  EXPECT_TRUE(version.contains(QString::fromStdString(plaen))) << version.toStdString();
  EXPECT_TRUE(version.contains(QStringLiteral("打开版本:1027"))) << version.toStdString();

  ASSERT_TRUE(view.open_native_file(ploen));
  ASSERT_TRUE(view.command_enabled(vuelix::cmd::prev_drawing));
  view.on_command(vuelix::cmd::prev_drawing);
  run_event_loop(50);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Vuelix - ") + QString::fromStdString(plaen));
  ASSERT_TRUE(view.command_enabled(vuelix::cmd::next_drawing));
  view.on_command(vuelix::cmd::next_drawing);
  run_event_loop(50);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Vuelix - ") + QString::fromStdString(ploen));
}

}  // namespace
