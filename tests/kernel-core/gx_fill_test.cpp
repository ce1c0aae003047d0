// The fill attribute: its translucent image, and its drawing on a memory surface (pixels) and
// on the recording device context (calls).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kernel/core/gx_fill.h"
#include "platform/gdi/gdi.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"
#include "zyimage/cx_image.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kRed = 0x0000FF;

// Drawing units to pixels: 10 pixels a unit, y up, the origin 60 pixels down.
Zy_Tran screen() {
  const double linear[9] = {10, 0, 0, 0, -10, 0, 0, 0, 1};
  return Zy_Tran(linear, Zy_Vec(0, 60, 0), 10);
}

Zy_Rect rect_of(double l, double t, double r, double b) {
  Zy_Rect rc;
  rc.set_rect(Zy_Pt(l, t, 0), Zy_Pt(r, b, 0));
  return rc;
}

int red_of(COLORREF c) { return int(c & 0xFF); }
int green_of(COLORREF c) { return int((c >> 8) & 0xFF); }

struct Fill_Surface : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(q.resize(60, 60));
    q.SetColor(kWhite, false);
    q.FillRect(q.client_rect());
  }
  COLORREF at(int x, int y) { return GetPixel(q.GetDC(), x, y); }
  Zy_Qdc q;
};

TEST(GX_Fill, ImageFollowsColourAndAlpha) {
  EXPECT_EQ(GX_Fill(kRed, 255).image(), nullptr);
  EXPECT_EQ(GX_Fill().image(), nullptr);

  GX_Fill f(kRed, 128);
  ASSERT_NE(f.image(), nullptr);
  EXPECT_EQ(f.image()->GetWidth(), 100u);
  EXPECT_EQ(f.image()->GetHeight(), 100u);
  for (auto [x, y] : {std::pair{0, 0}, {99, 99}, {50, 7}}) {
    RGBQUAD p = f.image()->GetPixelColor(x, y, true);
    EXPECT_EQ(p.rgbRed, 255);
    EXPECT_EQ(p.rgbBlue, 0);
    EXPECT_EQ(p.rgbReserved, 128);
  }

  f.alpha(300);  // out of range: kept
  EXPECT_EQ(f.alpha(), 128);
  f.alpha(0);
  EXPECT_EQ(f.image()->GetPixelColor(3, 3, true).rgbReserved, 0);
  f.color(0xFF0000);
  RGBQUAD p = f.image()->GetPixelColor(3, 3, true);
  EXPECT_EQ(p.rgbBlue, 255);
  EXPECT_EQ(p.rgbRed, 0);
  EXPECT_EQ(p.rgbReserved, 0);
}

TEST_F(Fill_Surface, TranslucentFillBlendsInsideTheOutlineOnly) {
  GX_Fill f(kRed, 128);
  const Zy_Rect rc = rect_of(1, 5, 5, 1);  // pixels (10,10)-(50,50)
  const Zy_Pt tri[3] = {Zy_Pt(1, 1), Zy_Pt(5, 1), Zy_Pt(1, 5)};
  f.draw(nullptr, q, screen(), rc, 3, tri);
  const COLORREF inside = at(15, 45);
  EXPECT_EQ(red_of(inside), 255);
  EXPECT_GT(green_of(inside), 100);  // half way between white and red
  EXPECT_LT(green_of(inside), 160);
  EXPECT_EQ(at(45, 15), kWhite);  // in the rectangle, beyond the outline
  EXPECT_EQ(at(5, 45), kWhite);   // beyond the rectangle
}

TEST_F(Fill_Surface, OutlineCornersMapToTheScreenRectangleCorners) {
  // The outline is the rectangle itself: lt lands on (left, top) and rb on (left+W, top+H),
  // so the wash covers exactly the pixels of the screen rectangle.
  GX_Fill f(kRed, 100);
  const Zy_Rect rc = rect_of(1, 5, 5, 1);
  const Zy_Pt box[4] = {Zy_Pt(1, 5), Zy_Pt(5, 5), Zy_Pt(5, 1), Zy_Pt(1, 1)};
  f.draw_clipped(nullptr, q, screen(), rc, 4, box);
  EXPECT_NE(at(10, 10), kWhite);
  EXPECT_NE(at(49, 49), kWhite);
  EXPECT_EQ(at(9, 10), kWhite);
  EXPECT_EQ(at(50, 30), kWhite);
  EXPECT_EQ(at(30, 50), kWhite);
}

TEST_F(Fill_Surface, CallersClipNarrowsTheFillAndComesBack) {
  HDC dc = q.GetDC();
  IntersectClipRect(dc, 0, 0, 30, 60);
  GX_Fill f(kRed, 128);
  const Zy_Rect rc = rect_of(1, 5, 5, 1);
  const Zy_Pt box[4] = {Zy_Pt(1, 5), Zy_Pt(5, 5), Zy_Pt(5, 1), Zy_Pt(1, 1)};
  f.draw(dc, q, screen(), rc, 4, box);
  RECT box_after{};
  GetClipBox(dc, &box_after);
  EXPECT_EQ(box_after.left, 0);
  EXPECT_EQ(box_after.right, 30);
  EXPECT_EQ(box_after.bottom, 60);
  SelectClipRgn(dc, nullptr);  // pixels outside a clip cannot be read
  EXPECT_NE(at(20, 30), kWhite);
  EXPECT_EQ(at(40, 30), kWhite);
}

TEST(GX_Fill, DegenerateOutlinesDrawNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Zy_Pt tri[3] = {Zy_Pt(1, 1), Zy_Pt(5, 1), Zy_Pt(1, 5)};
  // The rectangle only places the translucent wash; an opaque fill paints its outline.
  struct Case {
    const char* what;
    Zy_Rect rect;
    int count;
    const Zy_Pt* pts;
    bool opaque_too;
  } cases[] = {
      {"no width", rect_of(1, 5, 1, 1), 3, tri, false},
      {"no height", rect_of(1, 5, 5, 5), 3, tri, false},
      {"not a number", rect_of(nan, 5, 5, 1), 3, tri, false},
      {"infinite", rect_of(1, inf, 5, 1), 3, tri, false},
      {"below a pixel", rect_of(1, 1.001, 1.001, 1), 3, tri, false},
      {"two points", rect_of(1, 5, 5, 1), 2, tri, true},
      {"no points", rect_of(1, 5, 5, 1), 3, nullptr, true},
  };
  HDC rec = zy_create_recording_dc(60, 60);
  Zy_Qdc unused;
  for (GX_Fill* f : {new GX_Fill(kRed, 128), new GX_Fill(kRed, 255)}) {
    for (const Case& c : cases) {
      if (f->alpha() == 255 && !c.opaque_too) continue;
      zy_clear_recording_log(rec);
      f->draw(rec, unused, screen(), c.rect, c.count, c.pts);
      EXPECT_TRUE(zy_recording_log(rec).empty()) << c.what << " alpha " << f->alpha();
    }
    delete f;
  }
  // No device context at all: nothing to draw on.
  GX_Fill f(kRed, 128);
  f.draw(nullptr, unused, screen(), rect_of(1, 5, 5, 1), 3, tri);
  f.draw_rect(nullptr, unused, screen(), Zy_Pt(1, 5), Zy_Pt(5, 1));
  DeleteDC(rec);
}

TEST_F(Fill_Surface, OpaqueFillPaintsTheOutlineSolid) {
  HDC dc = q.GetDC();
  HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN);
  HGDIOBJ brush = GetCurrentObject(dc, OBJ_BRUSH);
  GX_Fill f(kRed, 255);
  const Zy_Pt tri[3] = {Zy_Pt(1, 1), Zy_Pt(5, 1), Zy_Pt(1, 5)};
  f.draw(dc, q, screen(), rect_of(1, 5, 5, 1), 3, tri);
  EXPECT_EQ(at(15, 45), kRed);
  EXPECT_EQ(at(45, 15), kWhite);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);

  // Turning it translucent switches to the blended wash.
  f.alpha(128);
  q.FillRect(q.client_rect());
  f.draw(dc, q, screen(), rect_of(1, 5, 5, 1), 3, tri);
  EXPECT_NE(at(15, 45), kRed);
  EXPECT_NE(at(15, 45), kWhite);
}

TEST_F(Fill_Surface, DrawRectStretchesTheImageWithoutClipping) {
  GX_Fill f(kRed, 128);
  // Corners in either order give the same rectangle.
  f.draw_rect(nullptr, q, screen(), Zy_Pt(5, 1), Zy_Pt(1, 5));
  EXPECT_NE(at(12, 12), kWhite);
  EXPECT_NE(at(48, 48), kWhite);
  EXPECT_EQ(at(52, 30), kWhite);
  GX_Fill opaque(kRed, 255);  // no image: nothing
  q.FillRect(q.client_rect());
  opaque.draw_rect(nullptr, q, screen(), Zy_Pt(5, 1), Zy_Pt(1, 5));
  EXPECT_EQ(at(30, 30), kWhite);
}

}  // namespace
