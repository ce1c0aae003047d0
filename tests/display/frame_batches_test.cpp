// The view's frame against the plain path, and its levels of detail for curves and hatches.
//
// A frame lets lines and curves stroke through the surface's own pens without selecting the
// frame's pen and brush into its DC; drawn with no level of detail it must match, to the
// pixel, the same entities drawn in the same order each with its pen and brush selected.
// With levels of detail, curves and hatches a few pixels across are drawn coarser: the frame
// differs from the full form only around those entities, and by little ink.

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "display_test_util.h"
#include "kernel/api/gx_api_start.h"
#include "kernel/api/gx_create_api.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_handle_table.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_arc.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_ellipse.h"
#include "kernel/entities/gx_hatch.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_polyline.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_text_style.h"
#include "platform/gdi/window.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_qdc.h"

namespace {

constexpr int W = 320, H = 240;
const COLORREF kColours[] = {0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00};

struct Frame_Fixture : ::testing::Test {
  void SetUp() override {
    gx_kernel_start();
    saved_y = g_y_dir;
    g_y_dir = true;
    wnd = zy_create_window(nullptr, RECT{0, 0, W, H});
    op = std::make_unique<GX_Operation>();
    op->settings().set_long_val(gx_setting::long_background_colour, 0x000000);
    op->init(wnd, "frame");
    gx_set_active_operation(op.get());
  }
  void TearDown() override {
    gx_set_active_operation(nullptr);
    op.reset();
    DestroyWindow(wnd);
    g_y_dir = saved_y;
  }
  GX_Drawing& drawing() { return *op->drawing(); }
  GX_Draw_Render& render() { return *op->draw_render(); }
  template <class E>
  E* add(E* e, int i) {
    e->general().color(int32_t(kColours[i % 7]));
    e->general().color_by_layer(false);
    drawing().add_object(e);
    e->build_draw();
    return e;
  }
  GX_Hatch* hatch(const Zy_Pt& at, double side, int i) {
    Zy_Loop loop;
    loop.add(at);
    loop.add(Zy_Pt(at.x + side, at.y));
    loop.add(Zy_Pt(at.x + side, at.y + side));
    loop.add(Zy_Pt(at.x, at.y + side));
    Zy_Void_List loops;
    loops.add(&loop);
    loops.add(nullptr);
    char line[] = "45, 0, 0, 0, 1.5";
    Zy_Void_List defs;
    defs.add(line);
    auto* h = dynamic_cast<GX_Hatch*>(
        gx_handles::lookup(GX_Handle(api_gx_create_hatch(loops, defs, "ANSI31", 1.0, 0.0))));
    if (h) {
      h->general().color(int32_t(kColours[i % 7]));
      h->general().color_by_layer(false);
      h->build_draw();
    }
    return h;
  }
  std::vector<COLORREF> pixels(HDC dc) {
    std::vector<COLORREF> px;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) px.push_back(GetPixel(dc, x, y));
    return px;
  }
  std::vector<COLORREF> frame(bool detail) {
    render().use_detail_levels(detail);
    HDC dc = GetDC(wnd);
    render().draw(dc);
    ReleaseDC(wnd, dc);
    return pixels(render().get_quick_dc());
  }
  // The frame's entities drawn again in its order on a blank surface, each by draw_one.
  template <class Draw>
  std::vector<COLORREF> redrawn(Draw draw_one) {
    Zy_Qdc plain;
    if (!plain.resize(W, H)) return {};
    plain.bg_color(0);
    plain.SetColor(0, false);
    plain.FillRect(RECT{0, 0, W, H});
    Zy_Void_Array& shown = render().display_array();
    for (int i = 0; i < shown.size(); ++i) {
      Zy_Tran t = render().drawing_to_screen();
      draw_one(static_cast<GX_Drawable*>(shown[i]), plain, t);
    }
    return pixels(plain.GetDC());
  }
  static int differing(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
    int n = a.size() == b.size() ? 0 : int(std::max(a.size(), b.size()));
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
    return n;
  }
  void view(double side) { render().zoom_window(Zy_Pt(0, side), Zy_Pt(side * W / H, 0)); }

  bool saved_y = false;
  HWND wnd = nullptr;
  std::unique_ptr<GX_Operation> op;
};

TEST_F(Frame_Fixture, SameAsEachEntityWithItsPenSelected) {
  // Overlapping entities in seven colours, of kinds that stroke through the surface and of
  // kinds that draw with the DC's pen and brush: the order of their pixels shows.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> at(10.0, 290.0), off(-40.0, 40.0), size(3.0, 30.0);
  for (int i = 0; i < 350; ++i) {
    const Zy_Pt p(at(rng), at(rng));
    switch (i % 7) {
      case 0:
      case 1:
        add(new GX_Line(p, Zy_Pt(p.x + off(rng), p.y + off(rng))), i);
        break;
      case 2: {
        auto* c = add(new GX_Circle(p, size(rng)), i);
        if (i % 5 == 0) c->create_fill(int32_t(kColours[(i + 3) % 7]), 0);
        break;
      }
      case 3:
        add(new GX_Arc(p, size(rng), 0.3, 4.0), i);
        break;
      case 4:
        add(new GX_Ellipse(p, size(rng) + 5.0, 4.0, 0.5), i);
        break;
      case 5: {
        auto* t = new GX_Text(p, GX_String("Frame 64"));
        GX_Text_Style style("T", "txt.shx", nullptr, 8, 1, 0, 0, 0, 0);
        style.copy_to(t->text_style());
        add(t, i);
        break;
      }
      default:
        hatch(p, size(rng), i);
    }
  }
  // A view where nothing is under a pixel or coarsened.
  view(300.0);
  const std::vector<COLORREF> framed = frame(false);
  ASSERT_GT(ink_of(framed), W * H / 10);

  // The plain path: the same entities in the frame's order, each with its pen and brush.
  ASSERT_EQ(render().display_array().size(), 350);
  const std::vector<COLORREF> reference = redrawn([](GX_Drawable* e, Zy_Qdc& plain, Zy_Tran& t) {
    HDC pdc = plain.GetDC();
    const COLORREF c = COLORREF(e->general().color()) & 0xFFFFFF;
    plain.SetColor(c, true);
    HPEN pen = CreatePen(PS_SOLID, 0, c);
    HBRUSH brush = CreateSolidBrush(plain.cur_color());
    HGDIOBJ old_pen = SelectObject(pdc, pen);
    HGDIOBJ old_brush = SelectObject(pdc, brush);
    e->draw(nullptr, plain, t);
    SelectObject(pdc, old_brush);
    SelectObject(pdc, old_pen);
    DeleteObject(brush);
    DeleteObject(pen);
  });
  EXPECT_EQ(differing(reference, framed), 0);
}

TEST_F(Frame_Fixture, PlainPolylinesAsWithTheirOwnPen) {
  // Open and closed polylines, with bulges, in seven colours (one the background's) over
  // each other: a frame strokes them through its surface; each drawn on a DC with the pen it
  // makes for itself must give the same pixels, in the same order.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> at(20.0, 280.0), off(-30.0, 30.0), bulge(-1.0, 1.0);
  for (int i = 0; i < 140; ++i) {
    const int n = 2 + i % 5;
    auto* v = new GX_Pline_Pos[size_t(n)];
    Zy_Pt p(at(rng), at(rng));
    for (int k = 0; k < n; ++k) {
      v[k].pos = p;
      v[k].bulge = i % 3 == 0 ? bulge(rng) : 0.0;
      p = Zy_Pt(std::clamp(p.x + off(rng), 5.0, 295.0), std::clamp(p.y + off(rng), 5.0, 295.0));
    }
    add(new GX_Polyline(i % 4 == 0, uint32_t(n), v), i);
  }
  view(300.0);
  const std::vector<COLORREF> framed = frame(false);
  ASSERT_GT(ink_of(framed), W * H / 20);

  ASSERT_EQ(render().display_array().size(), 140);
  const std::vector<COLORREF> reference = redrawn(
      [](GX_Drawable* e, Zy_Qdc& plain, Zy_Tran& t) { e->draw(plain.GetDC(), plain, t); });
  EXPECT_EQ(differing(reference, framed), 0);
}

TEST_F(Frame_Fixture, SmallCurvesAndHatchesCoarserOnlyAroundThemselves) {
  std::mt19937 rng(64);
  std::uniform_real_distribution<double> at(0.0, 1000.0), off(-30.0, 30.0), size(4.0, 20.0);
  std::vector<GX_Drawable*> coarse_kinds;
  for (int i = 0; i < 600; ++i) {
    const Zy_Pt p(at(rng), at(rng));
    GX_Drawable* e = nullptr;
    switch (i % 6) {
      case 0:
        e = add(new GX_Circle(p, size(rng)), i);
        break;
      case 1:
        e = add(new GX_Arc(p, size(rng), 0.5, 3.5), i);
        break;
      case 2:
        e = add(new GX_Ellipse(p, size(rng) + 4.0, 3.0, 1.0), i);
        break;
      case 3:
        e = hatch(p, size(rng) / 2.0, i);
        break;
      default:
        add(new GX_Line(p, Zy_Pt(p.x + off(rng), p.y + off(rng))), i);
    }
    if (e) coarse_kinds.push_back(e);
  }
  // The whole square: curves 2-11 px across, hatches 1-3 px. A tenth of it: every curve and
  // hatch tens of pixels across, nothing coarsened.
  struct Case {
    double side;
    bool coarse;
  } cases[] = {{1000.0, true}, {100.0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    view(c.side);
    const std::vector<COLORREF> full = frame(false), simple = frame(true);
    if (!c.coarse) {
      EXPECT_EQ(full, simple);
      continue;
    }
    // Where the frames differ, a coarsened entity's box (a pixel around it) holds the pixel.
    std::vector<RECT> boxes;
    for (GX_Drawable* e : coarse_kinds)
      boxes.push_back(pixel_box_around(std::as_const(*e).rect(), render().drawing_to_screen()));
    const int differ = differences_within(full, simple, W, H, boxes);
    EXPECT_GT(differ, 0);
    // The stated ink difference: within 25 % of the full form's (about 15 % here). A curve a
    // few pixels across drawn point by point steps one pixel at a time, x or y, and inks both
    // pixels of every diagonal step; by chords of about three pixels it steps diagonally, so
    // it inks fewer pixels while straying from the arc by under half a pixel. A hatch of a
    // few pixels as its box inks about what its pattern did.
    const double a = ink_of(full), b = ink_of(simple);
    EXPECT_GT(a, 0.0);
    EXPECT_LE(std::fabs(a - b), 0.25 * a) << a << " vs " << b;
  }
}

}  // namespace
