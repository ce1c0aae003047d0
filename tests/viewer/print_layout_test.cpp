// Page maths of printing without a device: scale texts, margins, tiles and page transforms.

#include <gtest/gtest.h>

#include <cmath>

#include "viewer/print/page_layout.h"
#include "zybase/zy_pt.h"

using namespace vuelix;

namespace {

Zy_Pt on_page(const Page_Layout& L, int64_t n, double x, double y) {
  return Zy_Pt(x, y, 0.0) * L.page_transform(n);
}

}  // namespace

TEST(PrintScale, TextsThatTileAndTextsThatFit) {
  const struct {
    const char* text;
    double a, b;
  } cases[] = {
      {"1:100", 1, 100}, {"2:1", 2, 1},   {" 1 : 250 ", 1, 250}, {"0.5:1", 0.5, 1},
      {"1:0", 0, 0},     {"0:1", 0, 0},   {"auto", 0, 0},        {"", 0, 0},
      {"100", 0, 0},     {"x:1", 0, 0},   {"-1:100", 0, 0},      {"1:-5", 0, 0},
      {"1:nan", 0, 0},   {"1:inf", 0, 0},
      // The leading number of each part counts; what follows it does not.
      {"1:100mm", 1, 100}, {"1:2x", 1, 2}, {"1mm:50", 1, 50}, {"1:1:2", 1, 1},
      {"1: 20 cm", 1, 20}, {"mm1:100", 0, 0},
  };
  for (const auto& c : cases) {
    const Print_Scale s = Print_Scale::parse(c.text);
    EXPECT_EQ(s.a, c.a) << c.text;
    EXPECT_EQ(s.b, c.b) << c.text;
    EXPECT_EQ(s.tiled(), c.a > 0) << c.text;
  }
  EXPECT_EQ(Print_Scale::parse("1:100").factor(), 100.0);
  EXPECT_EQ(Print_Scale::parse("1:abc").factor(), 0.0);
}

TEST(PrintMargins, CentimetresAtThePrinterResolutionNegativeCountsAsNone) {
  const Pixel_Rect page{0, 0, 4960, 7016};
  const Pixel_Rect p = printable_rect(page, Print_Margins{10, 0, -3, 1}, 600);
  EXPECT_NEAR(p.t, 2362.2, 0.1);  // 10 cm at 600 dpi
  EXPECT_EQ(p.b, 7016);
  EXPECT_EQ(p.l, 0);
  EXPECT_NEAR(p.r, 4960 - 236.22, 0.01);
}

TEST(PageLayout, OneHundredthScaleOnSixHundredDpi) {
  // 600 x 0.01 x 0.03937 = 0.23622 pixels per unit: 10 000 units need 2 362.2 pixels.
  const Page_Layout L = Page_Layout::compute({0, 0, 4500, 6000}, {0, 1000, 10000, 0},
                                             Print_Scale::parse("1:100"), 600, false, 1, 1);
  ASSERT_EQ(L.error, Layout_Error::none);
  EXPECT_NEAR(L.f, 0.23622, 1e-9);
  EXPECT_EQ(L.columns, 1);
  EXPECT_EQ(L.rows, 1);
  EXPECT_EQ(L.pages, 1);
}

TEST(PageLayout, TilesRunDownEachColumnThenToTheNext) {
  // 1:1 at 254 dpi: 10 pixels per unit; 100 x 100 pixel pages over a 150 x 250 unit extent.
  const Page_Layout L = Page_Layout::compute({0, 0, 1000, 1000}, {0, 250, 150, 0},
                                             Print_Scale::parse("1:1"), 254, false, 1, 1);
  ASSERT_TRUE(L.tiled);
  EXPECT_NEAR(L.f, 10.0, 0.001);
  EXPECT_EQ(L.columns, 2);
  EXPECT_EQ(L.rows, 3);
  EXPECT_EQ(L.pages, 6);
  const int64_t expect[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}};
  for (int64_t n = 1; n <= 6; ++n) {
    EXPECT_EQ(L.column_of(n), expect[n - 1][0]) << n;
    EXPECT_EQ(L.row_of(n), expect[n - 1][1]) << n;
    // Each page's left-top corner is its tile's left-top corner.
    const Print_Extent t = L.tile(n);
    const Zy_Pt lt = on_page(L, n, t.l, t.t);
    EXPECT_NEAR(lt.x, 0, 1e-6) << n;
    EXPECT_NEAR(lt.y, 0, 1e-6) << n;
    const Zy_Pt rb = on_page(L, n, t.r, t.b);
    EXPECT_NEAR(rb.x, 1000, 0.05) << n;
    EXPECT_NEAR(rb.y, 1000, 0.05) << n;
  }
  EXPECT_NEAR(L.tile(4).l, L.units_x, 1e-9);
  EXPECT_NEAR(L.tile(2).t, 250 - L.units_y, 1e-9);
}

TEST(PageLayout, FitCentresOrKeepsTheLeftTopCorner) {
  const Pixel_Rect printable{100, 200, 1100, 1200};
  const Print_Extent e{0, 50, 200, 0};  // 4:1 wide: the width fits, 5 px per unit
  const Page_Layout centred =
      Page_Layout::compute(printable, e, Print_Scale::parse("auto"), 600, true, 1, 1);
  EXPECT_EQ(centred.pages, 1);
  const Zy_Pt c = on_page(centred, 1, 100, 25);
  EXPECT_NEAR(c.x, 600, 1e-9);
  EXPECT_NEAR(c.y, 700, 1e-9);
  const Page_Layout corner =
      Page_Layout::compute(printable, e, Print_Scale::parse("1:0"), 600, false, 1, 1);
  const Zy_Pt lt = on_page(corner, 1, 0, 50), rb = on_page(corner, 1, 200, 0);
  EXPECT_NEAR(lt.x, 100, 1e-9);
  EXPECT_NEAR(lt.y, 200, 1e-9);
  EXPECT_NEAR(rb.x, 1100, 1e-9);
  EXPECT_NEAR(rb.y, 450, 1e-9);
}

TEST(PageLayout, DegenerateInputGivesAResultNotADivisionByZero) {
  // A point, a horizontal line and a vertical line fit without infinities.
  for (const Print_Extent e : {Print_Extent{5, 5, 5, 5}, Print_Extent{0, 5, 10, 5},
                               Print_Extent{5, 10, 5, 0}}) {
    const Page_Layout L = Page_Layout::compute({0, 0, 100, 100}, e, {}, 600, true, 1, 1);
    EXPECT_EQ(L.pages, 1);
    EXPECT_TRUE(std::isfinite(L.scale_x()));
    const Zy_Pt p = on_page(L, 1, e.l, e.t);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  }
  // Margins that eat the page: no page at all, for tiles and for fit.
  for (const char* scale : {"1:1", "auto"}) {
    const Page_Layout L = Page_Layout::compute({0, 0, 100, -50}, {0, 10, 10, 0},
                                               Print_Scale::parse(scale), 600, false, 1, 1);
    EXPECT_EQ(L.error, Layout_Error::no_printable_area) << scale;
    EXPECT_EQ(L.pages, 0) << scale;
  }
  // A tiling beyond 32 bits is counted, refused, and does not wrap.
  const Page_Layout huge = Page_Layout::compute({0, 0, 100, 100}, {0, 1e9, 1e9, 0},
                                                Print_Scale::parse("1000:1"), 600, false, 1, 1);
  EXPECT_EQ(huge.error, Layout_Error::too_many_pages);
  EXPECT_GT(huge.pages, int64_t(1) << 32);
  // Just under the cap is still laid out.
  const Page_Layout many = Page_Layout::compute({0, 0, 100, 100}, {0, 5, 25495, 0},
                                                Print_Scale::parse("1:1"), 1000 / 3.937, false,
                                                1, 1);
  EXPECT_EQ(many.error, Layout_Error::none);
  EXPECT_EQ(many.pages, 2550);
}
