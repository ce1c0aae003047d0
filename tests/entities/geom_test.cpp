// The curve base: painting the display points on a device context and on the surface, pens
// for line widths, fills, closed outlines and deep zooms.

#include <limits>
#include <vector>

#include "entity_test_util.h"
#include "kernel/core/gx_pixel.h"
#include "kernel/entities/gx_line.h"
#include "zybase/zy_tran.h"

namespace {

// y grows downward in pixels: the identity maps drawing units straight to pixels.
TEST(GX_Geom, PaintsTheDisplayPointsAndKeepsTheScreenRectangle) {
  Context_Scope ctx;
  for (bool surface : {false, true}) {
    Raster r(30, 30);
    GX_Line l(Zy_Pt(2, 5), Zy_Pt(20, 5));
    l.build_draw();
    ASSERT_EQ(l.draw_node(), nullptr);  // no line type: no node, the points are painted
    Zy_Tran view;
    r.q.SetColor(0x00FF00, false);
    HPEN pen = CreatePen(PS_SOLID, 0, 0x00FF00);
    HGDIOBJ old = SelectObject(r.q.GetDC(), pen);
    l.draw(surface ? nullptr : r.q.GetDC(), r.q, view);
    SelectObject(r.q.GetDC(), old);
    DeleteObject(pen);
    EXPECT_EQ(r.at(2, 5), 0x00FF00u);
    EXPECT_EQ(r.at(19, 5), 0x00FF00u);
    EXPECT_EQ(r.at(20, 5), 0u);  // last pixel left out
    EXPECT_EQ(r.count(0x00FF00), 18);
    EXPECT_EQ(l.screen_rect().left, 2);
    EXPECT_EQ(l.screen_rect().right, 20);
  }
}

TEST(GX_Geom, LineWidthsMakeWidePensOnlyWhenAskedFor) {
  struct Case {
    int32_t width;
    bool draw_widths;
    int rows;  // rows painted at 96 dpi
  } cases[] = {{0, true, 1}, {1, true, 1}, {100, true, 7}, {100, false, 1}};
  for (const auto& c : cases) {
    Context_Scope ctx;
    ctx.settings().set_bool_val(gx_setting::flag_draw_line_widths, c.draw_widths);
    Raster r(40, 40);
    GX_Line l(Zy_Pt(5, 20), Zy_Pt(35, 20));
    l.general().display_width(c.width);
    l.build_draw();
    r.q.SetColor(0xFFFFFF, false);
    Zy_Tran view;
    l.draw(nullptr, r.q, view);
    int rows = 0;
    for (int y = 0; y < 40; ++y) rows += r.at(20, y) == 0xFFFFFFu;
    EXPECT_EQ(rows, c.rows) << c.width;
  }
}

TEST(GX_Geom, ClosedOutlinesGetAJointAndDeepZoomsStayFinite) {
  Context_Scope ctx;
  HDC dc = zy_create_recording_dc(100, 100);
  struct Square : GX_Line {
    void build_draw() override {
      const Zy_Pt p[5] = {Zy_Pt(0, 0), Zy_Pt(10, 0), Zy_Pt(10, 10), Zy_Pt(0, 10), Zy_Pt(0, 0)};
      set_display(p, 5);
    }
  } sq;
  sq.build_draw();
  EXPECT_TRUE(sq.is_closed());
  Zy_Qdc q;
  Zy_Tran view;
  sq.draw(dc, q, view);
  auto log = blanked_log(dc);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Polyline((0,0),(10,0),(10,10),(0,10),(0,0),(10,0))");

  // At a scale of 1e12 the pixels saturate instead of overflowing.
  Zy_Tran zoom = scale_transf(1e12);
  sq.draw(dc, q, zoom);
  EXPECT_EQ(sq.screen_rect().left, 0);
  EXPECT_EQ(sq.screen_rect().right, INT16_MAX);
  DeleteDC(dc);

  GX_Line empty;
  EXPECT_FALSE(empty.is_closed());
  GX_Geom* out = nullptr;
  EXPECT_TRUE(static_cast<GX_Geom&>(empty).GX_Geom::build_by_param(out, 0, 1));
  EXPECT_EQ(out, nullptr);
}

// On a surface the screen box is the device way's box and the pixels the surface's own
// mapping of the points; a line is handed over as its pixel ends, with that box, only where
// both lie inside the surface's clip box.
TEST(GX_Geom, OnASurfaceTheBoxAndPixelsAreTheDeviceWays) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<Zy_Pt> zigzag;
  for (int i = 0; i < 100; ++i) zigzag.emplace_back(1 + i * 0.25, i % 2 ? 3.4 : 26.6);
  struct Case {
    const char* name;
    std::vector<Zy_Pt> pts;
    bool segment;  // handed over as pixel ends
  } cases[] = {
      {"line", {Zy_Pt(2, 5), Zy_Pt(20, 9)}, true},
      {"line rounded", {Zy_Pt(2.4, 25.6), Zy_Pt(20.5, 9.49)}, true},
      {"line beyond the clip border", {Zy_Pt(2, 5), Zy_Pt(200, 9)}, false},
      {"line of no length", {Zy_Pt(3, 3), Zy_Pt(3, 3)}, false},
      {"line to nowhere", {Zy_Pt(3, 3), Zy_Pt(nan, 3)}, false},
      {"outline", {Zy_Pt(1, 1), Zy_Pt(10, 22.7), Zy_Pt(28, 2)}, false},
      {"outline closed", {Zy_Pt(1, 1), Zy_Pt(10, 22.7), Zy_Pt(28, 2), Zy_Pt(1, 1)}, false},
      {"outline with a far point", {Zy_Pt(1, 1), Zy_Pt(10, 2), Zy_Pt(500, -300)}, false},
      {"outline of many points", zigzag, false},
  };
  struct Outline : GX_Line {
    std::vector<Zy_Pt> pts;
    void build_draw() override { set_display(pts.data(), int(pts.size())); }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Context_Scope ctx;
    Outline o;
    o.pts = c.pts;
    o.build_draw();
    Zy_Tran view;
    HDC dc = zy_create_recording_dc(30, 30);
    Zy_Qdc none;
    o.draw(dc, none, view);
    DeleteDC(dc);
    const RECT device = o.screen_rect();

    Raster drawn(30, 30), own(30, 30);
    drawn.q.SetColor(0x00FF00, false);
    o.draw(nullptr, drawn.q, view);
    const RECT surface = o.screen_rect();
    EXPECT_EQ(surface.left, device.left);
    EXPECT_EQ(surface.top, device.top);
    EXPECT_EQ(surface.right, device.right);
    EXPECT_EQ(surface.bottom, device.bottom);
    // The surface's own way: a closed outline repeats its second point.
    std::vector<Zy_Pt> way = c.pts;
    if (o.is_closed()) way.push_back(way[1]);
    own.q.SetColor(0x00FF00, false);
    own.q.Polyline(way.data(), int(way.size()), view, nullptr);
    bool same = true;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 30; ++x) same = same && drawn.at(x, y) == own.at(x, y);
    EXPECT_TRUE(same);
    if (c.segment) {
      EXPECT_GT(drawn.count(0x00FF00), 10);
    }

    o.screen_rect(RECT{-1, -1, -1, -1});
    POINT ends[2] = {};
    ASSERT_EQ(gx_pixel::segment(o, drawn.q, view, ends), c.segment);
    if (!c.segment) continue;
    EXPECT_EQ(o.screen_rect().left, device.left);
    EXPECT_EQ(o.screen_rect().top, device.top);
    EXPECT_EQ(o.screen_rect().right, device.right);
    EXPECT_EQ(o.screen_rect().bottom, device.bottom);
    Raster segment(30, 30);
    segment.q.SetColor(0x00FF00, false);
    segment.q.Polyline(ends, 2);
    same = true;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 30; ++x) same = same && segment.at(x, y) == own.at(x, y);
    EXPECT_TRUE(same);
  }
}

TEST(GX_Geom, AFillPaintsOnlyTheFill) {
  Context_Scope ctx;
  Raster r(30, 30);
  struct Square : GX_Line {
    void build_draw() override {
      const Zy_Pt p[5] = {Zy_Pt(5, 5), Zy_Pt(20, 5), Zy_Pt(20, 20), Zy_Pt(5, 20), Zy_Pt(5, 5)};
      set_display(p, 5);
    }
  } sq;
  sq.build_draw();
  sq.create_fill(0x0000FF, 255);
  r.q.SetColor(0x00FF00, false);
  Zy_Tran view;
  sq.draw(nullptr, r.q, view);
  EXPECT_EQ(r.at(12, 12), 0x0000FFu);
  EXPECT_EQ(r.count(0x00FF00), 0);
}

}  // namespace
