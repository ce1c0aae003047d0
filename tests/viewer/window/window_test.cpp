// The control in a real window on the X server: open the sample drawing, zoom and pan with
// the wheel and keys, and check a screenshot taken from the server for the drawing's ink; a
// circle stays round in windows of any shape and after a resize; every sample drawing opens
// with all its ink inside the view; message boxes open over the window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kernel/core/gx_system_setting.h"
#include "kernel/display/gx_operation.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_object_id.h"
#include "platform/ui_service.h"
#include "tests/viewer/viewer_env.h"
#include "tests/viewer/window/x_input.h"
#include "viewer/app/viewer_window.h"
#include "viewer/control/vuelix_ctrl.h"
#include "viewer/frame/vuelix_widgets.h"

namespace {

QApplication* x_application() { return x_input::application(); }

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

// Two drawings ezdxf writes. saved.dxf: a text, a triangle, a circle and a rectangle, its
// saved view exactly on their extents (as a program leaves it after a zoom to extents).
// wide.dxf: a strip ten times as wide as high with a label at each end, the view ezdxf saves
// by default.
constexpr char kEzdxfScript[] =
    "import sys\n"
    "import ezdxf\n"
    "doc = ezdxf.new('R2018')\n"
    "msp = doc.modelspace()\n"
    "msp.add_text('Sample', dxfattribs={'insert': (10, 110), 'height': 10, 'color': 2})\n"
    "msp.add_lwpolyline([(10, 20), (60, 20), (35, 80)], close=True, dxfattribs={'color': 1})\n"
    "msp.add_circle((100, 50), 30, dxfattribs={'color': 3})\n"
    "msp.add_lwpolyline([(150, 0), (230, 0), (230, 100), (150, 100)], close=True,\n"
    "                   dxfattribs={'color': 5})\n"
    "doc.set_modelspace_vport(height=120, center=(120, 60))\n"
    "doc.viewports.get('*Active')[0].dxf.aspect_ratio = 220 / 120\n"
    "doc.saveas(sys.argv[1])\n"
    "doc = ezdxf.new('R2010')\n"
    "msp = doc.modelspace()\n"
    "msp.add_lwpolyline([(0, 0), (1000, 0), (1000, 100), (0, 100)], close=True)\n"
    "msp.add_circle((500, 50), 40, dxfattribs={'color': 1})\n"
    "msp.add_text('LEFT', dxfattribs={'insert': (0, 110), 'height': 20})\n"
    "msp.add_text('RIGHT', dxfattribs={'insert': (1000, 110), 'align_point': (1000, 110),\n"
    "                                   'halign': 2, 'height': 20})\n"
    "doc.saveas(sys.argv[2])\n";

// What the view shows of the drawing: its widget's picture less the scroll bar and the
// layout strip, once the frame is drawn and two looks agree. The view paints itself into the
// picture: windows of other tests on the same server may stand over it.
QImage drawing_area(vuelix::View_Widget& view) {
  const int32_t* m = view.view().operation().rect_dist();  // top, right, bottom, left
  const QRect area(m[3], m[0], view.width() - m[3] - m[1], view.height() - m[0] - m[2]);
  QImage img, last;
  for (int look = 0; look < 50; ++look) {
    QTest::qWait(100);
    if (view.view().frame_due() || view.view().frame_in_bands()) continue;
    img = view.grab(area).toImage();
    if (img == last) break;
    last = img;
  }
  return img;
}

// The box of the pixels that differ from the background `bg`; empty when none do.
QRect ink_box(const QImage& img, QRgb bg) {
  QRect box;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) != (bg & 0xFFFFFF)) box |= QRect(x, y, 1, 1);
  return box;
}

// The DWG samples of every release and the ezdxf drawings open in the viewer's own window
// with all their ink inside the view: a band along every edge holds none, whatever view the
// file saved. The screenshots are left in the build folder.
TEST(ViewerWindow, DrawingsOpenWithAllTheirInkInsideTheView) {
  if (!x_application()) GTEST_SKIP() << "no X display";
  Viewer_Env env;
  env.install_real_dwg_plugin();
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(ZY_TEST_SOURCE_DIR "/tests/kit-dwg/fixtures"))
    if (e.path().extension() == ".dwg") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 40u);
  if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") == 0) {
    const std::string script = env.dir().write("drawings.py", kEzdxfScript);
    const std::string saved = env.dir().file("saved.dxf"), wide = env.dir().file("wide.dxf");
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + saved + "' '" + wide + "'").c_str()), 0);
    files.insert(files.begin(), {saved, wide});
  } else {
    ADD_FAILURE() << "python3-ezdxf is not installed: the ezdxf drawings were left out";
  }
  CVuelixCtrl ctrl;
  vuelix::Viewer_Window window(ctrl);
  window.resize(800, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  vuelix::View_Widget* view = window.control()->frame()->view_widget();
  const QRgb bg = QRgb(view->view().operation().system_setting().get_long_val(0));
  constexpr int kClear = 12;  // pixels along each edge that hold no ink
  const QDir shots(QStringLiteral(ZY_TEST_BINARY_DIR "/opened"));
  shots.mkpath(QStringLiteral("."));
  for (const std::string& file : files) {
    ctrl.OpenFile(file);
    // Rays and construction lines cross any view: they are left out of the picture.
    bool unbounded = false;
    for (GX_Object* o = view->view().operation().drawing()->object_list().get_head(); o; o = o->next())
      if (auto* e = dynamic_cast<GX_Drawable*>(o); e && gx_id::unbounded(int32_t(e->object_id()))) {
        e->general().visibility(false);
        unbounded = true;
      }
    if (unbounded) view->view().invalidate();
    const QImage img = drawing_area(*view);
    const std::string name = std::filesystem::path(file).filename().string();
    img.save(shots.filePath(QString::fromStdString(name + ".png")));
    // COLORREF is 0x00BBGGRR.
    const QRect ink = ink_box(img, qRgb(qBlue(bg), qGreen(bg), qRed(bg)));
    ASSERT_FALSE(ink.isEmpty()) << name;
    EXPECT_GE(ink.left(), kClear) << name;
    EXPECT_GE(ink.top(), kClear) << name;
    EXPECT_LT(ink.right(), img.width() - kClear) << name;
    EXPECT_LT(ink.bottom(), img.height() - kClear) << name;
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
