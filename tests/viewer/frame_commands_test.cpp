// The frame's commands as a user meets them (offscreen): every toolbar button with a picture
// (the desktop theme's first), every prompt in the status bar, a toolbar that docks on any
// side, the idle refresh of every command state, the client edge and the About dialog.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <filesystem>
#include <memory>

#include "tests/support/widgets_app.h"
#include "tests/viewer/idle_loop.h"
#include "tests/viewer/viewer_env.h"
#include "viewer/control/vuelix_ctrl.h"
#include "viewer/frame/vuelix_widgets.h"

namespace cmd = vuelix::cmd;

namespace {

struct Frame_Test : ::testing::Test {
  void SetUp() override {
    test_widgets_app("viewer_tests");
    control = std::make_unique<vuelix::Control_Widget>(ctrl);
    control->resize(640, 480);
    control->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(control.get()));
  }
  void TearDown() override { control.reset(); }
  vuelix::Frame_Widget* frame() { return control->frame(); }
  Viewer_Env env;
  CVuelixCtrl ctrl;
  std::unique_ptr<vuelix::Control_Widget> control;
};

TEST_F(Frame_Test, EveryButtonHasAPictureAndItsPromptReachesTheStatusBar) {
  int buttons = 0;
  for (QAction* a : frame()->toolbar()->actions()) {
    if (a->isSeparator()) continue;
    ++buttons;
    const std::string tip = a->toolTip().toStdString();
    EXPECT_FALSE(a->icon().isNull()) << tip;
    EXPECT_FALSE(a->icon().pixmap(16, 16).isNull()) << tip;
    ASSERT_FALSE(a->statusTip().isEmpty()) << tip;
    // Hovering the button shows the prompt; the lock panes stay.
    QWidget* button = frame()->toolbar()->widgetForAction(a);
    QTest::mouseMove(button);
    a->hover();
    EXPECT_EQ(frame()->status_bar()->currentMessage(), a->statusTip()) << tip;
    frame()->status_bar()->clearMessage();
  }
  EXPECT_EQ(buttons, 21);
  // Triggering a command leaves its prompt showing.
  QAction* zoom_in = frame()->action(cmd::zoom_in);
  zoom_in->trigger();
  EXPECT_EQ(frame()->status_bar()->currentMessage(), zoom_in->statusTip());
  EXPECT_TRUE(frame()->indicator(0)->isVisibleTo(frame()));
  // The three commands whose prompt is their tooltip keep it.
  for (int32_t id : {cmd::bird_view, cmd::eagle_view, cmd::page_setup})
    EXPECT_EQ(frame()->action(id)->statusTip(), frame()->action(id)->toolTip());
}

TEST(FrameIcons, TheDesktopThemeComesBeforeTheViewersOwn) {
  test_widgets_app("viewer_tests");
  Viewer_Env env;
  const std::string theme = env.dir().file("icons/probe/16x16/actions");
  std::filesystem::create_directories(theme);
  env.dir().write("icons/probe/index.theme",
                  "[Icon Theme]\nName=probe\nDirectories=16x16/actions\n\n"
                  "[16x16/actions]\nSize=16\nType=Fixed\n");
  QFile::copy(QStringLiteral(":/vuelix/icons/zoom_in.png"),
              QString::fromStdString(theme + "/zoom-in.png"));
  const QStringList paths = QIcon::themeSearchPaths();
  const QString name = QIcon::themeName();
  QIcon::setThemeSearchPaths({QString::fromStdString(env.dir().file("icons"))});
  QIcon::setThemeName(QStringLiteral("probe"));
  ASSERT_TRUE(QFile::exists(QString::fromStdString(theme + "/zoom-in.png")));
  EXPECT_TRUE(QIcon::hasThemeIcon(QStringLiteral("zoom-in")));
  const QIcon zoom = vuelix::command_icon(*vuelix::find_command(cmd::zoom_in));
  const QIcon pan = vuelix::command_icon(*vuelix::find_command(cmd::pan_view));
  EXPECT_EQ(zoom.name(), QStringLiteral("zoom-in"));
  EXPECT_FALSE(zoom.pixmap(16, 16).isNull());
  // Without a theme picture the viewer's own serves.
  EXPECT_TRUE(pan.name().isEmpty());
  EXPECT_FALSE(pan.isNull());
  QIcon::setThemeName(name);
  QIcon::setThemeSearchPaths(paths);
}

TEST_F(Frame_Test, ToolbarDocksOnEverySideAndFloats) {
  QToolBar* bar = frame()->toolbar();
  EXPECT_EQ(frame()->toolBarArea(bar), Qt::TopToolBarArea);
  EXPECT_TRUE(bar->isMovable());
  EXPECT_TRUE(bar->isFloatable());
  EXPECT_EQ(bar->allowedAreas(), Qt::AllToolBarAreas);
  for (Qt::ToolBarArea side : {Qt::LeftToolBarArea, Qt::BottomToolBarArea, Qt::RightToolBarArea}) {
    frame()->addToolBar(side, bar);
    QApplication::processEvents();
    EXPECT_EQ(frame()->toolBarArea(bar), side);
    EXPECT_TRUE(bar->isVisible());
  }
  // The properties still reach a docked toolbar.
  ctrl.SetDisplayStandardBar(0);
  EXPECT_EQ(ctrl.GetDisplayStandardBar(), 0);
  ctrl.SetDisplayStandardBar(2);
  EXPECT_EQ(ctrl.GetDisplayStandardBar(), 1);
}

TEST_F(Frame_Test, IdleRefreshesEveryCommandStateAndTheLockPanes) {
  // Commands off the toolbar have their state too.
  QAction* open = frame()->action(cmd::open_file);
  ASSERT_NE(open, nullptr);
  EXPECT_FALSE(frame()->toolbar()->actions().contains(open));
  QWidget* view = frame()->view_widget();
  // A key of the X server with Caps Lock and Num Lock on (its native state bits).
  QKeyEvent locked(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0x61, 0x2 | 0x10);
  QApplication::sendEvent(view, &locked);
  run_event_loop(50);
  EXPECT_TRUE(frame()->indicator(0)->isEnabled());
  EXPECT_TRUE(frame()->indicator(1)->isEnabled());
  EXPECT_FALSE(frame()->indicator(2)->isEnabled());
  QKeyEvent scroll(QEvent::KeyPress, Qt::Key_ScrollLock, Qt::NoModifier, 78, 0xff14, 0);
  QApplication::sendEvent(view, &scroll);
  run_event_loop(50);
  EXPECT_FALSE(frame()->indicator(0)->isEnabled());
  EXPECT_FALSE(frame()->indicator(1)->isEnabled());
  EXPECT_TRUE(frame()->indicator(2)->isEnabled());
  QApplication::sendEvent(view, &scroll);  // Scroll Lock off again for the other tests
}

TEST_F(Frame_Test, ClientEdgeIsDrawnAndRemoved) {
  const QImage plain = frame()->grab().toImage();
  ctrl.SetModifiedFlag(false);
  ctrl.SetDisplayClientEdge(1);
  EXPECT_TRUE(frame()->client_edge());
  EXPECT_TRUE(ctrl.IsModified());
  EXPECT_EQ(ctrl.GetDisplayClientEdge(), 1);
  // The view sits inside a two-pixel sunken edge.
  QApplication::processEvents();
  const QRect inner = frame()->view_widget()->geometry();
  EXPECT_EQ(inner.topLeft(), QPoint(2, 2));
  EXPECT_NE(frame()->grab().toImage(), plain);
  ctrl.SetDisplayClientEdge(0);
  QApplication::processEvents();
  EXPECT_FALSE(frame()->client_edge());
  EXPECT_EQ(frame()->view_widget()->geometry().topLeft(), QPoint(0, 0));

  // Before the control has a window only the value is kept.
  CVuelixCtrl bare;
  bare.SetDisplayClientEdge(1);
  EXPECT_EQ(bare.GetDisplayClientEdge(), 1);
  EXPECT_FALSE(bare.IsModified());
}

TEST_F(Frame_Test, AboutBoxShowsTheAboutDialog) {
  QString title;
  QStringList lines;
  bool icon = false;
  int ok_buttons = 0;
  control->view().set_dialog_runner([&](QDialog& dlg) {
    title = dlg.windowTitle();
    for (QLabel* l : dlg.findChildren<QLabel*>()) {
      if (!l->text().isEmpty()) lines << l->text();
      icon = icon || !l->pixmap().isNull();
    }
    for (QDialogButtonBox* b : dlg.findChildren<QDialogButtonBox*>())
      ok_buttons += int(b->buttons().size());
    return int(QDialog::Accepted);
  });
  ctrl.AboutBox();
  EXPECT_EQ(title, QStringLiteral("About Vuelix Control"));
  EXPECT_TRUE(lines.contains(QStringLiteral("Vuelix Control, Version 4.x")));
  EXPECT_EQ(lines.size(), 2);
  EXPECT_TRUE(icon);
  EXPECT_EQ(ok_buttons, 1);
  EXPECT_TRUE(env.box_texts().empty());
}

}  // namespace
