#include "kernel/display/gx_layout_draw.h"

#include <algorithm>
#include <cmath>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_rect.h"
#include "kernel/core/db/gx_layout.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/core/gx_walk_total.h"
#include "kernel/display/gx_paper_background.h"
#include "kernel/display/gx_pen_rule.h"
#include "zybase/zy_qdc.h"

namespace {

// The model-space to paper transform of a viewport: its view centre onto its centre, turned
// by its twist, its view height across its height.
bool model_to_paper(const GX_Layout_Viewport& v, Zy_Tran& t) {
  const double k = v.height / v.view_height;
  if (!std::isfinite(k) || k <= 0 || !std::isfinite(v.twist)) return false;
  t = translate_transf(Zy_Vec(-v.view_centre.x, -v.view_centre.y, 0.0)) * rotate_transf(v.twist) *
      scale_transf(k) * translate_transf(Zy_Vec(v.centre.x, v.centre.y, 0.0));
  return true;
}

void draw_list(GX_Object_List& list, const Zy_Tran& t, GX_Pen_Walk& walk) {
  for (GX_Object* o = list.get_head(); o; o = o->next())
    if (auto* e = dynamic_cast<GX_Drawable*>(o)) walk.draw(*e, t);
}

}  // namespace

GX_Layout* gx_current_layout(GX_Drawing& d) {
  for (GX_Object* o = d.layout_list().get_head(); o; o = o->next()) {
    auto* l = dynamic_cast<GX_Layout*>(o);
    if (l && l->is_current() && (l->object_list().get_head() || !l->viewports().empty())) return l;
  }
  return nullptr;
}

bool gx_layout_extents(GX_Layout& layout, Zy_Rect& r) {
  bool any = false;
  Zy_Pt lo, hi;
  auto add = [&](const Zy_Pt& a, const Zy_Pt& b) {
    const Zy_Pt mn(std::min(a.x, b.x), std::min(a.y, b.y)), mx(std::max(a.x, b.x), std::max(a.y, b.y));
    if (!any) lo = mn, hi = mx;
    lo = Zy_Pt(std::min(lo.x, mn.x), std::min(lo.y, mn.y));
    hi = Zy_Pt(std::max(hi.x, mx.x), std::max(hi.y, mx.y));
    any = true;
  };
  Zy_Rect entities;
  if (layout.object_list().get_head() && api_gx_get_entity_list_rect(layout.object_list(), entities))
    add(entities.lt(), entities.rb());
  for (const GX_Layout_Viewport& v : layout.viewports())
    add(Zy_Pt(v.centre.x - v.width / 2, v.centre.y - v.height / 2),
        Zy_Pt(v.centre.x + v.width / 2, v.centre.y + v.height / 2));
  if (!any) return false;
  r = Zy_Rect(Zy_Pt(lo.x, hi.y), Zy_Pt(hi.x, lo.y));
  return true;
}

void gx_draw_layout(HDC dc, GX_Drawing& d, GX_Layout& layout, const Zy_Tran& paper_to_device,
                    GX_System_Setting& settings, COLORREF background, int pen_width,
                    bool print_pens) {
  if (!dc) return;
  Zy_Qdc surface;
  surface.bg_color(background);
  GX_Paper_Background paper(settings, &surface, background);
  GX_Walk_Total walks;
  GX_Pen_Walk::Setup setup;
  setup.print = print_pens;
  setup.dpi = GetDeviceCaps(dc, LOGPIXELSX);
  setup.wide_mm = settings.get_real_val(gx_setting::real_print_line_width);
  setup.screen_pixels = pen_width;
  setup.paper = background;
  setup.background = &paper;
  for (const GX_Layout_Viewport& v : layout.viewports()) {
    Zy_Tran to_paper;
    if (!(v.width > 0) || !(v.height > 0) || !model_to_paper(v, to_paper)) continue;
    // Clipped to the viewport's rectangle on the page, within the clip the device has.
    const Zy_Pt corners[4] = {Zy_Pt(v.centre.x - v.width / 2, v.centre.y - v.height / 2),
                              Zy_Pt(v.centre.x + v.width / 2, v.centre.y - v.height / 2),
                              Zy_Pt(v.centre.x + v.width / 2, v.centre.y + v.height / 2),
                              Zy_Pt(v.centre.x - v.width / 2, v.centre.y + v.height / 2)};
    POINT px[4];
    for (int i = 0; i < 4; ++i) {
      const Zy_Pt p = corners[i] * paper_to_device;
      px[i] = POINT{LONG(std::lround(p.x)), LONG(std::lround(p.y))};
    }
    const bool upright = px[0].y == px[1].y && px[2].y == px[3].y && px[0].x == px[3].x &&
                         px[1].x == px[2].x;
    const int saved = SaveDC(dc);
    HRGN clip = nullptr;
    if (upright) {
      IntersectClipRect(dc, std::min(px[0].x, px[1].x), std::min(px[0].y, px[2].y),
                        std::max(px[0].x, px[1].x), std::max(px[0].y, px[2].y));
    } else {
      clip = CreatePolygonRgn(px, 4, ALTERNATE);
      SelectClipRgn(dc, clip);
    }
    {
      // Its pens go before the device context's state comes back.
      GX_Pen_Walk walk(dc, surface, setup);
      walk.leave_out(&v.frozen_layers);
      draw_list(d.object_list(), to_paper * paper_to_device, walk);
    }
    RestoreDC(dc, saved > 0 ? saved : -1);
    if (clip) DeleteObject(clip);
  }
  GX_Pen_Walk walk(dc, surface, setup);
  draw_list(layout.object_list(), paper_to_device, walk);
}
