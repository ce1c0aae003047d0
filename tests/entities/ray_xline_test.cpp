// Rays and construction lines: drawn as the piece the view shows, picked anywhere along
// them, and kept out of the drawing's extents and out of window selections.

#include <algorithm>
#include <vector>

#include "entity_test_util.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/db/gx_rect_select.h"
#include "kernel/core/gx_paint_scope.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_mouse_tool.h"
#include "kernel/entities/gx_block.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_ray.h"
#include "kernel/entities/gx_xline.h"
#include "platform/gdi/window.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_tran.h"
#include "zybase/zy_void_list.h"

namespace {

TEST(Unbounded_Lines, PickNearAndFarFromTheBasePoint) {
  GX_Ray ray(Zy_Pt(10, 10), Zy_Pt(11, 10));
  GX_Xline xline(Zy_Pt(10, 10), Zy_Pt(11, 10));
  struct Case {
    GX_Line* e;
    Zy_Pt p;
    bool hit;
    int code;
    Zy_Pt snapped;
  } cases[] = {
      {&ray, {10.5, 10.5}, true, gx_snap::snap_start, {10, 10}},
      {&xline, {10.5, 10.5}, true, gx_snap::snap_middle, {10, 10}},
      {&ray, {1e6, 10.4}, true, gx_snap::snap_near_line, {1e6, 10}},
      {&xline, {-1e6, 9.6}, true, gx_snap::snap_near_line, {-1e6, 10}},
      {&ray, {-50, 10}, false, 0, {}},  // behind the ray's start
      {&ray, {500, 12}, false, 0, {}},
      {&xline, {500, 8.9}, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.e->object_id())) + " at " + std::to_string(c.p.x));
    Zy_Pt_List scratch;
    Zy_Pt out;
    int code = 0, index = 0;
    ASSERT_EQ(c.e->pick(c.p, scratch, 1.0, out, code, index, nullptr), c.hit);
    if (!c.hit) continue;
    EXPECT_EQ(code, c.code);
    expect_pt(out, c.snapped.x, c.snapped.y, 0.0, 1e-6);
  }
}

TEST(Unbounded_Lines, LeftOutOfABlocksExtents) {
  GX_Block b(Zy_Pt(), GX_String("B"), GX_String(""));
  b.object_list().add_tail(new GX_Ray(Zy_Pt(-50, -50), Zy_Pt(-49, -50)));
  b.object_list().add_tail(new GX_Line(Zy_Pt(10, 10), Zy_Pt(40, 20)));
  b.object_list().add_tail(new GX_Xline(Zy_Pt(0, 0), Zy_Pt(0, 1)));
  b.build_draw(nullptr);
  expect_pt(b.rect().lt(), 10, 20);
  expect_pt(b.rect().rb(), 40, 10);
}

struct Unbounded_View : ::testing::Test {
  void SetUp() override {
    saved_y = g_y_dir;
    g_y_dir = true;
    wnd = zy_create_window(nullptr, RECT{0, 0, 200, 100});
    op.settings().set_long_val(gx_setting::long_background_colour, 0x000000);
    op.init(wnd, "unbounded");
    gx_set_active_operation(&op);
  }
  void TearDown() override {
    gx_set_active_operation(nullptr);
    DestroyWindow(wnd);
    g_y_dir = saved_y;
  }
  template <class T>
  T* add(T* e, COLORREF c) {
    e->general().color(int32_t(c));
    e->general().color_by_layer(false);
    e->build_draw();
    op.drawing()->add_object(e);
    return e;
  }
  bool in_window(const Zy_Pt& p) {
    const Zy_Pt s = p * op.draw_render()->drawing_to_screen();
    return s.x >= 1 && s.x < 199 && s.y >= 1 && s.y < 99;
  }
  // Whether the pixel of p (or one beside it) has colour c; p must be in the window.
  bool painted(HDC dc, const Zy_Pt& p, COLORREF c) {
    EXPECT_TRUE(in_window(p)) << p.x << "," << p.y;
    const Zy_Pt s = p * op.draw_render()->drawing_to_screen();
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (GetPixel(dc, int(s.x) + dx, int(s.y) + dy) == c) return true;
    return false;
  }
  bool saved_y = false;
  HWND wnd = nullptr;
  GX_Operation op;
};

TEST_F(Unbounded_View, DrawnWhereverTheViewShowsThem) {
  GX_Draw_Render* r = op.draw_render();
  ASSERT_NE(r, nullptr);
  add(new GX_Line(Zy_Pt(10, 10), Zy_Pt(40, 10)), 0x0000FF);
  add(new GX_Xline(Zy_Pt(100, 50), Zy_Pt(101, 51)), 0x00FF00);  // y = x - 50
  add(new GX_Ray(Zy_Pt(100, 80), Zy_Pt(101, 80)), 0xFF0000);    // y = 80, x >= 100
  // Zoom extents sees only the line.
  r->zoom_all();
  const Zy_Rect& box = op.drawing()->max_rect();
  expect_pt(box.lt(), 10, 10);
  expect_pt(box.rb(), 40, 10);
  HDC dc = GetDC(wnd);
  // Each view shows the construction line y = x - 50 through the window's centre; the ray
  // y = 80 (x >= 100) where the view reaches it.
  struct View {
    const char* name;
    double zoom;
    Zy_Vec pan;
  } views[] = {{"whole", 1, {}}, {"zoomed", 3, {}}, {"far off", 1, {5e5, 5e5, 0}},
               {"deep", 1e6, {}}};
  for (const View& v : views) {
    SCOPED_TRACE(v.name);
    r->zoom_window(Zy_Pt(0, 0), Zy_Pt(200, 100));
    if (v.zoom != 1.0) {
      const Zy_Pt c = Zy_Pt(125, 75) * r->drawing_to_screen();
      r->scale_view(v.zoom, int(c.x), int(c.y));
    }
    if (v.pan.len() > 0) r->pan_view(v.pan);
    r->draw(dc);
    const Zy_Pt mid = Zy_Pt(100, 50) * r->screen_to_drawing();
    const double px = r->screen_to_drawing().scaling();
    int checked = 0;
    for (double f : {-40.0, 0.0, 40.0}) {
      const double x = mid.x + f * px;
      if (in_window(Zy_Pt(x, x - 50))) {
        EXPECT_TRUE(painted(dc, Zy_Pt(x, x - 50), 0x00FF00)) << f;
        ++checked;
      }
      const Zy_Pt on_ray(x, 80);
      if (in_window(on_ray) && std::fabs(x - 100) > 3 * px) {
        EXPECT_EQ(painted(dc, on_ray, 0xFF0000), x > 100) << f;
        ++checked;
      }
    }
    EXPECT_GE(checked, 3);
  }
  // Behind the ray's start nothing is drawn.
  r->zoom_window(Zy_Pt(0, 0), Zy_Pt(200, 100));
  r->draw(dc);
  EXPECT_TRUE(painted(dc, Zy_Pt(150, 80), 0xFF0000));
  EXPECT_FALSE(painted(dc, Zy_Pt(60, 80), 0xFF0000));
  ReleaseDC(wnd, dc);
}

TEST_F(Unbounded_View, DrawnOnADeviceContextThroughItsClipBox) {
  Raster raster(120, 80);
  GX_Xline xline(Zy_Pt(0, 0), Zy_Pt(0, 1));  // x = 0: the column where the view puts it
  Zy_Tran view = translate_transf(Zy_Vec(60, 0, 0));
  HDC dc = raster.q.GetDC();
  GX_Paint_Scope paint(dc, CreatePen(PS_SOLID, 0, 0xFFFFFF), nullptr);
  xline.draw(dc, raster.q, view);
  for (int y : {0, 40, 79}) EXPECT_EQ(raster.at(60, y), COLORREF(0xFFFFFF)) << y;
  EXPECT_EQ(raster.count(0xFFFFFF), 80);
}

TEST_F(Unbounded_View, PickOutsideThePlanViewTestsInViewSpace) {
  GX_Mouse_Tool tool;
  tool.operation(&op);
  op.draw_render()->display_mode(1);
  GX_Ray ray(Zy_Pt(0, 0, 0), Zy_Pt(1, 1, 1));
  Zy_Pt_List scratch;
  Zy_Pt out;
  int code = 0, index = 0;
  ASSERT_TRUE(ray.pick(Zy_Pt(400, 400.5, 0), scratch, 1.0, out, code, index, &tool));
  EXPECT_EQ(code, gx_snap::snap_near_line);
  expect_pt(out, 400.25, 400.25, 400.25, 1e-6);  // z follows the ray
  EXPECT_FALSE(ray.pick(Zy_Pt(-400, -400, 0), scratch, 1.0, out, code, index, &tool));
  tool.operation(nullptr);
}

// In a view that is moved and turned, the pick point is turned with the entity: a point on the
// line in drawing units hits it, and a line seen end-on answers as its start point.
TEST_F(Unbounded_View, PickInATurnedViewTurnsThePickPointToo) {
  GX_Mouse_Tool tool;
  tool.operation(&op);
  GX_Draw_Render* r = op.draw_render();
  r->display_mode(1);
  r->view_target(Zy_Pt(100, 0, 0));
  r->z_direction(Zy_Uvec(1, 0, 0));  // looking along x
  r->compute_transf();
  Zy_Pt_List scratch;
  Zy_Pt out;
  int code = 0, index = 0;
  // Along the view direction: both ends map to one place, so the start answers.
  GX_Line along(Zy_Pt(100, 0, 0), Zy_Pt(120, 0, 0));
  ASSERT_TRUE(along.pick(Zy_Pt(114, 0.2, 0), scratch, 1.0, out, code, index, &tool));
  EXPECT_EQ(code, gx_snap::snap_start);
  expect_pt(out, 100, 0, 0, 1e-9);
  // Across it, slanting in the view: a point beside the line hits and snaps onto the line.
  GX_Line across(Zy_Pt(100, 0, 0), Zy_Pt(100, 20, 20));
  ASSERT_TRUE(across.pick(Zy_Pt(100, 7, 7.5), scratch, 1.0, out, code, index, &tool));
  EXPECT_EQ(code, gx_snap::snap_near_line);
  expect_pt(out, 100, 7.25, 7.25, 1e-6);
  EXPECT_FALSE(across.pick(Zy_Pt(100, 7, 10), scratch, 1.0, out, code, index, &tool));
  GX_Ray ray(Zy_Pt(100, 0, 0), Zy_Pt(100, 1, 0));
  ASSERT_TRUE(ray.pick(Zy_Pt(100, 50, 0.5), scratch, 1.0, out, code, index, &tool));
  expect_pt(out, 100, 50, 0, 1e-6);
  EXPECT_FALSE(ray.pick(Zy_Pt(100, 50, 3), scratch, 1.0, out, code, index, &tool));
  tool.operation(nullptr);
}

TEST_F(Unbounded_View, DashesKeepTheirPlacesWhileTheViewMoves) {
  GX_Line_Type dashed;
  dashed.init_data("A,1,-1");
  GX_Xline xline(Zy_Pt(0, 0), Zy_Pt(1, 0));
  xline.general().line_type(&dashed);
  xline.general().line_scale(1.0);
  std::vector<bool> first;
  for (double pan : {0.0, 0.7, -3.3}) {
    SCOPED_TRACE(pan);
    Raster raster(200, 20);
    raster.q.SetColor(0xFFFFFF, true);
    // 10 pixels a unit; drawing x = pan shows at the left edge.
    Zy_Tran view = translate_transf(Zy_Vec(-pan, 0, 0)) * scale_transf(10, 10, 1) *
                   translate_transf(Zy_Vec(0, 10, 0));
    xline.draw(nullptr, raster.q, view);
    std::vector<bool> lit;
    for (int i = 30; i <= 120; ++i) {
      const double x = i / 10.0;
      const Zy_Pt px = Zy_Pt(x, 0, 0) * view;
      lit.push_back(raster.at(int(std::lround(px.x)), int(px.y)) == COLORREF(0xFFFFFF));
    }
    if (first.empty()) first = lit;
    EXPECT_EQ(lit, first);
  }
  EXPECT_NE(std::count(first.begin(), first.end(), true), 0);
  EXPECT_NE(std::count(first.begin(), first.end(), false), 0);
  xline.general().line_type(nullptr);
}

TEST_F(Unbounded_View, WindowSelectionNeverTakesThemCrossingDoes) {
  auto* xline = add(new GX_Xline(Zy_Pt(0, 0), Zy_Pt(1, 1)), 0x00FF00);
  auto* ray = add(new GX_Ray(Zy_Pt(0, 0), Zy_Pt(1, 1)), 0xFF0000);
  Zy_Void_List out;
  EXPECT_EQ(api_gx_rect_select(*op.drawing(), Zy_Pt(-5, 5), Zy_Pt(5, -5), true, out), 0);
  // Crossing behind the ray's start takes the construction line only.
  EXPECT_EQ(api_gx_rect_select(*op.drawing(), Zy_Pt(-20, -10), Zy_Pt(-10, -20), false, out), 1);
  EXPECT_EQ(out.head()->data(), xline);
  out.emptyYourself();
  EXPECT_EQ(api_gx_rect_select(*op.drawing(), Zy_Pt(100, 110), Zy_Pt(110, 100), false, out), 2);
  EXPECT_TRUE(out.contains(ray));
}

}  // namespace
