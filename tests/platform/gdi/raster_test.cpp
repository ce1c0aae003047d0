// Pixel-exact checks of the raster backend: lines, shapes, mixes, pens, brushes, clipping,
// paths and DC state. Expected pixels are worked out by hand from GDI's rules.

#include "gdi_test_util.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Owns one HPEN from construction to destruction, so a test that stops at a failed ASSERT still
// frees it. Don't copy it, as both copies would delete the same handle. Declared after a MemDc, it
// is destroyed before that DC.
struct Pen {
  HPEN h;
  Pen(int style, int width, COLORREF c) : h(CreatePen(style, width, c)) {}
  ~Pen() { DeleteObject(h); }
};

// Each case lists pixels that must be lit, the start point among them, and pixels that must stay
// white, the end point among them. The cases run right, left, down and along both diagonals, since
// the end to leave out depends on the direction.
TEST(GdiLines, LastPixelIsLeftOut) {
  struct Case {
    int x0, y0, x1, y1;
    std::vector<POINT> on, off;
  } cases[] = {
      {2, 5, 10, 5, {{2, 5}, {9, 5}}, {{10, 5}, {1, 5}}},
      {10, 5, 2, 5, {{10, 5}, {3, 5}}, {{2, 5}}},
      {4, 1, 4, 8, {{4, 1}, {4, 7}}, {{4, 8}}},
      {1, 1, 6, 6, {{1, 1}, {3, 3}, {5, 5}}, {{6, 6}, {2, 1}}},
      {6, 1, 1, 6, {{6, 1}, {2, 5}}, {{1, 6}}},
  };
  for (const Case& c : cases) {
    MemDc dc(16, 16);
    MoveToEx(dc, c.x0, c.y0, nullptr);
    LineTo(dc, c.x1, c.y1);
    for (POINT p : c.on) EXPECT_EQ(dc.at(p.x, p.y), kBlack) << c.x0 << "," << c.y0 << " " << p.x << "," << p.y;
    for (POINT p : c.off) EXPECT_EQ(dc.at(p.x, p.y), kWhite) << c.x0 << "," << c.y0 << " " << p.x << "," << p.y;
    // The position moves to the end point even though that pixel was not drawn. A following LineTo
    // starts there and lights it, so joined lines have neither a gap nor a doubled pixel.
    POINT pos;
    GetCurrentPositionEx(dc, &pos);
    EXPECT_EQ(pos.x, c.x1);
  }
}

TEST(GdiLines, PolylineDrawsEachVertexOnceAndKeepsXorReversible) {
  MemDc dc(16, 16);
  SetROP2(dc, R2_XORPEN);
  Pen pen(PS_SOLID, 0, RGB(255, 255, 255));
  SelectObject(dc, pen.h);
  POINT pts[] = {{1, 1}, {8, 1}, {8, 8}, {1, 8}};
  Polyline(dc, pts, 4);
  // XOR of white over white is black; a vertex drawn twice would be white again.
  EXPECT_EQ(dc.at(8, 1), kBlack);
  EXPECT_EQ(dc.at(8, 8), kBlack);
  EXPECT_EQ(dc.at(1, 8), kWhite);  // the polyline's last pixel
  EXPECT_EQ(dc.at(4, 1), kBlack);
  // The second pass turns black back into white, 0x00 ^ 0xFF = 0xFF. A pixel that one pass touched
  // and the other missed, or that one pass touched twice, would stay black.
  Polyline(dc, pts, 4);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(dc.at(x, y), kWhite) << x << "," << y;
}

// Each mode is checked once through a line and once through a polygon fill. Pen and brush share
// one colour, so a single expected value serves both. For R2_XORPEN the red byte is 0x12 ^ 0x0F =
// 0x1D.
TEST(GdiLines, Rop2ModesMixPenAndDestination) {
  const COLORREF dst = RGB(0x12, 0x34, 0x56), pen = RGB(0x0F, 0xF0, 0x33);
  struct Case {
    int rop;
    COLORREF expect;
  } cases[] = {
      {R2_COPYPEN, pen},
      {R2_XORPEN, RGB(0x12 ^ 0x0F, 0x34 ^ 0xF0, 0x56 ^ 0x33)},
      {R2_NOTXORPEN, RGB(~(0x12 ^ 0x0F) & 0xFF, ~(0x34 ^ 0xF0) & 0xFF, ~(0x56 ^ 0x33) & 0xFF)},
      {R2_NOT, RGB(0xED, 0xCB, 0xA9)},
      {R2_MASKPEN, RGB(0x12 & 0x0F, 0x34 & 0xF0, 0x56 & 0x33)},
      {R2_MERGEPEN, RGB(0x12 | 0x0F, 0x34 | 0xF0, 0x56 | 0x33)},
      {R2_NOP, dst},
      {R2_BLACK, kBlack},
      {R2_WHITE, kWhite},
  };
  for (const Case& c : cases) {
    MemDc dc(4, 4);
    // Two pixels get the destination colour: the line from (1, 1) to (1, 2) lights just the first,
    // because the end is left out. That leaves (1, 2) untouched for the brush check below.
    SetPixel(dc, 1, 1, dst);
    SetPixel(dc, 1, 2, dst);
    Pen p(PS_SOLID, 0, pen);
    SelectObject(dc, p.h);
    SetROP2(dc, c.rop);
    MoveToEx(dc, 1, 1, nullptr);
    LineTo(dc, 1, 2);
    EXPECT_EQ(dc.at(1, 1), c.expect) << "rop2 " << c.rop;
    // Brush fills honour the mix too.
    HBRUSH b = CreateSolidBrush(pen);
    SelectObject(dc, b);
    // With no outline, what reaches (1, 2) comes from the brush alone.
    SelectObject(dc, GetStockObject(NULL_PEN));
    POINT tri[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    Polygon(dc, tri, 4);
    EXPECT_EQ(dc.at(1, 2), c.expect) << "fill rop2 " << c.rop;
    // The brush is taken out of the DC before it is deleted.
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(b);
  }
}

TEST(GdiLines, XorLineDrawnTwiceRestoresAnyBackground) {
  MemDc dc(40, 30);
  // The background differs from pixel to pixel so that a shifted or partial restore shows. The
  // blue value x * y reaches 39 * 29 = 1131 and wraps in the BYTE cast, which does no harm here.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) SetPixel(dc, x, y, RGB(BYTE(x * 6), BYTE(y * 8), BYTE(x * y)));
  std::vector<COLORREF> before;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) before.push_back(dc.at(x, y));
  SetROP2(dc, R2_XORPEN);
  // A five pixel wide stroke covers an area rather than a run of single steps. It reverses under
  // XOR just when each covered pixel is mixed once per stroke.
  Pen wide(PS_SOLID, 5, RGB(0x80, 0xFF, 0x01));
  // Both lines are drawn in both passes and cross each other. XOR gives the same result in any
  // order, so the crossing is restored as well.
  for (int pass = 0; pass < 2; ++pass) {
    SelectObject(dc, GetStockObject(WHITE_PEN));
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 39, 23);
    SelectObject(dc, wide.h);
    MoveToEx(dc, 3, 25, nullptr);
    LineTo(dc, 35, 4);
  }
  SelectObject(dc, GetStockObject(BLACK_PEN));
  // Walks the saved colours in the same row by row order in which they were pushed.
  size_t i = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(dc.at(x, y), before[i++]) << x << "," << y;
}

TEST(GdiPens, CosmeticStylesAndOpaqueGaps) {
  MemDc dc(40, 4);
  // Width 0 makes a cosmetic pen, whose dots are counted in device pixels.
  Pen dot(PS_DOT, 0, kBlack);
  SelectObject(dc, dot.h);
  SetBkMode(dc, TRANSPARENT);
  MoveToEx(dc, 0, 1, nullptr);
  LineTo(dc, 30, 1);
  // Dots are three pixels on, three off.
  std::string row;
  // Twelve pixels hold two full periods of six, starting with a dot at the line's first pixel.
  for (int x = 0; x < 12; ++x) row += dc.at(x, 1) == kBlack ? '#' : '.';
  EXPECT_EQ(row, "###...###...");
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(255, 0, 0));
  MoveToEx(dc, 0, 2, nullptr);
  LineTo(dc, 30, 2);
  // On the opaque line x 1 lies in the first dot (0 to 2) and x 4 in the first gap (3 to 5), which
  // now takes the background colour.
  EXPECT_EQ(dc.at(1, 2), kBlack);
  EXPECT_EQ(dc.at(4, 2), RGB(255, 0, 0));
  SelectObject(dc, GetStockObject(BLACK_PEN));
}

TEST(GdiPens, CosmeticVersusGeometricWidthAndCaps) {
  // Draws a line from (10, 20) to (30, 20) and measures it twice: the black pixels in column 20,
  // far from both ends so that caps don't count, give the thickness, and the last black pixel in
  // row 20 gives the right end.
  auto thickness = [](HPEN pen, int* right_end) {
    MemDc dc(40, 40);
    SelectObject(dc, pen);
    MoveToEx(dc, 10, 20, nullptr);
    LineTo(dc, 30, 20);
    int n = 0;
    for (int y = 0; y < 40; ++y) n += dc.at(20, y) == kBlack;
    *right_end = 0;
    for (int x = 0; x < 40; ++x)
      if (dc.at(x, 20) == kBlack) *right_end = x;
    SelectObject(dc, GetStockObject(BLACK_PEN));
    return n;
  };
  int end = 0;
  Pen cosmetic(PS_SOLID, 0, kBlack);
  EXPECT_EQ(thickness(cosmetic.h, &end), 1);
  EXPECT_EQ(end, 29);
  LOGBRUSH lb{BS_SOLID, kBlack, 0};
  HPEN flat = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_MITER, 7, &lb, 0, nullptr);
  HPEN square = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_SQUARE, 7, &lb, 0, nullptr);
  ASSERT_TRUE(flat && square);
  EXPECT_EQ(thickness(flat, &end), 7);
  EXPECT_EQ(end, 29);  // flat: stops at the end point
  EXPECT_EQ(thickness(square, &end), 7);
  // Half of width 7 is 3.5, so the cap reaches to about x 33.5. The bound of 32 leaves room for
  // rounding at the edge.
  EXPECT_GE(end, 32);  // square: half the width beyond it
  DeleteObject(flat);
  DeleteObject(square);
  // A cosmetic extended pen must be one pixel wide.
  EXPECT_EQ(ExtCreatePen(PS_COSMETIC, 3, &lb, 0, nullptr), nullptr);
}

// The right and bottom sides of a box are outside it. FillRect on {2, 2, 6, 5} covers x 2 to 5 and
// y 2 to 4, and Rectangle from 2 to 8 puts its far border on pixel 7.
TEST(GdiShapes, FillRectAndRectangleExcludeRightAndBottom) {
  MemDc dc(12, 12);
  RECT r{2, 2, 6, 5};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &r, red);
  EXPECT_EQ(dc.at(2, 2), RGB(255, 0, 0));
  EXPECT_EQ(dc.at(5, 4), RGB(255, 0, 0));
  EXPECT_EQ(dc.at(6, 4), kWhite);
  EXPECT_EQ(dc.at(5, 5), kWhite);

  MemDc dc2(12, 12);
  SelectObject(dc2, red);
  Rectangle(dc2, 2, 2, 8, 8);
  EXPECT_EQ(dc2.at(2, 2), kBlack);
  EXPECT_EQ(dc2.at(7, 7), kBlack);
  EXPECT_EQ(dc2.at(8, 7), kWhite);
  EXPECT_EQ(dc2.at(4, 4), RGB(255, 0, 0));
  // Without a pen the fill stops one short of right/bottom.
  MemDc dc3(12, 12);
  SelectObject(dc3, red);
  SelectObject(dc3, GetStockObject(NULL_PEN));
  Rectangle(dc3, 2, 2, 8, 8);
  EXPECT_EQ(dc3.at(2, 2), RGB(255, 0, 0));
  EXPECT_EQ(dc3.at(6, 6), RGB(255, 0, 0));
  EXPECT_EQ(dc3.at(7, 6), kWhite);
  // Both DCs let go of the red brush before it is deleted. The first DC never selected it, since
  // FillRect takes the brush as an argument.
  SelectObject(dc2, GetStockObject(WHITE_BRUSH));
  SelectObject(dc3, GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
}

TEST(GdiShapes, PolygonFillModes) {
  // Two nested squares wound the same way: alternate leaves the inner one empty.
  POINT pts[] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {5, 5}, {15, 5}, {15, 15}, {5, 15}};
  // Splits the eight points into two closed squares of four points each.
  INT counts[] = {4, 4};
  for (int mode : {ALTERNATE, WINDING}) {
    MemDc dc(24, 24);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SelectObject(dc, GetStockObject(NULL_PEN));
    SetPolyFillMode(dc, mode);
    PolyPolygon(dc, pts, counts, 2);
    EXPECT_EQ(dc.at(2, 2), kBlack);
    // A ray from the centre (10, 10) crosses two edges, an even number, so ALTERNATE leaves it
    // empty. Both edges run the same way, so the winding number is 2, not zero, and WINDING fills
    // it.
    EXPECT_EQ(dc.at(10, 10), mode == WINDING ? kBlack : kWhite) << mode;
    EXPECT_EQ(dc.at(20, 10), kWhite);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
  }
}

TEST(GdiShapes, EllipseAndArc) {
  MemDc dc(40, 40);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  // The box ends before 21, so the ellipse spans pixels 0 to 20 about the centre (10, 10) with
  // radius 10. Pixel (1, 1) is about 12.7 away and stays white.
  Ellipse(dc, 0, 0, 21, 21);
  EXPECT_EQ(dc.at(10, 10), kBlack);
  EXPECT_EQ(dc.at(0, 10), kBlack);
  EXPECT_EQ(dc.at(1, 1), kWhite);
  EXPECT_EQ(dc.at(21, 10), kWhite);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));

  MemDc arc(40, 40);
  // Upper half, counter-clockwise from the right to the left.
  Arc(arc, 0, 0, 21, 21, 20, 10, 0, 10);
  // With y growing downwards the upper half passes through (10, 0). The bottom point (10, 20)
  // would be lit if the arc ran the other way round.
  EXPECT_EQ(arc.at(10, 0), kBlack);
  EXPECT_EQ(arc.at(10, 20), kWhite);
  EXPECT_EQ(arc.at(20, 10), kBlack);
}

TEST(GdiBrushes, HatchHonoursBackgroundModeAndPatternTiles) {
  MemDc dc(16, 16);
  // A blue ground tells gaps that were left alone from gaps painted with a background colour.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) SetPixel(dc, x, y, RGB(0, 0, 255));
  HBRUSH hatch = CreateHatchBrush(HS_HORIZONTAL, RGB(255, 0, 0));
  SelectObject(dc, hatch);
  SelectObject(dc, GetStockObject(NULL_PEN));
  SetBkMode(dc, TRANSPARENT);
  // Without a pen the fill stops one short, so 17 and 9 cover x 0 to 15 and y 0 to 7, exactly one
  // hatch period of rows.
  Rectangle(dc, 0, 0, 17, 9);
  int red = 0, blue = 0;
  for (int y = 0; y < 8; ++y) (dc.at(3, y) == RGB(255, 0, 0) ? red : blue) += 1;
  EXPECT_EQ(red, 1);  // one hatch line per 8 rows, the gaps keep what was there
  EXPECT_EQ(blue, 7);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(0, 255, 0));
  // Covers rows 8 to 15, the next period, so the transparent result above stays untouched.
  Rectangle(dc, 0, 8, 17, 17);
  red = 0;
  int green = 0;
  for (int y = 8; y < 16; ++y) (dc.at(3, y) == RGB(255, 0, 0) ? red : green) += 1;
  EXPECT_EQ(red, 1);
  EXPECT_EQ(green, 7);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(hatch);

  // A 2x2 checker tiles the area from the brush origin.
  MemDc tile(2, 2);
  SetPixel(tile, 0, 0, kBlack);
  SetPixel(tile, 1, 1, kBlack);
  // The bitmap leaves its DC while the brush is made from it, and goes back in afterwards, so that
  // the MemDc ends with the same pair of handles it started with.
  SelectObject(tile, tile.old);
  HBRUSH pat = CreatePatternBrush(tile.bmp);
  tile.old = SelectObject(tile, tile.bmp);
  ASSERT_NE(pat, nullptr);
  MemDc out(8, 8);
  RECT r{0, 0, 8, 8};
  FillRect(out, &r, pat);
  // Coordinates are taken modulo 2: (4, 4) falls on tile pixel (0, 0) and (5, 5) on (1, 1), both
  // black, while (5, 4) falls on the white (1, 0).
  EXPECT_EQ(out.at(4, 4), kBlack);
  EXPECT_EQ(out.at(5, 4), kWhite);
  EXPECT_EQ(out.at(5, 5), kBlack);
  DeleteObject(pat);
}

TEST(GdiClip, RegionsClipDrawingAndNullRemovesClip) {
  MemDc dc(20, 20);
  HRGN rgn = CreateRectRgn(5, 5, 10, 10);
  EXPECT_EQ(SelectClipRgn(dc, rgn), SIMPLEREGION);
  DeleteObject(rgn);  // the DC keeps its own copy
  MoveToEx(dc, 0, 7, nullptr);
  LineTo(dc, 20, 7);
  RECT all{0, 0, 20, 20};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &all, red);
  // GetPixel answers only inside the clip region, as GDI.
  EXPECT_EQ(dc.at(4, 7), CLR_INVALID);
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 10);
  // The clip has to go before the pixels around it can be read. They must still be white although
  // both the line and the fill ran over them.
  SelectClipRgn(dc, nullptr);
  EXPECT_EQ(dc.at(5, 5), RGB(255, 0, 0));
  EXPECT_EQ(dc.at(9, 9), RGB(255, 0, 0));
  EXPECT_EQ(dc.at(10, 9), kWhite);
  EXPECT_EQ(dc.at(4, 7), kWhite);
  // Row 15 lies outside the old clip, so a lit pixel there shows that drawing, not just reading,
  // is free again.
  MoveToEx(dc, 0, 15, nullptr);
  LineTo(dc, 20, 15);
  EXPECT_EQ(dc.at(1, 15), kBlack);
  DeleteObject(red);
}

TEST(GdiClip, PolygonRegionsCombineAndFillRules) {
  POINT pts[] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {5, 5}, {15, 5}, {15, 15}, {5, 15}};
  INT counts[] = {4, 4};
  HRGN alt = CreatePolyPolygonRgn(pts, counts, 2, ALTERNATE);
  HRGN wind = CreatePolyPolygonRgn(pts, counts, 2, WINDING);
  EXPECT_TRUE(PtInRegion(alt, 2, 2));
  EXPECT_FALSE(PtInRegion(alt, 10, 10));
  EXPECT_TRUE(PtInRegion(wind, 10, 10));
  EXPECT_FALSE(PtInRegion(wind, 20, 10));  // right edge excluded
  HRGN diff = CreateRectRgn(0, 0, 0, 0);
  // The two regions differ in the inner square alone, which WINDING includes and ALTERNATE leaves
  // out. The difference is therefore one rectangle from 5 to 15.
  EXPECT_EQ(CombineRgn(diff, wind, alt, RGN_DIFF), SIMPLEREGION);
  RECT box;
  GetRgnBox(diff, &box);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.right, 15);
  // RGN_AND needs two sources, so a null second one must report ERROR.
  EXPECT_EQ(CombineRgn(diff, wind, nullptr, RGN_AND), ERROR);
  for (HRGN r : {alt, wind, diff}) DeleteObject(r);
  // Clip to a triangle and fill everything.
  MemDc dc(20, 20);
  // The slanted side runs along x + y = 19. Pixel (2, 2) sums to 4 and is inside; (15, 15) sums to
  // 30 and is outside.
  POINT tri[] = {{0, 0}, {19, 0}, {0, 19}};
  HRGN t = CreatePolygonRgn(tri, 3, ALTERNATE);
  SelectClipRgn(dc, t);
  DeleteObject(t);
  RECT all{0, 0, 20, 20};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  SelectClipRgn(dc, nullptr);
  EXPECT_EQ(dc.at(2, 2), kBlack);
  EXPECT_EQ(dc.at(15, 15), kWhite);
}

TEST(GdiPaths, FiguresStrokeAndFill) {
  MemDc dc(20, 20);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  SelectObject(dc, red);
  EXPECT_FALSE(StrokeAndFillPath(dc));  // no finished path
  BeginPath(dc);
  POINT pts[] = {{2, 2}, {16, 2}, {16, 16}, {2, 16}};
  Polyline(dc, pts, 4);  // an open figure, closed by the fill
  EndPath(dc);
  EXPECT_TRUE(StrokeAndFillPath(dc));
  EXPECT_EQ(dc.at(8, 8), RGB(255, 0, 0));
  EXPECT_EQ(dc.at(16, 8), kBlack);
  EXPECT_EQ(dc.at(2, 8), RGB(255, 0, 0));  // the open figure's closing side is not stroked
  EXPECT_FALSE(FillPath(dc));      // the path was used up
  // Drawing inside the bracket only records.
  BeginPath(dc);
  MoveToEx(dc, 0, 19, nullptr);
  LineTo(dc, 19, 19);
  CloseFigure(dc);
  // Read before AbortPath, to show that the bracket itself kept the line off the surface.
  EXPECT_EQ(dc.at(5, 19), kWhite);
  AbortPath(dc);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
}

TEST(GdiState, SelectObjectSaveRestoreAndDeletedHandles) {
  MemDc dc(10, 10);
  HPEN red = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
  HGDIOBJ prev = SelectObject(dc, red);
  EXPECT_EQ(prev, GetStockObject(BLACK_PEN));
  EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), red);
  SelectObject(dc, red);
  // SaveDC returns the depth of the stack, here 1. The red pen, R2_COPYPEN and OPAQUE are the
  // state this level holds.
  int level = SaveDC(dc);
  EXPECT_EQ(level, 1);
  SetROP2(dc, R2_XORPEN);
  SelectObject(dc, GetStockObject(WHITE_PEN));
  SaveDC(dc);
  SetBkMode(dc, TRANSPARENT);
  // A negative argument counts back from the present state: -2 passes over the inner save and
  // returns to the outer one, dropping both levels. A positive one names a level, which is why
  // level 1 is gone below.
  EXPECT_TRUE(RestoreDC(dc, -2));
  EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), red);
  EXPECT_FALSE(RestoreDC(dc, 1));  // nothing saved any more
  // Deleting a selected pen invalidates the handle but the DC still draws with it.
  EXPECT_TRUE(DeleteObject(red));
  EXPECT_EQ(GetObjectType(red), 0u);
  // The failed selection must leave the DC's pen as it was, so the line below is still red.
  EXPECT_EQ(SelectObject(dc, red), nullptr);
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, 5, 0);
  EXPECT_EQ(dc.at(1, 0), RGB(255, 0, 0));
  SelectObject(dc, GetStockObject(BLACK_PEN));
  // Bad handles fail cleanly.
  EXPECT_EQ(LineTo(reinterpret_cast<HDC>(&level), 1, 1), FALSE);
  EXPECT_EQ(GetPixel(nullptr, 0, 0), CLR_INVALID);
  EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(&level)));
}

TEST(GdiState, MappingModesMoveDrawing) {
  MemDc dc(40, 40);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 10, 10, nullptr);
  SetViewportExtEx(dc, 20, -20, nullptr);
  SetViewportOrgEx(dc, 0, 30, nullptr);
  // Logical (5, 5) maps to x = 5 * 20 / 10 = 10 and y = 30 - 5 * 20 / 10 = 20. The negative extent
  // makes y grow upwards.
  SetPixel(dc, 5, 5, kBlack);
  EXPECT_EQ(dc.at(5, 5), kBlack);
  POINT p{5, 5};
  LPtoDP(dc, &p, 1);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 20);
  DPtoLP(dc, &p, 1);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 5);
  // MM_TEXT resets the scale but not the viewport origin, so the origin is set back too. Only then
  // does (10, 20) name the device pixel.
  SetMapMode(dc, MM_TEXT);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  EXPECT_EQ(dc.at(10, 20), kBlack);
}

TEST(GdiState, MappedBoxesBeyondPixelRangeSaturate) {
  // A viewport scale that carries the far corner past 32 bits: the box still covers the
  // whole surface instead of wrapping round to an empty or misplaced one.
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  // One logical unit becomes 1000000 pixels, so the far corner at 3000 lands on 3000000000, beyond
  // the 32-bit limit of 2147483647.
  auto zoom = [](HDC dc) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1, 1, nullptr);
    SetViewportExtEx(dc, 1000000, 1000000, nullptr);
  };
  const RECT r{0, 0, 3000, 3000};
  MemDc a(4, 4);
  zoom(a);
  EXPECT_EQ(FillRect(a, &r, red), 1);
  // Back to one unit per pixel before reading; under the zoom (3, 3) would name a point far off
  // the surface.
  SetMapMode(a, MM_TEXT);
  EXPECT_EQ(a.at(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(a.at(3, 3), RGB(255, 0, 0));

  MemDc b(4, 4);
  // The same box through PatBlt, which takes the selected brush and a width and height instead of
  // a rectangle.
  zoom(b);
  SelectObject(b, red);
  EXPECT_TRUE(PatBlt(b, 0, 0, 3000, 3000, PATCOPY));
  SetMapMode(b, MM_TEXT);
  EXPECT_EQ(b.at(3, 3), RGB(255, 0, 0));
  SelectObject(b, GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
}

TEST(GdiState, DeviceCapsAndSaturation) {
  MemDc dc(4, 4);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
  EXPECT_GT(GetDeviceCaps(dc, HORZSIZE), 0);
  HDC rec = zy_create_recording_dc(800, 600);
  EXPECT_EQ(GetDeviceCaps(rec, HORZRES), 800);
  EXPECT_EQ(GetDeviceCaps(rec, VERTRES), 600);
  DeleteDC(rec);
  struct {
    double in;
    bool big;
  } cases[] = {{1e300, true}, {-1e300, true}, {std::numeric_limits<double>::infinity(), true}};
  for (auto c : cases) {
    // Values too large for a LONG, infinities included, must come out large instead of wrapping to
    // something small. NaN becomes 0, and ordinary values are cut towards zero, so -3.7 gives -3.
    LONG v = zy_saturate_pixel(c.in);
    EXPECT_EQ(std::abs(int64_t(v)) > 100000000, c.big);
    EXPECT_NO_FATAL_FAILURE((void)(int64_t(v) + v + v));
  }
  EXPECT_EQ(zy_saturate_pixel(std::nan("")), 0);
  EXPECT_EQ(zy_saturate_pixel(-3.7), -3);
  // A line to a saturated far point is clipped, not stepped through.
  LONG far = zy_saturate_pixel(1e300);
  MoveToEx(dc, 0, 1, nullptr);
  LineTo(dc, far, 1);
  EXPECT_EQ(dc.at(3, 1), kBlack);
}

}  // namespace

// Segments against the stepping rule evaluated pixel by pixel: step i of a segment lights
// (major0 + i*dir, minor0 + floor((2*i*dminor + steps) / (2*steps))) for i < steps, inside
// the bitmap and the clip. Endpoints near, across and far beyond the edges, solid and dashed
// pens with opaque gaps, no clip, a rectangle and a region of two rectangles.
TEST(GdiLines, ClippedSegmentsFollowTheSteppingRule) {
  constexpr int W = 40, H = 30;
  constexpr COLORREF kPen = RGB(0, 0, 255), kGap = RGB(255, 0, 0);
  // C++ division cuts towards zero, while the rule needs the floor: -3 / 2 gives -1 with a
  // remainder, the signs differ, so the result is lowered to -2. The 128 bits leave room for a
  // doubled product of two coordinate differences.
  auto floor_div = [](__int128 a, __int128 d) {
    __int128 q = a / d;
    if ((a % d != 0) && ((a < 0) != (d < 0))) --q;
    return q;
  };
  // A fixed seed repeats the same segments on each run, so a reported failure can be reproduced.
  // The state runs on across clips and styles.
  uint32_t state = 12345;
  // Returns a value from lo to hi, both included. The low 8 bits are dropped because they repeat
  // soonest in this kind of generator. The size of the range must fit in 32 bits.
  auto next = [&](int64_t lo, int64_t hi) {
    state = state * 1103515245u + 12345u;
    return lo + int64_t((state >> 8) % uint32_t(hi - lo + 1));
  };
  // An empty list means no clip. The rectangles leave out their right and bottom sides, as the
  // check further down does.
  struct Clip {
    const char* what;
    std::vector<RECT> rects;
  } clips[] = {{"none", {}}, {"rect", {{5, 3, 33, 26}}}, {"two rects", {{0, 0, 12, 30}, {20, 10, 40, 20}}}};
  for (const Clip& clip : clips) {
    for (int style : {PS_SOLID, PS_DASH}) {
      for (int n = 0; n < 150; ++n) {
        // The bounds must stay within int, which MoveToEx and LineTo take: the largest, W + span,
        // is 2000000040.
        const int64_t span = n < 100 ? 60 : (n < 130 ? 100000 : 2000000000);
        // Separate initialisers fix the order in which the generator is called. As arguments of
        // one call the order would be up to the compiler.
        int64_t x0 = next(-span, W + span), y0 = next(-span, H + span);
        int64_t x1 = next(-span, W + span), y1 = next(-span, H + span);
        MemDc dc(W, H);
        HRGN rgn = region_of(clip.rects);
        if (rgn) SelectClipRgn(dc, rgn);
        Pen pen(style, 0, kPen);
        SelectObject(dc, pen.h);
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, kGap);
        MoveToEx(dc, int(x0), int(y0), nullptr);
        LineTo(dc, int(x1), int(y1));
        SelectClipRgn(dc, nullptr);  // pixels outside a clip read as invalid

        COLORREF want[H][W];
        for (auto& row : want)
          for (COLORREF& c : row) c = kWhite;
        const int64_t dx = x1 - x0, dy = y1 - y0;
        const int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
        const bool x_major = std::llabs(dx) >= std::llabs(dy);
        const int64_t major0 = x_major ? x0 : y0, minor0 = x_major ? y0 : x0;
        // For a segment of length zero dir comes out as -1, but it is not used, since steps is
        // then 0 and the loop below doesn't run.
        const int64_t dir = (x_major ? dx : dy) > 0 ? 1 : -1, dminor = x_major ? dy : dx;
        // Goes through the bitmap's columns or rows instead of the segment's steps, so even a very
        // long segment costs at most 40 rounds. The test on steps also keeps the division from
        // having a zero divisor.
        for (int64_t m = 0; steps > 0 && m < (x_major ? W : H); ++m) {
          // Turns a pixel back into its step number: with major0 = 30 and dir = -1, m = 28 is step
          // 2. Steps below 0 lie before the start, and step number steps is the end point, which
          // stays unlit.
          const int64_t i = (m - major0) * dir;
          if (i < 0 || i >= steps) continue;
          // Rounds to the nearest pixel, with halves going to the larger coordinate. For steps = 8
          // and i = 4, dminor = 3 gives (24 + 8) / 16 = 2 from 1.5, and dminor = -3 gives (-24 +
          // 8) / 16 = -1 from -1.5.
          const __int128 minor = minor0 + floor_div(__int128(2) * i * dminor + steps, __int128(2) * steps);
          const int64_t x = x_major ? m : int64_t(minor), y = x_major ? int64_t(minor) : m;
          if (x < 0 || x >= W || y < 0 || y >= H) continue;
          bool in_clip = clip.rects.empty();
          for (const RECT& r : clip.rects)
            in_clip = in_clip || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
          if (!in_clip) continue;
          // The dash repeats every 24 steps, 18 in the pen's colour and 6 in the gap's. It is
          // counted from the segment's true start, so clipping must not shift it: step 17 is pen,
          // 18 to 23 are gap, 24 is pen again.
          want[y][x] = style == PS_DASH && i % 24 >= 18 ? kGap : kPen;
        }
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x)
            ASSERT_EQ(dc.at(x, y), want[y][x]) << clip.what << " style " << style << " (" << x0 << ","
                                               << y0 << ")-(" << x1 << "," << y1 << ") at " << x << "," << y;
        // Puts a stock pen back before the Pen object deletes its handle at the end of the round.
        SelectObject(dc, GetStockObject(BLACK_PEN));
        if (rgn) DeleteObject(rgn);
      }
    }
  }
}
