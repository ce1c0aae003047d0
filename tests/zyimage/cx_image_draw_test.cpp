#include <gtest/gtest.h>

#include <limits>

#include "platform/gdi/gdi.h"
#include "test_support.h"
#include "zyimage/cx_image.h"

using namespace zyimage_test;

namespace {

// A memory DC over a white 32-bit surface of w x h pixels.
class Surface {
 public:
  Surface(int w, int h) {
    dc_ = CreateCompatibleDC(nullptr);
    const BITMAPINFO bi = zy_dib_info_32(w, h);
    void* bits = nullptr;
    bmp_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    old_ = SelectObject(dc_, bmp_);
    RECT all{0, 0, w, h};
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Surface() {
    SelectObject(dc_, old_);
    DeleteObject(bmp_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bmp_; }
  COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }

 private:
  HDC dc_ = nullptr;
  HBITMAP bmp_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

bool near_colour(COLORREF a, COLORREF b, int tolerance) {
  return same_rgb(RGBQUAD{GetBValue(a), GetGValue(a), GetRValue(a), 0},
                  RGBQUAD{GetBValue(b), GetGValue(b), GetRValue(b), 0}, tolerance);
}

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);

}  // namespace

TEST(CxImageDraw, StretchBlendsByAlphaWithTheTopRowOnTop) {
  // 2 x 2: top row red (opaque) and blue (clear); bottom row green at half alpha and black.
  CxImage img;
  img.Create(2, 2, 24);
  img.AlphaCreate();
  img.SetPixelColor(0, 1, RGBQUAD{0, 0, 255, 255}, true);
  img.SetPixelColor(1, 1, RGBQUAD{255, 0, 0, 0}, true);
  img.SetPixelColor(0, 0, RGBQUAD{0, 255, 0, 128}, true);
  img.SetPixelColor(1, 0, RGBQUAD{0, 0, 0, 255}, true);

  Surface s(20, 20);
  ASSERT_TRUE(img.Draw(s.dc(), RECT{10, 10, 14, 14}));
  EXPECT_EQ(s.at(10, 10), kRed);
  EXPECT_EQ(s.at(11, 11), kRed);
  EXPECT_EQ(s.at(12, 10), kWhite);  // clear pixels leave the target alone
  EXPECT_EQ(s.at(13, 11), kWhite);
  EXPECT_TRUE(near_colour(s.at(10, 12), RGB(127, 255, 127), 3)) << std::hex << s.at(10, 12);
  EXPECT_EQ(s.at(13, 13), kBlack);
  EXPECT_EQ(s.at(9, 9), kWhite);  // nothing outside the rectangle
  EXPECT_EQ(s.at(14, 14), kWhite);

  // A mirrored rectangle mirrors the picture.
  Surface m(4, 4);
  ASSERT_TRUE(img.Draw(m.dc(), RECT{4, 0, 0, 4}));
  EXPECT_EQ(m.at(3, 0), kRed);
  EXPECT_EQ(m.at(0, 0), kWhite);
}

TEST(CxImageDraw, NaturalSizeTransparentColourAndClip) {
  CxImage img = make_pattern(3, 2);
  const RGBQUAD top_left = img.GetPixelColor(0, 1);
  const COLORREF tl = RGB(top_left.rgbRed, top_left.rgbGreen, top_left.rgbBlue);
  {
    Surface s(10, 10);
    ASSERT_TRUE(img.Draw(s.dc(), 5, 5));  // cx = cy = -1: natural size, no alpha
    EXPECT_EQ(s.at(5, 5), tl);
    EXPECT_EQ(s.at(7, 6), RGB(40, 0, 100));  // bottom-right pixel (2, 0)
    EXPECT_EQ(s.at(8, 5), kWhite);
    EXPECT_EQ(s.at(5, 7), kWhite);
  }
  // The transparent colour is left out by Draw and drawn by Stretch.
  img.SetTransIndex(0);
  img.SetTransColor(top_left);
  {
    Surface s(10, 10);
    ASSERT_TRUE(img.Draw(s.dc(), 0, 0));
    EXPECT_EQ(s.at(0, 0), kWhite);
    EXPECT_EQ(s.at(1, 0), RGB(20, 20, 100));
    ASSERT_TRUE(img.Stretch(s.dc(), RECT{4, 4, 7, 6}, SRCCOPY));
    EXPECT_EQ(s.at(4, 4), tl);
  }
  // A clip rectangle limits the drawing; the DC's own clipping is restored afterwards.
  {
    Surface s(10, 10);
    const RECT clip{0, 0, 2, 10};
    ASSERT_TRUE(img.Draw(s.dc(), RECT{0, 0, 6, 6}, &clip));
    EXPECT_NE(s.at(1, 3), kWhite);
    EXPECT_EQ(s.at(2, 3), kWhite);
    ASSERT_TRUE(img.Draw(s.dc(), RECT{0, 0, 6, 6}));
    EXPECT_NE(s.at(4, 3), kWhite);
  }
  CxImage empty;
  Surface s(4, 4);
  EXPECT_FALSE(empty.Draw(s.dc(), 0, 0));
  EXPECT_FALSE(img.Draw(nullptr, 0, 0));
  EXPECT_FALSE(empty.Stretch(s.dc(), RECT{0, 0, 2, 2}));
}

TEST(CxImageDraw, EdgesAtTheEndsOfTheCoordinateRangeStayInRange) {
  // Extents from such edges would overflow; they saturate and nothing lands on the surface.
  CxImage img = make_pattern(2, 2);
  CxImage clear;
  clear.Create(2, 2, 24);
  clear.AlphaCreate();  // all clear: the blending path
  const LONG lo = std::numeric_limits<LONG>::min(), hi = std::numeric_limits<LONG>::max();
  Surface s(4, 4);
  for (const CxImage* i : {&img, &clear}) {
    i->Draw(s.dc(), hi - 1, hi - 1, 10, 10);
    i->Draw(s.dc(), RECT{hi - 1, hi - 1, lo + 1, lo + 1});
    i->Draw(s.dc(), lo + 1, lo + 1, -10, -10);
  }
  img.Stretch(s.dc(), RECT{hi - 1, hi - 1, lo + 1, lo + 1});
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(s.at(x, y), kWhite) << x << "," << y;
}

TEST(CxImageDraw, DeviceBitmapsRoundTrip) {
  Surface s(6, 4);
  RECT r{0, 0, 3, 2};  // top-left quarter red
  HBRUSH red = CreateSolidBrush(kRed);
  FillRect(s.dc(), &r, red);
  DeleteObject(red);

  CxImage img;
  ASSERT_TRUE(img.CreateFromHBITMAP(s.bitmap()));
  ASSERT_EQ(img.GetWidth(), 6u);
  ASSERT_EQ(img.GetHeight(), 4u);
  EXPECT_EQ(img.GetBpp(), 24);
  EXPECT_TRUE(same_rgb(img.GetPixelColor(0, 3), RGBQUAD{0, 0, 255, 0}));  // top row is row 3
  EXPECT_TRUE(same_rgb(img.GetPixelColor(0, 0), RGBQUAD{255, 255, 255, 0}));
  EXPECT_TRUE(same_rgb(img.GetPixelColor(3, 3), RGBQUAD{255, 255, 255, 0}));

  HBITMAP back = img.MakeBitmap(s.dc());
  ASSERT_NE(back, nullptr);
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, back);
  EXPECT_EQ(GetPixel(mem, 2, 1), kRed);
  EXPECT_EQ(GetPixel(mem, 2, 2), kWhite);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(back);

  CxImage none;
  EXPECT_FALSE(none.CreateFromHBITMAP(nullptr));
  EXPECT_EQ(none.MakeBitmap(nullptr), nullptr);
}
