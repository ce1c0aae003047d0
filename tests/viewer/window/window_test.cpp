// The control in a real window on the X server: open the sample drawing, zoom and pan with
// the wheel and keys, and check a screenshot taken from the server for the drawing's ink; a
// circle stays round in windows of any shape and after a resize; message boxes open over the
// window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <memory>

#include "platform/ui_service.h"
#include "tests/viewer/viewer_env.h"
#include "viewer/app/viewer_window.h"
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
  // A loaded server shows the frame late: look again for up to three seconds.
  auto inked = [&](QImage& img) {
    int n = 0;
    for (int look = 0; look < 30 && n <= 2000; ++look) n = coloured(img = shot());
    return n;
  };
  QImage opened_shot;
  EXPECT_GT(inked(opened_shot), 2000);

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
  QImage after;
  EXPECT_GT(inked(after), 2000);
  after.save(QStringLiteral(ZY_TEST_BINARY_DIR "/viewer_window.png"));
  EXPECT_EQ(view->view().full_frames() > 0, true);
  EXPECT_GT(view->view().strips_drawn(), 0);  // the key pans drew strips
}

// One red circle of radius 50 about the origin.
constexpr char kCircleDxf[] =
    "0\nSECTION\n2\nENTITIES\n"
    "0\nCIRCLE\n8\n0\n62\n1\n10\n0.0\n20\n0.0\n30\n0.0\n40\n50.0\n"
    "0\nENDSEC\n0\nEOF\n";

// The box around the red ink of the view's part on the screen. The view paints itself into
// the picture: windows of other tests on the same server may stand over it.
QRect red_ink(QWidget& view) {
  const QRect on_screen = QRect(view.mapToGlobal(QPoint()), view.size()) & view.screen()->geometry();
  const QRect shown(view.mapFromGlobal(on_screen.topLeft()), on_screen.size());
  const QImage img = view.grab(shown).toImage();
  QRect box;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 80 && c.blue() < 80) box |= QRect(x, y, 1, 1);
    }
  return box;
}

// The viewer's own window asked for more than the screen holds, then resized square, wide
// and tall: the circle's ink on the screen is as wide as it is high.
TEST(ViewerWindow, CirclesStayRoundInWindowsOfAnyShape) {
  if (!x_application()) GTEST_SKIP() << "no X display";
  Viewer_Env env;
  env.install_real_dwg_plugin();
  const std::string dxf = env.dir().write("circle.dxf", kCircleDxf);
  CVuelixCtrl ctrl;
  vuelix::Viewer_Window window(ctrl);
  const QRect free = window.screen()->availableGeometry();
  window.show_fitted(free.size() + QSize(400, 100));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ctrl.OpenFile(dxf);
  vuelix::View_Widget* view = window.control()->frame()->view_widget();
  const QSize sizes[] = {{0, 0}, {768, 768}, {1000, 500}, {500, 900}};
  for (const QSize& s : sizes) {
    if (!s.isEmpty()) {
      window.resize(s);
      QTest::qWait(100);
      ctrl.ZoomAll();
    }
    view->update();
    // Until the new frame is drawn the window shows the last one scaled to the new shape, and
    // a loaded server shows the new frame late: read once the frame is drawn, until two looks
    // agree.
    QRect ink, last;
    for (int look = 0; look < 50; ++look) {
      QTest::qWait(100);
      if (view->view().frame_due() || view->view().frame_in_bands()) continue;
      ink = red_ink(*view);
      if (ink == last && ink.height() > 100) break;
      last = ink;
    }
    ASSERT_GT(ink.height(), 100) << window.width() << "x" << window.height();
    EXPECT_NEAR(ink.width(), ink.height(), 2) << window.width() << "x" << window.height();
  }
}

// A message box opens over the window the user works in, not in the middle of the screen.
TEST(ViewerWindow, MessageBoxesOpenOverTheWindow) {
  if (!x_application()) GTEST_SKIP() << "no X display";
  QWidget window;
  window.setGeometry(40, 60, 420, 300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QRect box;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* m = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!m || !m->isVisible()) return;
    box = m->frameGeometry();
    m->done(0);
  });
  look.start(20);
  MessageBoxA(nullptr, "file not found", "Vuelix", MB_OK);
  look.stop();
  ASSERT_TRUE(box.isValid());
  const QPoint centre = window.frameGeometry().center();
  EXPECT_TRUE(window.frameGeometry().contains(box.center()))
      << box.center().x() << "," << box.center().y();
  EXPECT_LT((box.center() - centre).manhattanLength(), 60);
}

}  // namespace
