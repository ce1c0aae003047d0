// A drawing with every kind of this layer drawn by a view renderer into a headless window at
// several zooms; the expected pixels are the entities' own points mapped by the view.

#include "entity_test_util.h"
#include "kernel/display/gx_mouse_tool.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_arc.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_ellipse.h"
#include "kernel/entities/gx_face.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_point.h"
#include "kernel/entities/gx_ray.h"
#include "kernel/entities/gx_solid.h"
#include "platform/gdi/window.h"
#include "zybase/zy_globals.h"

namespace {

constexpr double kPi = 3.141592653589793;

struct Every_Kind : ::testing::Test {
  void SetUp() override {
    saved_y = g_y_dir;
    g_y_dir = true;
    wnd = zy_create_window(nullptr, RECT{0, 0, 200, 100});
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
  // True when the pixel of p, or one beside it, has colour c; p must be in the window.
  bool painted(HDC dc, const Zy_Pt& p, COLORREF c) {
    const Zy_Pt s = p * op.draw_render()->drawing_to_screen();
    EXPECT_TRUE(s.x >= 1 && s.x < 199 && s.y >= 1 && s.y < 99) << p.x << "," << p.y;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (GetPixel(dc, int(s.x) + dx, int(s.y) + dy) == c) return true;
    return false;
  }
  bool saved_y = false;
  HWND wnd = nullptr;
  GX_Operation op;
};

TEST_F(Every_Kind, DrawnByTheRendererAtSeveralZooms) {
  op.settings().set_long_val(gx_setting::long_background_colour, 0x000000);
  op.init(wnd, "every kind");
  gx_set_active_operation(&op);
  add(new GX_Line(Zy_Pt(10, 10), Zy_Pt(40, 10)), 0x0000FF);
  add(new GX_Circle(Zy_Pt(70, 50), 20), 0x00FF00);
  add(new GX_Arc(Zy_Pt(120, 50), 20, 0, kPi / 2), 0xFF0000);
  add(new GX_Ellipse(Zy_Pt(165, 50), 20, 10, 0), 0xFFFF00);
  add(new GX_Solid(Zy_Pt(10, 60), Zy_Pt(30, 60), Zy_Pt(30, 80), Zy_Pt(10, 80)), 0x00FFFF);
  auto* face = new GX_Face(4);
  (*face)[0] = Zy_Pt(40, 60);
  (*face)[1] = Zy_Pt(60, 60);
  (*face)[2] = Zy_Pt(60, 80);
  (*face)[3] = Zy_Pt(40, 80);
  face->face_flag(0x2);  // the right edge hidden
  add(face, 0xFF00FF);
  auto* point = new GX_Point(Zy_Pt(100, 90));
  point->point_type(0);
  point->size(2);
  add(point, 0x8080FF);
  add(new GX_Ray(Zy_Pt(0, 0), Zy_Pt(1, 1)), 0xFFFFFF);
  ASSERT_NE(op.draw_render(), nullptr);
  HDC dc = GetDC(wnd);

  for (double zoom : {1.0, 2.0}) {
    op.draw_render()->zoom_window(Zy_Pt(0, 0), Zy_Pt(200, 100));
    if (zoom != 1.0) {
      // About (50, 60): the window then shows x 25 to 125 and y 30 to 80.
      const Zy_Pt c = Zy_Pt(50, 60) * op.draw_render()->drawing_to_screen();
      op.draw_render()->scale_view(zoom, int(c.x), int(c.y));
    }
    op.draw_render()->draw(dc);
    SCOPED_TRACE(zoom);
    EXPECT_TRUE(painted(dc, Zy_Pt(70, 70), 0x00FF00));   // the circle's top
    EXPECT_FALSE(painted(dc, Zy_Pt(70, 50), 0x00FF00));  // not its centre
    EXPECT_TRUE(painted(dc, Zy_Pt(28, 70), 0x00FFFF));   // inside the solid
    EXPECT_TRUE(painted(dc, Zy_Pt(50, 60), 0xFF00FF));   // the face's bottom edge
    EXPECT_FALSE(painted(dc, Zy_Pt(60, 70), 0xFF00FF));  // its hidden right edge
    EXPECT_TRUE(painted(dc, Zy_Pt(50, 50), 0xFFFFFF));  // the ray
    if (zoom == 1.0) {
      EXPECT_TRUE(painted(dc, Zy_Pt(25, 10), 0x0000FF));
      EXPECT_TRUE(painted(dc, Zy_Pt(70, 30), 0x00FF00));  // the circle's lowest point
      EXPECT_TRUE(painted(dc, Zy_Pt(120 + 20 * std::cos(0.7), 50 + 20 * std::sin(0.7)), 0xFF0000));
      EXPECT_FALSE(painted(dc, Zy_Pt(100, 50), 0xFF0000));  // the arc's far side
      EXPECT_TRUE(painted(dc, Zy_Pt(185, 50), 0xFFFF00));
      EXPECT_TRUE(painted(dc, Zy_Pt(165, 60), 0xFFFF00));
      EXPECT_TRUE(painted(dc, Zy_Pt(100, 90), 0x8080FF));
    }
  }

  // A deep zoom into the circle's rim paints without overflow or stray lines.
  op.draw_render()->zoom_window(Zy_Pt(0, 0), Zy_Pt(200, 100));
  const Zy_Pt rim = Zy_Pt(70, 30) * op.draw_render()->drawing_to_screen();
  op.draw_render()->scale_view(1e7, int(rim.x), int(rim.y));
  op.draw_render()->draw(dc);
  EXPECT_GT(count_colour(dc, 200, 100, 0x00FF00), 0);
  EXPECT_EQ(count_colour(dc, 200, 100, 0x0000FF), 0);
  ReleaseDC(wnd, dc);
}

TEST_F(Every_Kind, LinePickOutsideThePlanViewTestsInViewSpace) {
  op.init(wnd, "view space");
  ASSERT_NE(op.draw_render(), nullptr);
  GX_Mouse_Tool tool;
  tool.operation(&op);
  GX_Line v(Zy_Pt(0, 0), Zy_Pt(0, 10));
  Zy_Pt_List scratch;
  Zy_Pt out;
  int code = 0, index = 0;
  // Plan view: the box is widened by the tolerance, so a point beside the line is picked.
  EXPECT_TRUE(v.pick(Zy_Pt(0.5, 3), scratch, 1.0, out, code, index, &tool));
  // Another view tests the mapped segment's own box.
  op.draw_render()->display_mode(1);
  EXPECT_FALSE(v.pick(Zy_Pt(0.5, 3), scratch, 1.0, out, code, index, &tool));
  GX_Line d(Zy_Pt(0, 0, 0), Zy_Pt(10, 10, 10));
  ASSERT_TRUE(d.pick(Zy_Pt(4, 4.5, 0), scratch, 1.0, out, code, index, &tool));
  EXPECT_EQ(code, 2051);
  expect_pt(out, 4.25, 4.25, 4.25, 1e-9);  // z interpolated along the line
  tool.operation(nullptr);
}

}  // namespace
