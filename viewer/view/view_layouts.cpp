// The view's paper layouts: which one it shows, drawing it in place of model space (the
// kernel draws a layout's paper entities and what its viewports show, as printed output
// does), and a picture of it for the image export.

#include <algorithm>
#include <cmath>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_layout.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_layout_draw.h"
#include "kernel/display/gx_operation.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/window.h"
#include "viewer/view/vuelix_view.h"
#include "zybase/zy_qdc.h"

namespace {

void fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH b = CreateSolidBrush(colour);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

}  // namespace

std::vector<GX_Layout*> CVuelixView::layouts() const {
  std::vector<GX_Layout*> out;
  GX_Drawing* d = op_->drawing();
  if (!d) return out;
  for (GX_Object* o = d->layout_list().get_head(); o; o = o->next())
    // Every paper layout of the file is a tab; the unnamed empty one an import makes for a
    // file without paper space is not.
    if (auto* l = dynamic_cast<GX_Layout*>(o);
        l && (l->name().length() > 0 || l->object_list().get_head() || !l->viewports().empty()))
      out.push_back(l);
  return out;
}

// Checked against the drawing's list each time: the pointer is only ever one of its layouts.
GX_Layout* CVuelixView::shown_layout() const {
  if (!layout_) return nullptr;
  const std::vector<GX_Layout*> all = layouts();
  return std::find(all.begin(), all.end(), layout_) != all.end() ? layout_ : nullptr;
}

bool CVuelixView::show_layout(GX_Layout* layout) {
  GX_Draw_Render* r = renderer();
  if (!r) return false;
  if (layout) {
    const std::vector<GX_Layout*> all = layouts();
    if (std::find(all.begin(), all.end(), layout) == all.end()) return false;
  }
  GX_Layout* const was = shown_layout();
  if (layout == was) return true;
  // Model space comes back where it was left.
  if (!was) model_zoom_ = r->zoom_transf();
  layout_ = layout;
  if (!layout) {
    r->zoom_transf(model_zoom_);
    r->compute_transf();
  } else {
    fit_shown_layout();
  }
  pan_rest_x_ = pan_rest_y_ = 0.0;
  changed();
  return true;
}

bool CVuelixView::fit_shown_layout() {
  GX_Layout* l = shown_layout();
  GX_Draw_Render* r = renderer();
  if (!l || !r) return false;
  Zy_Pt lt, rb;
  if (gx_layout_frame(*l, lt, rb)) fit_box(lt, rb);
  return true;
}

bool CVuelixView::draw_shown_layout(GX_Draw_Render& r) {
  GX_Layout* l = shown_layout();
  GX_Drawing* d = op_->drawing();
  Zy_Qdc& q = r.quick_dc();
  HDC dc = q.GetDC();
  if (!l || !d || !dc) return false;
  const COLORREF bg =
      COLORREF(op_->system_setting().get_long_val(gx_setting::long_background_colour)) & 0xFFFFFF;
  const RECT c = q.client_rect();
  fill(dc, c, bg);
  gx_draw_layout(dc, *d, *l, r.drawing_to_screen(), op_->system_setting(), bg, 0);
  q.visible_rect().build_by_RECT(c, r.screen_to_drawing());
  return true;
}

Zy_Rect CVuelixView::shown_extents() const {
  Zy_Rect e;
  if (GX_Layout* l = shown_layout(); l && gx_layout_extents(*l, e)) return e;
  return op_->drawing() ? op_->drawing()->max_rect() : e;
}

bool CVuelixView::export_layout_image(const char* path, int height, COLORREF background) {
  GX_Layout* l = shown_layout();
  GX_Drawing* d = op_->drawing();
  return l && d &&
         gx_export_layout_image(wnd_, *d, *l, op_->system_setting(), path, height, background);
}
