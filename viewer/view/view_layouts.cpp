// The view's paper layouts: which one it shows, drawing it in place of model space (the
// kernel draws a layout's paper entities and what its viewports show, as printed output
// does), and a picture of it for the image export.

#include <algorithm>
#include <cmath>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_layout.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_export_image.h"
#include "kernel/display/gx_layout_draw.h"
#include "kernel/display/gx_operation.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_qt.h"
#include "platform/gdi/window.h"
#include "viewer/view/vuelix_view.h"
#include "zybase/zy_qdc.h"
#include "zyimage/cx_image.h"

namespace {

// A layout fills the view with a little room around its border.
constexpr double kLayoutMargin = 0.02;

bool padded_extents(GX_Layout& l, Zy_Pt& lt, Zy_Pt& rb) {
  Zy_Rect e;
  if (!gx_layout_extents(l, e)) return false;
  const double dx = (e.rb().x - e.lt().x) * kLayoutMargin;
  const double dy = (e.lt().y - e.rb().y) * kLayoutMargin;
  lt = Zy_Pt(e.lt().x - dx, e.lt().y + dy, 0);
  rb = Zy_Pt(e.rb().x + dx, e.rb().y - dy, 0);
  return true;
}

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
    // The import keeps an empty paper space too: only one with something to show is a tab.
    if (auto* l = dynamic_cast<GX_Layout*>(o);
        l && (l->object_list().get_head() || !l->viewports().empty()))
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
  if (padded_extents(*l, lt, rb)) fit_box(lt, rb);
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
  Zy_Pt lt, rb;
  if (!l || !d || !path || !gx_export_image_path_error(path).empty() ||
      !padded_extents(*l, lt, rb))
    return false;
  const double rw = rb.x - lt.x, rh = lt.y - rb.y;
  if (!(rw >= 0.001) || !(rh >= 0.001) || height <= 1) return false;
  const double w = std::trunc(height * rw / rh), h = height;
  if (!(w > 1) || w > CxImage::kMaxDimension || h > CxImage::kMaxDimension ||
      w * h > double(g_export_image_max_pixels))
    return false;
  const double k = std::min(h / rh, w / rw);
  const Zy_Pt c((lt.x + rb.x) / 2, (lt.y + rb.y) / 2, 0);
  const Zy_Tran paper_to_device = translate_transf(Zy_Vec(-c.x, -c.y, 0)) * scale_transf(k) *
                                  reflect_transf(Zy_Vec(0.0, 1.0, 0.0)) *
                                  translate_transf(Zy_Vec(w / 2, h / 2, 0.0));
  HDC wdc = GetDC(wnd_);
  HDC mem = wdc ? CreateCompatibleDC(wdc) : nullptr;
  HBITMAP bmp = mem ? CreateCompatibleBitmap(wdc, int(w), int(h)) : nullptr;
  bool ok = false;
  if (bmp) {
    HGDIOBJ old = SelectObject(mem, bmp);
    fill(mem, RECT{0, 0, int(w), int(h)}, background & 0xFFFFFF);
    gx_draw_layout(mem, *d, *l, paper_to_device, op_->system_setting(), background & 0xFFFFFF, 0);
    SelectObject(mem, old);
    CxImage image;
    image.SetXDPI(72);
    image.SetYDPI(72);
    const uint32_t format = gx_export_image_format(path);
    const bool direct = format == CXIMAGE_FORMAT_PNG || format == CXIMAGE_FORMAT_JPG ||
                        format == CXIMAGE_FORMAT_TIF;
    QImage pixels = direct ? zy_bitmap_view(bmp) : QImage();
    if (!pixels.isNull()) ok = image.SavePixels(std::move(pixels), path, format);
    else if (image.CreateFromHBITMAP(bmp)) ok = image.Save(path, format);
    DeleteObject(bmp);
  }
  if (mem) DeleteDC(mem);
  if (wdc) ReleaseDC(wnd_, wdc);
  return ok;
}
