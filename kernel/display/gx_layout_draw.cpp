#include "kernel/display/gx_layout_draw.h"

#include <algorithm>
#include <cmath>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_rect.h"
#include "kernel/core/db/gx_layout.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_walk_total.h"
#include "kernel/display/gx_paper_background.h"
#include "kernel/display/gx_pen_cache.h"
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

void draw_list(HDC dc, GX_Object_List& list, const Zy_Tran& t, GX_Paper_Background& paper,
               GX_Pen_Cache& pens, Zy_Qdc& surface, COLORREF background, int pen_width,
               const std::vector<const GX_Layer*>* frozen) {
  for (GX_Object* o = list.get_head(); o; o = o->next()) {
    auto* e = dynamic_cast<GX_Drawable*>(o);
    if (!e || !e->general().visibility()) continue;
    if (frozen && std::find(frozen->begin(), frozen->end(), e->general().layer()) != frozen->end())
      continue;
    COLORREF c = COLORREF(e->general().color()) & 0xFFFFFF;
    if (c == background) c = background == 0xFFFFFF ? 0 : 0xFFFFFF;
    pens.pen(false, PS_SOLID, std::max(0, pen_width), c);
    paper.prepare(*e);
    Zy_Tran view = t;
    e->draw(dc, surface, view);
  }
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
                    GX_System_Setting& settings, COLORREF background, int pen_width) {
  if (!dc) return;
  Zy_Qdc surface;
  surface.bg_color(background);
  GX_Paper_Background paper(settings, &surface, background);
  GX_Walk_Total walks;
  GX_Pen_Cache pens(dc);
  for (const GX_Layout_Viewport& v : layout.viewports()) {
    Zy_Tran to_paper;
    if (!(v.width > 0) || !(v.height > 0) || !model_to_paper(v, to_paper)) continue;
    // Clipped to the viewport's rectangle on the page.
    const Zy_Pt corners[4] = {Zy_Pt(v.centre.x - v.width / 2, v.centre.y - v.height / 2),
                              Zy_Pt(v.centre.x + v.width / 2, v.centre.y - v.height / 2),
                              Zy_Pt(v.centre.x + v.width / 2, v.centre.y + v.height / 2),
                              Zy_Pt(v.centre.x - v.width / 2, v.centre.y + v.height / 2)};
    POINT px[4];
    for (int i = 0; i < 4; ++i) {
      const Zy_Pt p = corners[i] * paper_to_device;
      px[i] = POINT{LONG(std::lround(p.x)), LONG(std::lround(p.y))};
    }
    HRGN clip = CreatePolygonRgn(px, 4, ALTERNATE);
    SelectClipRgn(dc, clip);
    draw_list(dc, d.object_list(), to_paper * paper_to_device, paper, pens, surface, background,
              pen_width, &v.frozen_layers);
    SelectClipRgn(dc, nullptr);
    if (clip) DeleteObject(clip);
  }
  draw_list(dc, layout.object_list(), paper_to_device, paper, pens, surface, background, pen_width,
            nullptr);
}
