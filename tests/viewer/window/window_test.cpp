// The control in a real window on the X server: open the sample drawing, zoom and pan with
// the wheel and keys, and check a screenshot taken from the server for the drawing's ink.

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

#include <memory>

#include "tests/viewer/viewer_env.h"
#include "viewer/control/vuelix_ctrl.h"
#include "viewer/frame/vuelix_widgets.h"

namespace {

// The X server's application, or null without a display.
QApplication* x_application() {
  static QApplication* app = [] () -> QApplication* {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return nullptr;
    qputenv("QT_QPA_PLATFORM", "xcb");
    static int argc = 1;
    static char name[] = "viewer_window_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return app;
}

// Pixels that are neither the black background nor grey window furniture: the drawing.
int coloured(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      n += c.saturation() > 80 && c.value() > 80;
    }
  return n;
}

TEST(ViewerWindow, OpensZoomsPansAndShowsTheDrawing) {
  if (!x_application()) GTEST_SKIP() << "no X display";
  Viewer_Env env;
  env.install_real_dwg_plugin();
  CVuelixCtrl ctrl;
  vuelix::Control_Widget window(ctrl);
  window.resize(800, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ctrl.OpenFile(ZY_TEST_SOURCE_DIR "/examples/sample.dxf");
  ctrl.ZoomAll();  // the sample opens on its active viewport; show all of it
  QTest::qWait(200);
  auto shot = [&] {
    QApplication::processEvents();
    QTest::qWait(100);
    return window.screen()->grabWindow(window.winId()).toImage();
  };
  const int opened = coloured(shot());
  EXPECT_GT(opened, 2000);

  vuelix::View_Widget* view = window.frame()->view_widget();
  const QPoint at(view->width() / 3, view->height() / 3);
  QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &wheel);
  QApplication::sendEvent(view, &wheel);
  QTest::qWait(100);  // the zoomed frame is painted before the pans
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Left);
  QTest::keyClick(view, Qt::Key_Return);
  QTest::keyClick(view, Qt::Key_Up);
  QTest::keyClick(view, Qt::Key_Return);
  const QImage after = shot();
  after.save(QStringLiteral(ZY_TEST_BINARY_DIR "/viewer_window.png"));
  EXPECT_GT(coloured(after), 2000);
  EXPECT_EQ(view->view().full_frames() > 0, true);
  EXPECT_GT(view->view().strips_drawn(), 0);  // the key pans drew strips
}

}  // namespace
