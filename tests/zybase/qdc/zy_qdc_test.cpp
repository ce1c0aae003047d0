// The off-screen view surface and the pixel drawing helpers, on headless windows and memory
// surfaces (pixels) and on the recording device context (calls).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/window.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_tran.h"

namespace {

constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kWhite = 0xFFFFFF;

int count_colour(HDC dc, int w, int h, COLORREF c) {
  int n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) n += GetPixel(dc, x, y) == c;
  return n;
}

struct Window_Fixture : ::testing::Test {
  void SetUp() override {
    wnd = zy_create_window(nullptr, RECT{0, 0, 40, 30});
    ASSERT_TRUE(wnd);
  }
  void TearDown() override { DestroyWindow(wnd); }
  HWND wnd = nullptr;
};

TEST_F(Window_Fixture, SurfaceFollowsWindowAndBlitsInsideMargins) {
  Zy_Qdc q;
  EXPECT_EQ(q.GetDC(), nullptr);
  EXPECT_FALSE(q.resize());  // no window yet
  q.window(wnd);
  ASSERT_TRUE(q.resize());
  ASSERT_NE(q.GetDC(), nullptr);
  EXPECT_EQ(q.client_rect().right, 40);
  EXPECT_EQ(q.client_rect().bottom, 30);

  HDC wdc = GetDC(wnd);
  RECT all{0, 0, 40, 30};
  HBRUSH white = CreateSolidBrush(kWhite);
  FillRect(wdc, &all, white);
  DeleteObject(white);

  q.set_rect_dist(2, 3, 4, 5);
  q.SetColor(kRed, false);
  q.FillRect(q.client_rect());
  EXPECT_TRUE(q.bitblt(wdc));
  // Inside the margins the surface shows; the margins keep what the host drew.
  EXPECT_EQ(GetPixel(wdc, 5, 2), kRed);
  EXPECT_EQ(GetPixel(wdc, 36, 25), kRed);
  EXPECT_EQ(GetPixel(wdc, 4, 10), kWhite);
  EXPECT_EQ(GetPixel(wdc, 37, 10), kWhite);
  EXPECT_EQ(GetPixel(wdc, 10, 1), kWhite);
  EXPECT_EQ(GetPixel(wdc, 10, 26), kWhite);
  ReleaseDC(wnd, wdc);

  // A window resized to nothing leaves no surface; drawing then does nothing.
  MoveWindow(wnd, 0, 0, 0, 0, FALSE);
  EXPECT_FALSE(q.resize());
  EXPECT_EQ(q.GetDC(), nullptr);
  q.Line(0, 0, 5, 5);
  EXPECT_FALSE(q.bitblt(nullptr));
}

TEST(Zy_Qdc, ColourContrastOnlyWhenAsked) {
  struct Case {
    COLORREF bg, colour;
    bool contrast;
    COLORREF want;
  } cases[] = {
      {0x000000, 0x000000, true, 0xFFFFFF},  {0x000000, 0x000000, false, 0x000000},
      {0xFFFFFF, 0xFFFFFF, true, 0x000000},  {0x000000, 0x000001, true, 0x000001},
      {0x123456, 0x123456, true, 0xEDCBA9},  {0x000000, 0xFF0000FF, false, 0x0000FF},
  };
  for (const auto& c : cases) {
    Zy_Qdc q;
    q.bg_color(c.bg);
    q.SetColor(c.colour, c.contrast);
    EXPECT_EQ(q.cur_color(), c.want) << std::hex << c.bg << " " << c.colour;
  }
}

struct Memory_Surface : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(q.resize(50, 40));
    q.SetColor(0, false);
    q.FillRect(q.client_rect());
    q.SetColor(kWhite, false);
  }
  int lit() { return count_colour(q.GetDC(), 50, 40, kWhite); }
  Zy_Qdc q;
};

TEST_F(Memory_Surface, PolylineMapsAndClipsFarPoints) {
  // A line whose ends lie far beyond any pixel range still shows where it crosses the view.
  const Zy_Pt far[2] = {Zy_Pt(-1e15, 20), Zy_Pt(1e15, 20)};
  q.Polyline(far, 2, Zy_Tran(), nullptr);
  EXPECT_EQ(lit(), 50);
  EXPECT_EQ(GetPixel(q.GetDC(), 0, 20), kWhite);
  EXPECT_EQ(GetPixel(q.GetDC(), 49, 20), kWhite);

  // A deep zoom (scale 1e12) on a short diagonal: the visible part is the view's diagonal.
  q.SetColor(0, false);
  q.FillRect(q.client_rect());
  q.SetColor(kWhite, false);
  const Zy_Pt diag[2] = {Zy_Pt(-1, -1), Zy_Pt(1, 1)};
  q.Polyline(diag, 2, scale_transf(1e12), nullptr);
  EXPECT_EQ(GetPixel(q.GetDC(), 10, 10), kWhite);
  EXPECT_EQ(GetPixel(q.GetDC(), 39, 39), kWhite);
  EXPECT_EQ(GetPixel(q.GetDC(), 10, 11), 0u);

  // Non-finite points break the polyline instead of drawing to a clamped corner.
  q.SetColor(0, false);
  q.FillRect(q.client_rect());
  q.SetColor(kWhite, false);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Zy_Pt broken[4] = {Zy_Pt(0, 5), Zy_Pt(10, 5), Zy_Pt(nan, 5), Zy_Pt(20, 30)};
  q.Polyline(broken, 4, Zy_Tran(), nullptr);
  EXPECT_EQ(lit(), 10);  // only the first segment, last pixel left out

  // An explicit clip rectangle applies instead of the client area; points inside it are
  // drawn exactly (the last pixel left out).
  q.SetColor(0, false);
  q.FillRect(q.client_rect());
  q.SetColor(kWhite, false);
  const RECT clip{0, 0, 10, 10};
  const Zy_Pt inside[3] = {Zy_Pt(1, 1), Zy_Pt(5, 1), Zy_Pt(5, 4)};
  q.Polyline(inside, 3, Zy_Tran(), &clip);
  EXPECT_EQ(lit(), 7);
}

TEST_F(Memory_Surface, XorLineTwiceRestoresAndDashesLeaveGaps) {
  q.SetColor(0x00FF00, false);
  q.XorLine(0, 5, 40, 5);
  EXPECT_EQ(GetPixel(q.GetDC(), 3, 5), 0x00FF00u);
  q.XorLine(0, 5, 40, 5);
  EXPECT_EQ(count_colour(q.GetDC(), 50, 40, 0), 50 * 40);

  q.SetColor(kWhite, false);
  q.SetLineStyleDashed(1);
  q.Line(0, 10, 50, 10);
  const int dashed = lit();
  EXPECT_GT(dashed, 10);
  EXPECT_LT(dashed, 45);
  q.SetLineStyleDashed(0);
  q.Line(0, 12, 50, 12);
  EXPECT_EQ(lit() - dashed, 50);
}

// Lines in more colours than the surface keeps pens for, solid and dashed, then the first
// ones again: each row shows its own colour, whichever pen was kept or made again.
TEST_F(Memory_Surface, LinesKeepTheirColourAcrossManyPens) {
  auto colour_of = [](int i) { return COLORREF(0x010203 * (i + 1)) & 0xFFFFFF; };
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 19; ++i) {
      q.SetLineStyleDashed(i % 3 == 0);
      q.SetColor(colour_of(i), false);
      q.Line(0, 2 * i, 50, 2 * i);
    }
    q.SetLineStyleDashed(0);
    for (int i = 0; i < 19; ++i) {
      EXPECT_EQ(GetPixel(q.GetDC(), 0, 2 * i), colour_of(i)) << "pass " << pass << " row " << i;
      if (i % 3) {
        EXPECT_EQ(GetPixel(q.GetDC(), 49, 2 * i), colour_of(i)) << "row " << i;
      }
    }
    q.SetColor(0, false);
    q.FillRect(q.client_rect());
  }
}

TEST_F(Memory_Surface, PolygonFilledOrOutlined) {
  const POINT ring[5] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}, {10, 10}};
  q.Polygon(ring, 5, 0, kRed);
  EXPECT_EQ(GetPixel(q.GetDC(), 10, 20), kRed);
  EXPECT_EQ(GetPixel(q.GetDC(), 20, 20), 0u);
  q.Polygon(ring, 5, 1, kRed);
  EXPECT_EQ(GetPixel(q.GetDC(), 20, 20), kRed);
  // The current colour is not changed by a polygon in its own colour.
  EXPECT_EQ(q.cur_color(), kWhite);
}

TEST(Zy_Draw, MarkersCoverTheirShape) {
  struct Case {
    int style, size, flag;
    std::vector<POINT> on, off;
  } cases[] = {
      {ZY_MARK_SQUARE, 3, 1, {{20, 20}, {17, 17}, {23, 23}}, {{24, 20}, {16, 20}}},
      {ZY_MARK_SQUARE, 3, 0, {{17, 17}, {23, 23}, {23, 17}, {17, 23}}, {{20, 20}, {24, 24}}},
      {ZY_MARK_CROSS, 2, 0, {{18, 20}, {22, 20}, {20, 18}, {20, 22}}, {{21, 21}, {23, 20}}},
      {ZY_MARK_CENTRE, 2, 0, {{18, 18}, {22, 22}, {22, 18}, {18, 22}}, {{20, 22}, {23, 23}}},
      {ZY_MARK_CIRCLE, 5, 1, {{20, 20}, {24, 20}}, {{24, 24}, {26, 20}}},
      {ZY_MARK_DIAMOND, 4, 0, {{20, 16}, {24, 20}, {20, 24}, {16, 20}}, {{20, 20}, {23, 17}}},
      {99, 7, 0, {{20, 20}}, {{21, 20}, {19, 20}}},
  };
  for (const auto& c : cases) {
    Zy_Qdc q;
    ASSERT_TRUE(q.resize(41, 41));
    q.SetColor(0, false);
    q.FillRect(q.client_rect());
    HDC dc = q.GetDC();
    HPEN pen = CreatePen(PS_SOLID, 0, kWhite);
    HBRUSH brush = CreateSolidBrush(kWhite);
    HGDIOBJ op = SelectObject(dc, pen);
    HGDIOBJ ob = SelectObject(dc, brush);
    api_gx_draw_point(dc, Zy_Pt(20.7, 20.2), c.style, c.size, c.flag);
    for (auto p : c.on) EXPECT_EQ(GetPixel(dc, p.x, p.y), kWhite) << c.style << " " << p.x << "," << p.y;
    for (auto p : c.off) EXPECT_EQ(GetPixel(dc, p.x, p.y), 0u) << c.style << " " << p.x << "," << p.y;
    SelectObject(dc, op);
    SelectObject(dc, ob);
    DeleteObject(pen);
    DeleteObject(brush);
  }
}

TEST(Zy_Draw, CallsSaturateAndUseTheSelectedPen) {
  HDC dc = zy_create_recording_dc(100, 100);
  const double huge = 1e300;
  api_gx_draw_line(dc, Zy_Pt(-huge, 3.9), Zy_Pt(huge, -3.9));
  api_gx_draw_rect(dc, Zy_Pt(9, 2), Zy_Pt(1, 8), 0.0, 0);
  api_gx_draw_triangle(dc, Zy_Pt(0, 0), Zy_Pt(4, 0), Zy_Pt(0, 4), 1);
  api_gx_draw_line(dc, nullptr ? 0 : 1, 2, 3, 4);
  auto log = zy_recording_log(dc);
  ASSERT_EQ(log.size(), 6u);
  const std::string lim = std::to_string(zy_saturate_pixel(huge));
  EXPECT_EQ(log[0], "MoveToEx(-" + lim + ",3)");
  EXPECT_EQ(log[1], "LineTo(" + lim + ",-3)");
  EXPECT_EQ(log[2], "Polyline((1,2),(9,2),(9,8),(1,8),(1,2))");
  EXPECT_EQ(log[3], "Polygon((0,0),(4,0),(0,4))");
  EXPECT_EQ(log[4], "MoveToEx(1,2)");
  DeleteDC(dc);
  // A null device context is ignored by every helper.
  api_gx_draw_point(nullptr, Zy_Pt(), 0, 3, 1);
  api_gx_draw_circle(nullptr, Zy_Pt(), 3, 0);
}

TEST(Zy_Draw, ArcRunsCounterClockwiseInTheDrawingSense) {
  const bool saved = g_y_dir;
  for (bool y_up : {true, false}) {
    g_y_dir = y_up;
    Zy_Qdc q;
    ASSERT_TRUE(q.resize(41, 41));
    q.SetColor(0, false);
    q.FillRect(q.client_rect());
    HDC dc = q.GetDC();
    HPEN pen = CreatePen(PS_SOLID, 0, kWhite);
    HGDIOBJ op = SelectObject(dc, pen);
    // Start on the right, end "above" in the drawing: on screen above when y grows upward.
    const double up = y_up ? -1.0 : 1.0;
    api_gx_draw_arc(dc, Zy_Pt(30, 20), Zy_Pt(20, 20 + 10 * up), Zy_Pt(20, 20), 10.0);
    const int yq = 20 + int(up * 7);
    const int yo = 20 - int(up * 7);
    EXPECT_EQ(GetPixel(dc, 27, yq), kWhite) << y_up;  // the quarter between start and end
    EXPECT_EQ(GetPixel(dc, 13, yo), 0u) << y_up;      // the opposite quarter stays empty
    SelectObject(dc, op);
    DeleteObject(pen);
  }
  g_y_dir = saved;
}

}  // namespace
