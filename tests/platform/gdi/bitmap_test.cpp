// Bitmaps, DIB sections and block transfers.

#include "gdi_test_util.h"

#include <climits>
#include <cstring>
#include <vector>

namespace {

BITMAPINFO dib_info(int w, int h, int bpp) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = WORD(bpp);
  bi.bmiHeader.biCompression = BI_RGB;
  return bi;
}

TEST(GdiBitmaps, CreationFailsCleanlyOnBadSizes) {
  MemDc dc(2, 2);
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(screen, 100000, 100000), nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(screen, -1, 10), nullptr);
  BITMAPINFO bad = dib_info(1 << 20, 1 << 20, 32);
  void* bits = reinterpret_cast<void*>(1);
  EXPECT_EQ(CreateDIBSection(screen, &bad, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
  BITMAPINFO odd = dib_info(4, 4, 13);
  EXPECT_EQ(CreateDIBSection(screen, &odd, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  // A fresh memory DC holds a monochrome bitmap, so bitmaps made compatible with it are too.
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP mono = CreateCompatibleBitmap(mem, 8, 8);
  BITMAP bm{};
  ASSERT_EQ(GetObjectA(mono, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmBitsPixel, 1);
  DeleteObject(mono);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
}

TEST(GdiBitmaps, ABitmapLivesInOneDcAtATime) {
  HDC screen = GetDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 4, 4);
  ReleaseDC(nullptr, screen);
  HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
  HGDIOBJ old_a = SelectObject(a, bmp);
  EXPECT_NE(old_a, nullptr);
  EXPECT_EQ(SelectObject(b, bmp), nullptr);
  // A DC deleted with the bitmap still selected, even in a saved state, lets it go.
  SaveDC(a);
  DeleteDC(a);
  EXPECT_NE(SelectObject(b, bmp), nullptr);
  DeleteDC(b);
  DeleteObject(bmp);
}

TEST(GdiBitmaps, BottomUpDibSectionSharesMemoryWithDrawing) {
  BITMAPINFO bi = dib_info(5, 3, 24);
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_TRUE(bmp && bits);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  SetPixel(dc, 1, 0, RGB(0x11, 0x22, 0x33));  // top row = last row in memory
  const int stride = 16;                      // 5 * 3 rounded up to 4 bytes
  auto* p = static_cast<uint8_t*>(bits) + 2 * stride + 3;
  EXPECT_EQ(p[0], 0x33);
  EXPECT_EQ(p[1], 0x22);
  EXPECT_EQ(p[2], 0x11);
  // Writing memory shows through GetPixel.
  static_cast<uint8_t*>(bits)[0] = 0xFF;  // bottom-left blue
  EXPECT_EQ(GetPixel(dc, 0, 2), RGB(0, 0, 0xFF));
  DIBSECTION ds{};
  ASSERT_EQ(GetObjectA(bmp, sizeof ds, &ds), int(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmWidth, 5);
  EXPECT_EQ(ds.dsBm.bmWidthBytes, stride);
  EXPECT_EQ(ds.dsBm.bmBits, bits);
  EXPECT_EQ(ds.dsBmih.biHeight, 3);
  // GetDIBits to 32-bit top-down.
  BITMAPINFO out = dib_info(5, -3, 32);
  std::vector<uint32_t> px(15);
  EXPECT_EQ(GetDIBits(dc, bmp, 0, 3, px.data(), &out, DIB_RGB_COLORS), 3);
  EXPECT_EQ(px[1] & 0xFFFFFF, 0x112233u);
  EXPECT_EQ(px[10] & 0xFFFFFF, 0x0000FFu);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);
}

TEST(GdiBlits, RasterOpsCombineSourceAndDestination) {
  const COLORREF s = RGB(0xF0, 0x0F, 0x55), d = RGB(0x3C, 0xC3, 0xAA);
  struct Case {
    DWORD rop;
    COLORREF expect;
  } cases[] = {
      {SRCCOPY, s},
      {SRCAND, RGB(0xF0 & 0x3C, 0x0F & 0xC3, 0x55 & 0xAA)},
      {SRCPAINT, RGB(0xF0 | 0x3C, 0x0F | 0xC3, 0x55 | 0xAA)},
      {SRCINVERT, RGB(0xF0 ^ 0x3C, 0x0F ^ 0xC3, 0x55 ^ 0xAA)},
      {NOTSRCCOPY, RGB(0x0F, 0xF0, 0xAA)},
      {DSTINVERT, RGB(0xC3, 0x3C, 0x55)},
      {BLACKNESS, kBlack},
  };
  for (const Case& c : cases) {
    MemDc src(4, 4), dst(4, 4);
    SetPixel(src, 1, 1, s);
    SetPixel(dst, 2, 2, d);
    // ROP2 does not apply to blits.
    SetROP2(dst, R2_NOT);
    BitBlt(dst, 1, 1, 2, 2, src, 0, 0, c.rop);
    EXPECT_EQ(dst.at(2, 2), c.expect) << std::hex << c.rop;
    EXPECT_EQ(dst.at(0, 0), kWhite);
  }
}

TEST(GdiBlits, StretchMirrorAndOverlap) {
  MemDc src(2, 1);
  SetPixel(src, 0, 0, RGB(255, 0, 0));
  SetPixel(src, 1, 0, RGB(0, 0, 255));
  MemDc dst(8, 4);
  StretchBlt(dst, 0, 0, 4, 2, src, 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(dst.at(1, 1), RGB(255, 0, 0));
  EXPECT_EQ(dst.at(2, 0), RGB(0, 0, 255));
  EXPECT_EQ(dst.at(4, 0), kWhite);
  // Negative width mirrors.
  StretchBlt(dst, 7, 3, -2, 1, src, 0, 0, 2, 1, SRCCOPY);
  EXPECT_EQ(dst.at(6, 3), RGB(255, 0, 0));
  EXPECT_EQ(dst.at(5, 3), RGB(0, 0, 255));
  // Scrolling within one bitmap copies from the unchanged source.
  MemDc s(6, 1);
  for (int x = 0; x < 6; ++x) SetPixel(s, x, 0, RGB(BYTE(x * 10), 0, 0));
  BitBlt(s, 1, 0, 5, 1, s, 0, 0, SRCCOPY);
  for (int x = 1; x < 6; ++x) EXPECT_EQ(s.at(x, 0), RGB(BYTE((x - 1) * 10), 0, 0));
}

TEST(GdiBlits, StretchDibitsReadsBottomUpRows) {
  // 2x2 bottom-up 32-bit: memory row 0 is the bottom.
  uint32_t px[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};
  BITMAPINFO bi = dib_info(2, 2, 32);
  MemDc dc(4, 4);
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 2, 2, px, &bi, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(dc.at(0, 1), RGB(255, 0, 0));
  EXPECT_EQ(dc.at(0, 0), RGB(0, 0, 255));
  EXPECT_EQ(dc.at(1, 0), kWhite);
  // An 8-bit DIB with its colour table.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD pal[2];
  } b8{};
  b8.h = dib_info(4, 1, 8).bmiHeader;
  b8.h.biClrUsed = 2;
  b8.pal[1] = RGBQUAD{0, 255, 0, 0};
  uint8_t idx[4] = {0, 1, 1, 0};
  StretchDIBits(dc, 0, 3, 4, 1, 0, 0, 4, 1, idx, reinterpret_cast<BITMAPINFO*>(&b8),
                DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(dc.at(1, 3), RGB(0, 255, 0));
  EXPECT_EQ(dc.at(3, 3), kBlack);
}

TEST(GdiBlits, AlphaBlendConstantAndPerPixel) {
  MemDc dst(4, 1);
  for (int x = 0; x < 4; ++x) SetPixel(dst, x, 0, RGB(0, 0, 200));
  // Premultiplied source: pixel 0 opaque red, pixel 1 half-transparent red, 2 transparent.
  BITMAPINFO bi = dib_info(3, -1, 32);
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* p = static_cast<uint32_t*>(bits);
  p[0] = 0xFFFF0000;
  p[1] = 0x80800000;
  p[2] = 0x00000000;
  HDC src = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(src, bmp);
  BLENDFUNCTION per_pixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  EXPECT_TRUE(AlphaBlend(dst, 0, 0, 3, 1, src, 0, 0, 3, 1, per_pixel));
  EXPECT_EQ(dst.at(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetRValue(dst.at(1, 0)), 0x80);
  EXPECT_NEAR(GetBValue(dst.at(1, 0)), 100, 1);
  EXPECT_EQ(dst.at(2, 0), RGB(0, 0, 200));
  // Constant alpha over an opaque source.
  MemDc d2(1, 1);
  BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
  SetPixel(d2, 0, 0, kBlack);
  EXPECT_TRUE(AlphaBlend(d2, 0, 0, 1, 1, src, 0, 0, 1, 1, half));
  EXPECT_NEAR(GetRValue(d2.at(0, 0)), 128, 1);
  // A source rectangle outside the source fails.
  EXPECT_FALSE(AlphaBlend(d2, 0, 0, 1, 1, src, 2, 0, 2, 1, half));
  // ... also where origin plus extent passes the int range.
  EXPECT_FALSE(AlphaBlend(d2, 0, 0, 1, 1, src, INT_MAX, 0, 1, 1, half));
  EXPECT_FALSE(AlphaBlend(d2, 0, 0, 1, 1, src, 0, INT_MAX, 1, 1, half));
  SelectObject(src, old);
  DeleteDC(src);
  DeleteObject(bmp);
}

TEST(GdiBlits, GradientFillRectangles) {
  MemDc dc(11, 11);
  TRIVERTEX v[2];
  v[0].x = 0;
  v[0].y = 0;
  v[0].Red = 0xFF00;
  v[1].x = 11;
  v[1].y = 11;
  v[1].Blue = 0xFF00;
  GRADIENT_RECT r{0, 1};
  EXPECT_TRUE(GradientFill(dc, v, 2, &r, 1, GRADIENT_FILL_RECT_H));
  EXPECT_EQ(dc.at(0, 5), RGB(255, 0, 0));
  EXPECT_EQ(dc.at(10, 5), RGB(0, 0, 255));
  EXPECT_EQ(dc.at(5, 0), dc.at(5, 10));
  EXPECT_TRUE(GradientFill(dc, v, 2, &r, 1, GRADIENT_FILL_RECT_V));
  EXPECT_EQ(dc.at(5, 0), RGB(255, 0, 0));
  EXPECT_EQ(dc.at(0, 10), RGB(0, 0, 255));
  GRADIENT_RECT bad{0, 5};
  EXPECT_FALSE(GradientFill(dc, v, 2, &bad, 1, GRADIENT_FILL_RECT_H));
  // Full-intensity channels (0xFFFF) stay full instead of wrapping to zero.
  TRIVERTEX white[2];
  white[1].x = white[1].y = 11;
  white[0].Red = white[0].Green = white[0].Blue = 0xFFFF;
  white[1].Red = white[1].Green = white[1].Blue = 0xFFFF;
  EXPECT_TRUE(GradientFill(dc, white, 2, &r, 1, GRADIENT_FILL_RECT_H));
  EXPECT_EQ(dc.at(5, 5), kWhite);
  // Corners at the ends of the coordinate range: no overflow, nothing drawn.
  TRIVERTEX wide[2];
  wide[0].x = wide[0].y = INT_MIN;
  wide[1].x = wide[1].y = INT_MAX;
  EXPECT_TRUE(GradientFill(dc, wide, 2, &r, 1, GRADIENT_FILL_RECT_V));
  EXPECT_EQ(dc.at(5, 5), kWhite);
}

TEST(GdiBlits, GradientFillTriangles) {
  TRIVERTEX v[3];
  v[0].Red = 0xFF00;
  v[1].x = 20;
  v[1].Green = 0xFF00;
  v[2].y = 20;
  v[2].Blue = 0xFF00;
  // Pixel centres inside take the barycentric mix of the vertex colours; outside stays.
  GRADIENT_TRIANGLE t{0, 1, 2};
  MemDc dc(20, 20);
  ASSERT_TRUE(GradientFill(dc, v, 3, &t, 1, GRADIENT_FILL_TRIANGLE));
  EXPECT_EQ(dc.at(0, 0), RGB(242, 6, 6));
  EXPECT_EQ(dc.at(6, 6), RGB(89, 83, 83));
  EXPECT_EQ(dc.at(18, 0), RGB(13, 236, 6));
  EXPECT_EQ(dc.at(15, 15), kWhite);
  EXPECT_EQ(dc.at(19, 19), kWhite);
  // The winding of the vertices does not matter.
  GRADIENT_TRIANGLE flipped{0, 2, 1};
  MemDc dc2(20, 20);
  ASSERT_TRUE(GradientFill(dc2, v, 3, &flipped, 1, GRADIENT_FILL_TRIANGLE));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(dc.at(x, y), dc2.at(x, y)) << x << "," << y;
  // A vertex index past the array fails; a degenerate triangle draws nothing.
  GRADIENT_TRIANGLE bad{0, 1, 3};
  EXPECT_FALSE(GradientFill(dc, v, 3, &bad, 1, GRADIENT_FILL_TRIANGLE));
  MemDc dc3(20, 20);
  GRADIENT_TRIANGLE flat{0, 1, 1};
  EXPECT_TRUE(GradientFill(dc3, v, 3, &flat, 1, GRADIENT_FILL_TRIANGLE));
  EXPECT_EQ(dc3.at(5, 0), kWhite);
}

}  // namespace
