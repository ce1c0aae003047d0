// Rubber-band nodes and previews laid over a painted view, and the frame decorations.

#include <algorithm>
#include <cstring>
#include <functional>

#include "interact_util.h"
#include "kernel/display/gx_coor_lines.h"
#include "kernel/display/gx_rubber.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_pt_list.h"

namespace {

using Previews = View_Fixture;

TEST(Rubber_Nodes, Geometry) {
  EXPECT_DOUBLE_EQ(GX_Rubber_Circle(Zy_Pt(0, 0), Zy_Pt(2.9, 0)).radius(), 2.9);
  EXPECT_DOUBLE_EQ(GX_Rubber_Circle(Zy_Pt(0, 0), Zy_Pt(0.3, 0.4)).radius(), 0.5);
  GX_Rubber_Arc arc(Zy_Pt(0, 0), Zy_Pt(2, 0), Zy_Pt(0, 10));
  EXPECT_DOUBLE_EQ(arc.end().y, 2.0);
  GX_Rubber_Ellipse el(Zy_Pt(0, 0), Zy_Pt(4, 0), Zy_Pt(0, 3));
  EXPECT_DOUBLE_EQ(el.major(), 4.0);
  EXPECT_DOUBLE_EQ(el.minor(), 3.0);

  Zy_Pt_List pts;
  EXPECT_EQ(GX_Rubber_Lines(pts, true, Zy_Pt(1, 1)).count(), 0);
  pts.add_tail(Zy_Pt(0, 0));
  pts.add_tail(Zy_Pt(1, 0));
  GX_Rubber_Lines closed(pts, true, Zy_Pt(1, 1));
  ASSERT_EQ(closed.count(), 4);
  EXPECT_EQ(closed.points()[2], Zy_Pt(1, 1));
  EXPECT_EQ(closed.points()[3], Zy_Pt(0, 0));
  EXPECT_EQ(GX_Rubber_Spline(pts, Zy_Pt(2, 5), Zy_Tran()).count() > 3, true);
}

TEST_F(Previews, BuildersFollowTheFrameAndTheViewsSettings) {
  GX_Rubber r;
  r.renderer(op->draw_render());
  r.draw_line(Zy_Pt(0, 0), Zy_Pt(1, 1));  // outside a frame: nothing
  EXPECT_TRUE(r.new_list().is_empty());
  op->system_setting().set_long_val(gx_setting::long_rubber_colour, 0x0000FF);
  r.draw_begin();
  r.draw_point(Zy_Pt(1, 1), 5, 2);
  auto* p = static_cast<GX_Rubber_Point*>(r.new_list().head()->data());
  EXPECT_EQ(p->a(), 2);  // drawn with the values in the order b, a
  EXPECT_EQ(p->b(), 5);
  EXPECT_EQ(p->colour(), 0x0000FFu);
  // Coordinate lines are drawn in colour 0 and leave the preview colour as it was.
  op->system_setting().set_bool_val(gx_setting::flag_coordinate_lines, 1);
  r.draw_coor_lines(Zy_Pt(50, 50));
  EXPECT_EQ(r.new_list().size(), 3);
  EXPECT_EQ(static_cast<GX_Rubber_Node*>(r.new_list().tail()->data())->colour(), 0u);
  EXPECT_EQ(r.get_color(), 0x0000FF);
  r.draw_text(1, 2, std::string(400, 'a').c_str(), 12, 8);
  EXPECT_EQ(std::strlen(static_cast<GX_Rubber_Text*>(r.new_list().tail()->data())->text()), 255u);
}

// The preview is an overlay on the last frame: frames replace each other, a repaint between
// them leaves no ghost, and reset shows the clean frame again.
TEST_F(Previews, OverlayNeverLeavesGhosts) {
  add_line(Zy_Pt(0, 20), Zy_Pt(200, 20), 0xFFFFFF);  // row 80 on the screen
  paint(*op);
  const int white = count_colour(0xFFFFFF);
  ASSERT_GT(white, 150);
  auto* tool = new Recording_Tool(1, op.get(), log);
  GX_Rubber& r = tool->rubber();
  auto frame = [&](double y) {
    r.draw_begin();
    r.draw_line(Zy_Pt(10, y), Zy_Pt(110, y));
    r.draw_end();
  };
  frame(50);  // row 50, green over the black background
  EXPECT_EQ(pixel(60, 50), 0x00FF00u);
  EXPECT_EQ(count_colour(0x00FF00), 100);
  frame(70);
  EXPECT_EQ(pixel(60, 50), 0u);
  EXPECT_EQ(pixel(60, 30), 0x00FF00u);
  EXPECT_EQ(count_colour(0x00FF00), 100);
  paint(*op);  // a repaint keeps the shown preview on top
  EXPECT_EQ(count_colour(0x00FF00), 100);
  frame(75);
  EXPECT_EQ(count_colour(0x00FF00), 100);
  r.reset();
  EXPECT_EQ(count_colour(0x00FF00), 0);
  EXPECT_EQ(count_colour(0xFFFFFF), white);
  // Crossing the white line, NOT-XOR inverts what lies below.
  r.draw_begin();
  r.draw_line(Zy_Pt(50, 0), Zy_Pt(50, 100));
  r.draw_end();
  EXPECT_EQ(pixel(50, 80), 0xFF00FFu);
}

// A frame restores only the pixels the old and new previews cover: an empty frame copies
// nothing, and no node kind leaves pixels of itself outside what it claims, over another
// rubber band's preview too.
TEST_F(Previews, FramesRestoreOnlyWhatTheyCover) {
  add_line(Zy_Pt(0, 20), Zy_Pt(200, 20), 0xFFFFFF);
  paint(*op);
  auto* tool = new Recording_Tool(1, op.get(), log);
  GX_Rubber& r = tool->rubber();
  GX_Rubber other;
  other.renderer(op->draw_render());
  other.draw_begin();
  other.draw_line(Zy_Pt(0, 40), Zy_Pt(200, 40));  // row 60, crossed by every frame below
  other.draw_end();
  ASSERT_EQ(count_colour(0x00FF00), 200);
  // A pixel only the window has: a full copy of the frame would wipe it.
  auto mark = [&] {
    HDC dc = GetDC(wnd);
    SetPixel(dc, 195, 95, 0x0000FF);
    ReleaseDC(wnd, dc);
  };
  mark();
  r.draw_begin();
  r.draw_end();
  r.reset();
  EXPECT_EQ(pixel(195, 95), 0x0000FFu);

  // Window and clean frame agree everywhere but on the mark and the other preview's row.
  auto clean = [&] {
    HDC win = GetDC(wnd);
    HDC frame = op->draw_render()->quick_dc().GetDC();
    int differ = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (y != 60 && !(x == 195 && y == 95))
          differ += GetPixel(win, x, y) != GetPixel(frame, x, y);
    ReleaseDC(wnd, win);
    return differ == 0;
  };
  struct Kind {
    const char* name;
    std::function<void(double)> add;  // the node at x = dx + 40, y = 50
  };
  const Kind kinds[] = {
      {"marker", [&](double dx) { r.draw_point(Zy_Pt(dx + 40, 50), 9, ZY_MARK_CIRCLE); }},
      {"wide line",
       [&](double dx) {
         r.set_width(7);
         r.draw_line(Zy_Pt(dx + 20, 30), Zy_Pt(dx + 60, 70));
         r.set_width(0);
       }},
      {"rectangle", [&](double dx) { r.draw_rect(Zy_Pt(dx + 30, 40), Zy_Pt(dx + 50, 60)); }},
      {"circle", [&](double dx) { r.draw_circle(Zy_Pt(dx + 40, 50), 15); }},
      {"arc",
       [&](double dx) { r.draw_arc(Zy_Pt(dx + 40, 50), Zy_Pt(dx + 55, 50), Zy_Pt(dx + 40, 20)); }},
      {"ellipse",
       [&](double dx) { r.draw_ellipse(Zy_Pt(dx + 40, 50), Zy_Pt(dx + 40, 70), Zy_Pt(dx + 50, 50)); }},
      {"spline",
       [&](double dx) {
         Zy_Pt_List l;
         l.add_tail(Zy_Pt(dx + 20, 30));
         l.add_tail(Zy_Pt(dx + 40, 70));
         r.draw_spline(l, Zy_Pt(dx + 60, 30), op->draw_render()->drawing_to_screen());
       }},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    for (double dx : {0.0, 60.0}) {
      r.draw_begin();
      k.add(dx);
      r.draw_end();
      EXPECT_FALSE(clean());
    }
    r.reset();
    EXPECT_TRUE(clean());
    EXPECT_EQ(pixel(195, 95), 0x0000FFu);
    EXPECT_EQ(count_colour(0x00FF00), 200);
  }
  // Text cannot tell its extent: the whole frame is copied.
  r.draw_begin();
  r.draw_text(10, 10, "abc", 12, 0);
  r.draw_end();
  r.reset();
  EXPECT_EQ(pixel(195, 95), 0u);
  EXPECT_EQ(count_colour(0x00FF00), 200);
  other.reset();
  EXPECT_EQ(count_colour(0x00FF00), 0);
}

TEST_F(Previews, WithoutXorTheRepaintDrawsTheNodes) {
  auto* tool = new Recording_Tool(1, op.get(), log);
  GX_Rubber& r = tool->rubber();
  r.xor_flag(false);
  r.draw_begin();
  r.draw_rect(Zy_Pt(10, 10), Zy_Pt(40, 40));
  r.draw_end();
  EXPECT_TRUE(r.frame_open());
  EXPECT_EQ(count_colour(0x00FF00), 0);  // not until the view repaints
  paint(*op);
  EXPECT_GT(count_colour(0xFF00FF) + count_colour(0x00FF00), 0);
}

TEST_F(Previews, AxesIconAndGrids) {
  GX_Draw_Render& view = *op->draw_render();
  GX_Coor_Lines& coor = view.coor_lines();
  HDC rec = zy_create_recording_dc(kW, kH);
  // A singular transform draws nothing (no division by a zero scale).
  coor.draw_coor(rec, scale_transf(0.0), view);
  EXPECT_TRUE(zy_recording_log(rec).empty());
  // Origin in view: the icon's corner is on the origin's pixel (0, 100).
  coor.draw_coor(rec, view.drawing_to_screen(), view);
  auto log_lines = zy_recording_log(rec);
  int polylines = 0;
  for (auto& l : log_lines) polylines += l.rfind("Polyline(", 0) == 0;
  EXPECT_EQ(polylines, 7);
  EXPECT_NE(std::find(log_lines.begin(), log_lines.end(),
                      "Polyline((0,100),(0,16),(-7,16),(16,-7),(41,16),(32,16),(32,100))"),
            log_lines.end());
  zy_clear_recording_log(rec);
  // The drawing grid labels every second line.
  coor.draw_grid(rec, view.drawing_to_screen(), view);
  log_lines = zy_recording_log(rec);
  auto has = [&](const std::string& s) {
    return std::any_of(log_lines.begin(), log_lines.end(),
                       [&](const std::string& l) { return l.find(s) != std::string::npos; });
  };
  EXPECT_TRUE(has(",\"20\")"));
  EXPECT_FALSE(has(",\"10\")"));
  DeleteDC(rec);
  // In a frame: the icon is grey on the window; flag[1] off removes it.
  op->system_setting().set_bool_val(gx_setting::flag_draw_axes, 1);
  paint(*op);
  EXPECT_GT(count_colour(0xAAAAAA), 50);
  op->system_setting().set_bool_val(gx_setting::flag_draw_axes, 0);
  paint(*op);
  EXPECT_EQ(count_colour(0xAAAAAA), 0);
}

}  // namespace
