// The layout strip: a drawing's paper layout listed after model space; a click shows the
// layout with its viewports (border, paper text, two clipped views at their scales), the
// image export follows it, and model space comes back as it was left.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTabBar>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "kernel/core/db/gx_layout.h"
#include "tests/support/widgets_app.h"
#include "tests/viewer/view_test_util.h"
#include "tests/viewer/viewer_env.h"
#include "viewer/control/vuelix_ctrl.h"
#include "viewer/frame/vuelix_widgets.h"

namespace {

// Model space: a red circle of radius 10 and a long green line through it. Paper: a border
// 400 x 280, a text, and two viewports: the left at 4 : 1 (160 x 160 about (100, 140)), the
// right at 1 : 1 (120 x 120 about (300, 160)).
constexpr char kLayoutScript[] =
    "import sys\n"
    "import ezdxf\n"
    "doc = ezdxf.new('R2000')\n"
    "msp = doc.modelspace()\n"
    "msp.add_circle((0, 0), 10, dxfattribs={'color': 1})\n"
    "msp.add_line((-1000, 0), (1000, 0), dxfattribs={'color': 3})\n"
    "paper = doc.layout('Layout1')\n"
    "paper.add_lwpolyline([(0, 0), (400, 0), (400, 280), (0, 280)], close=True)\n"
    "paper.add_text('TITLE', dxfattribs={'insert': (300, 20), 'height': 8})\n"
    "paper.add_viewport(center=(100, 140), size=(160, 160), view_center_point=(0, 0),\n"
    "                   view_height=40)\n"
    "paper.add_viewport(center=(300, 160), size=(120, 120), view_center_point=(0, 0),\n"
    "                   view_height=120)\n"
    "doc.layouts.set_active_layout('Layout1')\n"
    "doc.saveas(sys.argv[1])\n";

char kind(QRgb c) {
  const int r = qRed(c), g = qGreen(c), b = qBlue(c);
  if (r > 180 && g < 100 && b < 100) return 'r';
  if (g > 150 && r < 100 && b < 100) return 'g';
  return (c & 0xFFFFFF) == 0 ? ' ' : 'i';  // other ink on the black view
}

struct Span {
  int x0 = 1 << 30, x1 = -1;
  void add(int x) { x0 = std::min(x0, x), x1 = std::max(x1, x); }
};

// What a picture of the layout shows, its paper mapped to pixels by `to_px`.
struct Layout_Picture {
  Span red[2], green[2];
  int gap_green = 0, text_ink = 0;
  bool border_left = false, border_right = false;

  Layout_Picture(const QImage& img, const Zy_Tran& to_px, bool white_paper) {
    auto px = [&](double x, double y) { return Zy_Pt(x, y, 0) * to_px; };
    auto at = [&](int x, int y) {
      if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) return ' ';
      const QRgb c = img.pixel(x, y);
      // On white paper black is ink and white is not.
      if (white_paper && (c & 0xFFFFFF) == 0xFFFFFF) return ' ';
      if (white_paper && (c & 0xFFFFFF) == 0) return 'i';
      return kind(c);
    };
    const double mid = px(200, 0).x, gap0 = px(182, 0).x, gap1 = px(238, 0).x;
    const Zy_Pt t0 = px(298, 30), t1 = px(340, 18);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const char k = at(x, y);
        const int side = x < mid ? 0 : 1;
        if (k == 'r') red[side].add(x);
        if (k == 'g') green[side].add(x);
        if (k == 'g' && x > gap0 && x < gap1) ++gap_green;
        if (k == 'i' && x > t0.x && x < t1.x && y > t0.y && y < t1.y) ++text_ink;
      }
    auto border = [&](double x) {
      const Zy_Pt p = px(x, 140);
      for (int d = -2; d <= 2; ++d)
        if (at(int(p.x) + d, int(p.y)) == 'i') return true;
      return false;
    };
    border_left = border(0);
    border_right = border(400);
  }

  // The border, the text and the two views, each scaled about its viewport and clipped.
  void expect_layout(const Zy_Tran& to_px) const {
    auto px = [&](double x) { return (Zy_Pt(x, 0, 0) * to_px).x; };
    const double s = px(1) - px(0);
    EXPECT_TRUE(border_left);
    EXPECT_TRUE(border_right);
    EXPECT_GT(text_ink, 0);
    EXPECT_NEAR(red[0].x1 - red[0].x0, 80 * s, 3);
    EXPECT_NEAR((red[0].x0 + red[0].x1) / 2.0, px(100), 3);
    EXPECT_NEAR(red[1].x1 - red[1].x0, 20 * s, 3);
    EXPECT_NEAR((red[1].x0 + red[1].x1) / 2.0, px(300), 3);
    EXPECT_NEAR(green[0].x0, px(20), 3);
    EXPECT_NEAR(green[0].x1, px(180), 3);
    EXPECT_NEAR(green[1].x0, px(240), 3);
    EXPECT_NEAR(green[1].x1, px(360), 3);
    EXPECT_EQ(gap_green, 0);
  }
};

struct Layout_Strip : ::testing::Test {
  void SetUp() override {
    test_widgets_app("viewer_tests");
    if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "python3-ezdxf is not installed";
    env.install_real_dwg_plugin();
    const std::string script = env.dir().write("layout.py", kLayoutScript);
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + dxf + "'").c_str()), 0);
    control = std::make_unique<vuelix::Control_Widget>(ctrl);
    control->resize(640, 480);
    control->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(control.get()));
  }
  void TearDown() override { control.reset(); }
  CVuelixView& view() { return control->view(); }
  QTabBar* tabs() { return control->frame()->view_widget()->layout_tabs(); }
  void click_tab(int i) {
    QTest::mouseClick(tabs(), Qt::LeftButton, {}, tabs()->tabRect(i).center());
    QApplication::processEvents();
  }
  Viewer_Env env;
  std::string dxf = env.dir().file("layout.dxf");
  CVuelixCtrl ctrl;
  std::unique_ptr<vuelix::Control_Widget> control;
};

TEST_F(Layout_Strip, APaperTabShowsItsLayoutAndModelSpaceComesBack) {
  ASSERT_TRUE(view().open_file(dxf));
  QApplication::processEvents();
  ASSERT_EQ(tabs()->count(), 2);
  EXPECT_EQ(tabs()->tabText(0), QString::fromUtf8("模型空间"));
  EXPECT_EQ(tabs()->tabText(1), QString("Layout1"));
  EXPECT_EQ(tabs()->currentIndex(), 0);
  EXPECT_EQ(view().shown_layout(), nullptr);

  // Model space, zoomed in a little, as the user left it.
  view().zoom_about(1.5, 100, 100);
  const Zy_Tran model_view = view().renderer()->drawing_to_screen();
  const QImage model = view().image().copy();

  click_tab(1);
  ASSERT_NE(view().shown_layout(), nullptr);
  EXPECT_EQ(tabs()->currentIndex(), 1);
  const Zy_Tran paper_view = view().renderer()->drawing_to_screen();
  const Layout_Picture shown(view().image(), paper_view, false);
  shown.expect_layout(paper_view);

  // The picture export shows the layout too, on its own background.
  const std::string png = env.dir().file("layout.png");
  ctrl.ExportImage(png, 0, 300, 0, 0xFFFFFF);
  const QImage picture(QString::fromStdString(png));
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.height(), 300);
  // The picture holds the layout's extents with 2 % around them, centred.
  const double s = 300 / (280 * 1.04);
  const Zy_Tran to_px = translate_transf(Zy_Vec(-200, -140, 0)) * scale_transf(s) *
                        reflect_transf(Zy_Vec(0, 1, 0)) *
                        translate_transf(Zy_Vec(picture.width() / 2.0, 150, 0));
  Layout_Picture(picture.convertToFormat(QImage::Format_RGB32), to_px, true).expect_layout(to_px);

  // Zoom all fits the layout again, not model space.
  view().zoom_about(3.0, 50, 50);
  view().zoom_all();
  const Zy_Pt a = Zy_Pt(0, 0, 0) * view().renderer()->drawing_to_screen();
  const Zy_Pt b = Zy_Pt(0, 0, 0) * paper_view;
  EXPECT_NEAR(a.x, b.x, 1);
  EXPECT_NEAR(a.y, b.y, 1);

  click_tab(0);
  EXPECT_EQ(view().shown_layout(), nullptr);
  EXPECT_EQ(tabs()->currentIndex(), 0);
  const Zy_Pt m = Zy_Pt(7, 3, 0) * view().renderer()->drawing_to_screen(),
              n = Zy_Pt(7, 3, 0) * model_view;
  EXPECT_NEAR(m.x, n.x, 1e-6);
  EXPECT_NEAR(m.y, n.y, 1e-6);
  EXPECT_EQ(view().image(), model);
}

// A new drawing goes back to model space and a strip of model space only.
TEST_F(Layout_Strip, ANewDrawingShowsModelSpaceOnly) {
  ASSERT_TRUE(view().open_file(dxf));
  QApplication::processEvents();
  click_tab(1);
  ASSERT_NE(view().shown_layout(), nullptr);
  ctrl.CloseFile();
  QApplication::processEvents();
  EXPECT_EQ(view().shown_layout(), nullptr);
  EXPECT_EQ(tabs()->count(), 1);
  EXPECT_EQ(tabs()->currentIndex(), 0);
  // A file that fails to open keeps the drawing and the layout it showed.
  ASSERT_TRUE(view().open_file(dxf));
  QApplication::processEvents();
  click_tab(1);
  GX_Layout* shown = view().shown_layout();
  ASSERT_NE(shown, nullptr);
  const std::string broken = env.dir().write("broken.dxf", "0\nSECTION\n2\nENTITIES\n0\n");
  EXPECT_FALSE(view().open_file(broken));
  QApplication::processEvents();
  EXPECT_EQ(view().shown_layout(), shown);
  EXPECT_EQ(tabs()->currentIndex(), 1);
}

// Three paper layouts made in the order Gamma, Alpha, Beta, with the tab order Beta, Gamma,
// Alpha (neither the order made nor the alphabet's), and the drawing saved on Gamma.
constexpr char kTabOrderScript[] =
    "import sys\n"
    "import ezdxf\n"
    "doc = ezdxf.new('R2000')\n"
    "doc.modelspace().add_circle((0, 0), 10)\n"
    "doc.layouts.rename('Layout1', 'Gamma')\n"
    "for name in ('Alpha', 'Beta'):\n"
    "    doc.layouts.new(name)\n"
    "for tab, name in enumerate(('Beta', 'Gamma', 'Alpha'), start=1):\n"
    "    paper = doc.layout(name)\n"
    "    paper.dxf.taborder = tab\n"
    "    paper.add_lwpolyline([(0, 0), (400, 0), (400, 280), (0, 280)], close=True)\n"
    "    paper.add_text(name, dxfattribs={'insert': (20, 20), 'height': 8})\n"
    "doc.layouts.set_active_layout('Gamma')\n"
    "doc.header['$TILEMODE'] = 0\n"
    "doc.saveas(sys.argv[1])\n";

TEST_F(Layout_Strip, TabsFollowTheFileTabOrderAndOpenOnTheCurrentPaperLayout) {
  const std::string file = env.dir().file("tabs.dxf");
  const std::string script = env.dir().write("tabs.py", kTabOrderScript);
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + file + "'").c_str()), 0);
  ASSERT_TRUE(view().open_file(file));
  QApplication::processEvents();
  QStringList names;
  for (int i = 0; i < tabs()->count(); ++i) names << tabs()->tabText(i);
  EXPECT_EQ(names, QStringList({QString::fromUtf8("模型空间"), "Beta", "Gamma", "Alpha"}));
  EXPECT_EQ(tabs()->currentIndex(), 2);
  ASSERT_NE(view().shown_layout(), nullptr);
  EXPECT_STREQ(view().shown_layout()->name().ascii(), "Gamma");
  // Each tab shows its own layout.
  click_tab(3);
  ASSERT_NE(view().shown_layout(), nullptr);
  EXPECT_STREQ(view().shown_layout()->name().ascii(), "Alpha");
}

}  // namespace
