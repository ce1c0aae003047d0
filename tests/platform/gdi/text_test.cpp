// Text through the font engine: alignment, rotation with a CJK face, background cells,
// extents, DrawTextA layout and native glyph outlines.

#include "gdi_test_util.h"
#include "platform/codec.h"

#include <string>
#include <vector>

namespace {

// The A functions under test get their bytes in code page 936, where each of these characters
// takes two bytes. kChinese.size() is therefore 6, a byte count, and a length of 2 means the first
// character alone.
const std::string kHei = zy::utf8_to_cp936("黑体");
const std::string kChinese = zy::utf8_to_cp936("中文字");

// The start values are inverted so that the first ink pixel sets all four sides through min and
// max: a single pixel at (7,9) gives left = right = 7 and top = bottom = 9.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive ink bounds
  // Pixel columns start at 0, so right is still -1 only when no ink was found.
  bool empty() const { return right < 0; }
};

// Every pixel that differs from bg at all counts as ink, softened glyph edges included. The caller
// passes the size of the bitmap, since w and h set the range of the scan.
Box ink(const MemDc& dc, int w, int h, COLORREF bg = kWhite) {
  Box b;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (dc.at(x, y) != bg) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
      }
  return b;
}

// A negative height asks for an em of that many pixels, not a cell height. The angle is in tenths
// of a degree and is passed as both escapement and orientation, so the glyphs turn together with
// their baseline. The caller owns the font and has to select it out of the DC before deleting it.
HFONT hei(int height, int escapement = 0) {
  return CreateFontA(height, 0, escapement, escapement, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, kHei.c_str());
}

TEST(GdiText, AlignmentPlacesTheTextAroundTheReferencePoint) {
  struct Case {
    UINT align;
    const char* what;
  } cases[] = {{TA_LEFT | TA_TOP, "left top"},       {TA_RIGHT | TA_TOP, "right top"},
               {TA_CENTER | TA_TOP, "center top"},   {TA_LEFT | TA_BOTTOM, "left bottom"},
               {TA_LEFT | TA_BASELINE, "baseline"}};
  const int x = 100, y = 40;
  for (const Case& c : cases) {
    // A new bitmap for each case keeps the ink of the previous alignment out of the measured box.
    MemDc dc(200, 80);
    HFONT f = hei(-24);
    HGDIOBJ old = SelectObject(dc, f);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, c.align);
    ASSERT_TRUE(TextOutA(dc, x, y, kChinese.data(), int(kChinese.size())));
    SIZE ext;
    GetTextExtentPoint32A(dc, kChinese.data(), int(kChinese.size()), &ext);
    Box b = ink(dc, 200, 80);
    ASSERT_FALSE(b.empty()) << c.what;
    // The alignment values share bits: TA_CENTER is 6 and TA_RIGHT is 2. Centre is compared in
    // full and first, because a plain test for TA_RIGHT would also accept centred text.
    if ((c.align & TA_CENTER) == TA_CENTER) {
      EXPECT_NEAR((b.left + b.right) / 2.0, x, 3) << c.what;
    } else if (c.align & TA_RIGHT) {
      EXPECT_LE(b.right, x) << c.what;
      EXPECT_GE(b.left, x - ext.cx) << c.what;
    } else {
      EXPECT_GE(b.left, x) << c.what;
      EXPECT_LE(b.right, x + ext.cx) << c.what;
    }
    // The same overlap exists vertically: TA_BASELINE is 24 and contains TA_BOTTOM, which is 8, so
    // baseline has to be ruled out before the bottom test.
    if ((c.align & TA_BASELINE) == TA_BASELINE) {
      EXPECT_LT(b.top, y) << c.what;
      EXPECT_LE(b.bottom, y + 6) << c.what;  // only descenders go below the baseline
    } else if (c.align & TA_BOTTOM) {
      EXPECT_LT(b.bottom, y) << c.what;
    } else {
      EXPECT_GE(b.top, y) << c.what;
    }
    SelectObject(dc, old);
    DeleteObject(f);
  }
}

TEST(GdiText, EscapementRotatesCjkTextCounterClockwise) {
  MemDc dc(120, 120);
  // 900 tenths of a degree is a quarter turn, counter-clockwise.
  HFONT f = hei(-20, 900);
  HGDIOBJ old = SelectObject(dc, f);
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_LEFT | TA_BASELINE);
  TextOutA(dc, 60, 100, kChinese.data(), int(kChinese.size()));
  Box b = ink(dc, 120, 120);
  ASSERT_FALSE(b.empty());
  // Three characters running upward from the reference point, their tops to the left.
  EXPECT_GT(b.bottom - b.top, 2 * (b.right - b.left));
  EXPECT_LE(b.bottom, 100);
  // Three characters of 20 pixels reach 60 pixels up from y = 100; the bound of 62 leaves two
  // pixels of slack.
  EXPECT_GE(b.top, 100 - 62);
  EXPECT_LE(b.right, 60 + 6);
  EXPECT_LT(b.left, 60);
  SelectObject(dc, old);
  DeleteObject(f);
}

TEST(GdiText, OpaqueModeFillsTheCellAndTextIgnoresRop2) {
  MemDc dc(100, 40);
  HFONT f = hei(-20);
  HGDIOBJ old = SelectObject(dc, f);
  SetBkColor(dc, RGB(255, 0, 0));
  SetTextColor(dc, RGB(0, 0, 255));
  // R2_NOP makes pen and brush drawing leave the destination as it is. If text or its background
  // obeyed it, the bitmap would stay white and both counts below would be 0.
  SetROP2(dc, R2_NOP);
  TextOutA(dc, 10, 10, "AB", 2);
  SIZE ext;
  GetTextExtentPoint32A(dc, "AB", 2, &ext);
  int red = 0, blue = 0;
  for (int y = 10; y < 10 + ext.cy; ++y)
    for (int x = 10; x < 10 + ext.cx; ++x) {
      // Only exact colours are counted, so a blended edge pixel adds to neither sum.
      red += dc.at(x, y) == RGB(255, 0, 0);
      blue += dc.at(x, y) == RGB(0, 0, 255);
    }
  EXPECT_GT(red, ext.cx * ext.cy / 2);
  EXPECT_GT(blue, 10);
  // Two pixels past the measured width the bitmap must still be white, which ties the filled cell
  // to the reported extent.
  EXPECT_EQ(dc.at(10 + ext.cx + 2, 15), kWhite);
  SelectObject(dc, old);
  DeleteObject(f);
}

TEST(GdiText, ExtentsMetricsAndDrawTextLayout) {
  MemDc dc(200, 100);
  HFONT f = hei(-20);
  HGDIOBJ old = SelectObject(dc, f);
  SIZE one, three;
  ASSERT_TRUE(GetTextExtentPoint32A(dc, kChinese.data(), 2, &one));
  ASSERT_TRUE(GetTextExtentPoint32A(dc, kChinese.data(), int(kChinese.size()), &three));
  EXPECT_NEAR(one.cx, 20, 1);  // a CJK character is one em wide
  EXPECT_NEAR(three.cx, 3 * one.cx, 1);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(dc, &tm));
  EXPECT_EQ(tm.tmHeight, three.cy);
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);

  // The rectangle starts empty at (10,10), so any width or height found afterwards was written by
  // DT_CALCRECT.
  RECT calc{10, 10, 10, 10};
  int h = DrawTextA(dc, kChinese.c_str(), -1, &calc, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(h, tm.tmHeight);
  EXPECT_EQ(calc.right - calc.left, three.cx);
  EXPECT_EQ(calc.bottom - calc.top, tm.tmHeight);
  EXPECT_EQ(ink(dc, 200, 100).right, -1);  // measuring draws nothing

  SetBkMode(dc, TRANSPARENT);
  RECT box{0, 0, 200, 100};
  DrawTextA(dc, kChinese.c_str(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  Box b = ink(dc, 200, 100);
  EXPECT_NEAR((b.left + b.right) / 2.0, 100, 3);
  EXPECT_NEAR((b.top + b.bottom) / 2.0, 50, 4);
  SelectObject(dc, old);
  DeleteObject(f);
}

TEST(GdiText, GlyphOutlineTakesDoubleByteCodes) {
  MemDc dc(4, 4);
  HFONT f = hei(-32);
  HGDIOBJ old = SelectObject(dc, f);
  // The matrix entries are fixed-point numbers with value as the whole part; 1 on the diagonal and
  // 0 elsewhere leaves the outline unscaled.
  MAT2 identity{};
  identity.eM11.value = 1;
  identity.eM22.value = 1;
  // The lead byte goes in the high half, giving 0xD6D0 for the first character. Without the
  // uint8_t casts a signed char would be sign-extended and spoil the code.
  const auto code = UINT((uint8_t(kChinese[0]) << 8) | uint8_t(kChinese[1]));
  GLYPHMETRICS gm{};
  // With no buffer the call only reports how many bytes the outline needs; the second call then
  // fills a buffer of that size.
  DWORD size = GetGlyphOutlineA(dc, code, GGO_NATIVE, &gm, 0, nullptr, &identity);
  // GDI_ERROR is the largest DWORD, so it must be excluded before size is used to allocate the
  // vector.
  ASSERT_NE(size, GDI_ERROR);
  ASSERT_GT(size, sizeof(TTPOLYGONHEADER));
  std::vector<uint8_t> buf(size);
  EXPECT_EQ(GetGlyphOutlineA(dc, code, GGO_NATIVE, &gm, size, buf.data(), &identity), size);
  TTPOLYGONHEADER hdr;
  std::memcpy(&hdr, buf.data(), sizeof hdr);
  EXPECT_EQ(hdr.dwType, TT_POLYGON_TYPE);
  // cb is the length of the first contour with its header, so it can equal the total but not
  // exceed it.
  EXPECT_LE(hdr.cb, size);
  EXPECT_NEAR(gm.gmCellIncX, 32, 1);
  EXPECT_GT(gm.gmBlackBoxX, 10u);
  // A buffer of 4 bytes is too short for the outline, and the next call lacks a matrix; both must
  // fail.
  EXPECT_EQ(GetGlyphOutlineA(dc, code, GGO_NATIVE, &gm, 4, buf.data(), &identity), GDI_ERROR);
  EXPECT_EQ(GetGlyphOutlineA(dc, code, GGO_NATIVE, &gm, 0, nullptr, nullptr), GDI_ERROR);
  SelectObject(dc, old);
  DeleteObject(f);
}

TEST(GdiText, RecordingLogsTextAsUtf8) {
  HDC dc = zy_create_recording_dc(100, 100);
  TextOutA(dc, 5, 6, kChinese.data(), int(kChinese.size()));
  RECT r{0, 0, 50, 20};
  // The log is expected to hold the raw string, with both ampersands, and the flags as a number:
  // DT_CENTER is 1.
  DrawTextA(dc, "a&&b", -1, &r, DT_CENTER);
  auto log = zy_recording_log(dc);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "TextOutA(5,6,\"中文字\")");
  EXPECT_EQ(log[1], "DrawTextA(\"a&&b\",0,0,50,20,1)");
  DeleteDC(dc);
}

}  // namespace
