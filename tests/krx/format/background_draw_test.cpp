// Painting with a background: closed outlines as one path, stroked with the caller's pen and
// filled with the solid or picture brush, the DC's brush put back; nothing without a fill.

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "kernel/core/krx/gx_object_background.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/window.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_tran.h"
#include "zybase/zy_void_list.h"
#include "zyimage/cx_image.h"

namespace {

// COLORREF keeps red in the low byte and blue in the third, so 0x0000FF is red and 0xFF0000 is
// blue.
constexpr COLORREF kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0x0000FF, kBlue = 0xFF0000;

// Gives the four corners in order without repeating the first. The closing point seen in the
// expected Polyline calls is therefore added by draw_loops, not by this data.
Zy_Loop square(double a, double b) {
  Zy_Loop l;
  l.add(Zy_Pt(a, a));
  l.add(Zy_Pt(b, a));
  l.add(Zy_Pt(b, b));
  l.add(Zy_Pt(a, b));
  return l;
}

// The recording log without handle serials ("brush#12" -> "brush#").
std::vector<std::string> log_of(HDC dc) {
  // Serials depend on how many handles were created earlier, so they are cut out to let the
  // expected text stay fixed. The '#' itself is kept, and the search resumes at h + 1 so that a
  // line with several handles has each one stripped.
  std::vector<std::string> log = zy_recording_log(dc);
  for (std::string& line : log)
    for (size_t h = line.find('#'); h != std::string::npos; h = line.find('#', h + 1)) {
      size_t end = h + 1;
      while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
      line.erase(h + 1, end - h - 1);
    }
  return log;
}

// A white 40 x 40 raster DC with a black pen.
struct Canvas {
  // The white fill comes before any drawing so that a pixel still white later means it was not
  // painted. The objects that SelectObject hands back are kept because the destructor needs them.
  Canvas() {
    screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bmp = CreateCompatibleBitmap(screen, 40, 40);
    old_bmp = SelectObject(dc, bmp);
    const RECT all{0, 0, 40, 40};
    HBRUSH white = CreateSolidBrush(kWhite);
    FillRect(dc, &all, white);
    DeleteObject(white);
    pen = CreatePen(PS_SOLID, 1, kBlack);
    old_pen = SelectObject(dc, pen);
  }
  // Undoes the constructor in reverse. The pen and bitmap are selected out before they are
  // deleted, since GDI objects must not be deleted while a DC still holds them.
  ~Canvas() {
    SelectObject(dc, old_pen);
    DeleteObject(pen);
    SelectObject(dc, old_bmp);
    DeleteObject(bmp);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
  }
  // Keeps the 24 colour bits so the result compares directly with the constants above.
  COLORREF at(int x, int y) const { return GetPixel(dc, x, y) & 0xFFFFFF; }

  HDC screen, dc;
  HBITMAP bmp;
  HPEN pen;
  HGDIOBJ old_bmp, old_pen;
};

TEST(BackgroundDraw, CallsMakeOneStrokedAndFilledPathAndPutTheBrushBack) {
  HDC dc = zy_create_recording_dc(100, 100);
  HGDIOBJ before = GetCurrentObject(dc, OBJ_BRUSH);
  Zy_Tran t = scale_transf(2.0);
  Zy_Loop outer = square(0, 10), inner = square(3, 6);
  Zy_Void_List loops;
  loops.add_tail(&outer);
  // A null entry must be passed over: the expected log has two Polyline calls for this list of
  // three.
  loops.add_tail(nullptr);
  loops.add_tail(&inner);
  Zy_Pt_List pts;
  pts.add_tail(Zy_Pt(0, 0));
  // Scaled by 2, 4.9 becomes 9.8 and must reach the log as 9; rounding would give 10.
  pts.add_tail(Zy_Pt(4.9, 0));
  pts.add_tail(Zy_Pt(0, 4.9));

  // With no fill set, neither call may touch the DC at all, not even to select a brush or stroke
  // the outline.
  GX_Object_Background none;
  none.draw_loops(dc, t, loops);
  none.draw_lines(dc, t, pts);
  EXPECT_TRUE(zy_recording_log(dc).empty());

  GX_Object_Background bg;
  bg.init_color(int32_t(kRed));
  bg.draw_loops(dc, t, loops);
  bg.draw_lines(dc, t, pts);
  // Both loops share one BeginPath/EndPath pair; a path for each would fill the inner square
  // instead of leaving a hole. The loops end on their first point, while the three points of
  // draw_lines go out as given and StrokeAndFillPath closes the figure.
  const std::vector<std::string> want = {
      "SelectObject(brush#(style=0,color=0000FF,hatch=0))",
      "BeginPath()",
      "Polyline((0,0),(20,0),(20,20),(0,20),(0,0))",
      "Polyline((6,6),(12,6),(12,12),(6,12),(6,6))",
      "EndPath()",
      "StrokeAndFillPath()",
      "SelectObject(WHITE_BRUSH)",
      "SelectObject(brush#(style=0,color=0000FF,hatch=0))",
      "BeginPath()",
      "Polyline((0,0),(9,0),(0,9))",  // truncated like the loops
      "EndPath()",
      "StrokeAndFillPath()",
      "SelectObject(WHITE_BRUSH)",
  };
  EXPECT_EQ(log_of(dc), want);
  // The log shows just the name of the restored brush, so the handle itself is compared too.
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), before);
  zy_clear_recording_log(dc);
  bg.draw_loops(nullptr, t, loops);
  EXPECT_TRUE(zy_recording_log(dc).empty());
  DeleteDC(dc);
}

TEST(BackgroundDraw, PixelsShowTheFillInsideTheOutlineAndHoles) {
  CxImage tile;
  ASSERT_NE(tile.Create(2, 2, 24, CXIMAGE_FORMAT_BMP), nullptr);
  // RGBQUAD lists blue first, then green and red, so the leading 0xFF is the blue channel.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) tile.SetPixelColor(x, y, RGBQUAD{0xFF, 0, 0, 0});  // blue

  struct Case {
    const char* name;
    bool picture;  // else a solid red
    bool lines;    // else two loops, the inner one a hole
    COLORREF fill;
  };
  const Case cases[] = {{"solid loops", false, false, kRed},
                        {"picture loops", true, false, kBlue},
                        {"solid outline of points", false, true, kRed}};
  // Each case gets a fresh background and canvas, so no paint or brush carries over from the one
  // before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GX_Object_Background bg;
    if (c.picture)
      bg.init_cximage(std::make_unique<CxImage>(tile));
    else
      bg.init_color(int32_t(kRed));
    ASSERT_NE(bg.brush(), nullptr);
    Canvas canvas;
    Zy_Tran t = scale_transf(2.0);
    // After scaling by 2 the outer square spans 10 to 30 and the inner one 18 to 22, both well
    // within the 40 x 40 canvas. Both run in the same direction, so the hole depends on alternate
    // filling; winding mode would paint it.
    Zy_Loop outer = square(5, 15), inner = square(9, 11);
    Zy_Void_List loops;
    loops.add_tail(&outer);
    loops.add_tail(&inner);
    Zy_Pt_List pts;
    for (const Zy_Pt& p : outer.points()) pts.add_tail(p);
    if (c.lines)
      bg.draw_lines(canvas.dc, t, pts);
    else
      bg.draw_loops(canvas.dc, t, loops);

    // Inside off the hole, the hole (only the loops have one), the outline's first edge,
    // and outside.
    EXPECT_EQ(canvas.at(14, 14), c.fill);
    // (20,20) is the centre of the inner square. The points case has no inner square, so the fill
    // must reach it there.
    EXPECT_EQ(canvas.at(20, 20), c.lines ? c.fill : kWhite);
    // The top edge lies at y = 10, and the canvas's black pen must show there over the fill.
    EXPECT_EQ(canvas.at(20, 10), kBlack);
    EXPECT_EQ(canvas.at(5, 5), kWhite);
    EXPECT_EQ(canvas.at(35, 20), kWhite);
  }
}

}  // namespace
