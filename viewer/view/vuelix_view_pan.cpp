// The view's movements: panning by strips (the picture moved by whole pixels, only what it
// uncovers drawn anew), zooming about a point, zoom all, the opening view and fitting a box.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <QImage>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_named_view.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_qt.h"
#include "platform/gdi/window.h"
#include "viewer/view/open_path.h"
#include "viewer/view/vuelix_view.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_tran.h"

namespace {

// Moves the pixels of a 32-bit image by (dx, dy); the uncovered part keeps old pixels. The
// image shares the surface's pixels: writing through the image's own calls would detach a
// copy, so the rows are moved in place.
void shift_pixels(const QImage& img, int dx, int dy) {
  const int w = img.width(), h = img.height();
  if (std::abs(dx) >= w || std::abs(dy) >= h) return;
  auto* base = const_cast<uchar*>(img.constBits());
  const qsizetype stride = img.bytesPerLine();
  const int cols = w - std::abs(dx);
  const int src_x = dx > 0 ? 0 : -dx, dst_x = dx > 0 ? dx : 0;
  auto row = [&](int y_dst) {
    const int y_src = y_dst - dy;
    auto* d = reinterpret_cast<uint32_t*>(base + stride * y_dst);
    const auto* s = reinterpret_cast<const uint32_t*>(base + stride * y_src);
    std::memmove(d + dst_x, s + src_x, size_t(cols) * sizeof(uint32_t));
  };
  if (dy > 0) {
    for (int y = h - 1; y >= dy; --y) row(y);
  } else {
    for (int y = 0; y < h + dy; ++y) row(y);
  }
}

}  // namespace

// ---- Panning by strips ----

void CVuelixView::draw_strip(int x, int y, int w, int h) {
  GX_Draw_Render* main = renderer();
  if (w <= 0 || h <= 0 || !main || !strip_) return;
  Zy_Qdc& q = strip_->quick_dc();
  if (q.client_rect().right != w || q.client_rect().bottom != h) q.resize(w, h);
  strip_->enable_rect() = main->enable_rect();
  strip_->display_mode(main->display_mode());
  strip_->zoom3d_transf(main->zoom3d_transf());
  strip_->paper_width(main->paper_width());
  strip_->paper_height(main->paper_height());
  strip_->mode_center(main->mode_center());
  strip_->zoom_transf(main->zoom_transf());
  strip_->compute_transf();
  // The strip's transform is the view's moved by the strip's corner: correct the zoom's
  // translation by what is left over (two rounds absorb the rounding of the first).
  const Zy_Pt origin;
  for (int round = 0; round < 2; ++round) {
    const Zy_Pt want = origin * main->drawing_to_screen();
    const Zy_Pt got = origin * strip_->drawing_to_screen();
    const double ex = want.x - x - got.x, ey = want.y - y - got.y;
    if (std::abs(ex) < 1e-9 && std::abs(ey) < 1e-9) break;
    const double zs = strip_->zoom_transf().scaling();
    if (!(zs > 0)) break;
    strip_->zoom_transf(strip_->zoom_transf() *
                        translate_transf(Zy_Vec(ex / zs, (g_y_dir ? -ey : ey) / zs, 0)));
    strip_->compute_transf();
  }
  if (!draw_shown_layout(*strip_)) strip_->draw(nullptr);
  BitBlt(main->quick_dc().GetDC(), x, y, w, h, strip_->quick_dc().GetDC(), 0, 0, SRCCOPY);
  ++strips_;
}

void CVuelixView::pan_pixels(int dx, int dy) {
  GX_Draw_Render* r = renderer();
  if (!r || (dx == 0 && dy == 0)) return;
  const double zs = r->zoom_transf().scaling();
  if (!(zs > 0)) return;
  r->pan_view(Zy_Vec(dx / zs, (g_y_dir ? -dy : dy) / zs, 0));
  shift_after_pan(dx, dy);
}

// The renderer was panned by whole pixels: move the picture and draw what it uncovers.
void CVuelixView::shift_after_pan(int dx, int dy) {
  GX_Draw_Render* r = renderer();
  if (!r) return;
  Zy_Qdc& q = r->quick_dc();
  const RECT c = q.client_rect();
  const int w = c.right - c.left, h = c.bottom - c.top;
  HBITMAP bmp = q.GetDC() ? HBITMAP(GetCurrentObject(q.GetDC(), OBJ_BITMAP)) : nullptr;
  const QImage surface = bmp ? zy_bitmap_view(bmp) : QImage();
  if (full_due_ || surface.isNull() || std::abs(dx) >= w || std::abs(dy) >= h) {
    changed();
  } else {
    shift_pixels(surface, dx, dy);
    // Columns uncovered at the side, then rows uncovered at the top or bottom between them.
    if (dx > 0) draw_strip(0, 0, dx, h);
    if (dx < 0) draw_strip(w + dx, 0, -dx, h);
    const int x0 = dx > 0 ? dx : 0, cols = w - std::abs(dx);
    if (dy > 0) draw_strip(x0, 0, cols, dy);
    if (dy < 0) draw_strip(x0, h + dy, cols, -dy);
    q.visible_rect().build_by_RECT(c, r->screen_to_drawing());
    shown_d2s_ = r->drawing_to_screen();
    painting_ = true;
    HDC dc = GetDC(wnd_);
    q.bitblt(dc);
    ReleaseDC(wnd_, dc);
    painting_ = false;
    if (host_) host_->view_changed();
  }
  refresh_border();
}

void CVuelixView::pan_drawing(const Zy_Vec& v) {
  GX_Draw_Render* r = renderer();
  if (!r) return;
  const double zs = r->zoom_transf().scaling();
  const double px = v.x * zs, py = (g_y_dir ? -v.y : v.y) * zs;
  if (!std::isfinite(px) || !std::isfinite(py)) return;
  // A pan wider than the view redraws everything at the exact place.
  if (std::abs(px) >= width_ || std::abs(py) >= height_) {
    r->pan_view(v);
    pan_rest_x_ = pan_rest_y_ = 0.0;
    changed();
    return;
  }
  // Whole pixels now; the fraction is carried to the next pan, so that steps under half a
  // pixel (the scroll bar's arrows in a narrow view) add up instead of vanishing.
  const double want_x = px + pan_rest_x_, want_y = py + pan_rest_y_;
  const double rx = std::round(want_x), ry = std::round(want_y);
  pan_rest_x_ = want_x - rx;
  pan_rest_y_ = want_y - ry;
  pan_pixels(int(rx), int(ry));
}

void CVuelixView::zoom_about(double f, int x, int y) {
  GX_Draw_Render* r = renderer();
  if (!r) return;
  r->scale_view(f, x, y);
  changed();
  refresh_border();
}

void CVuelixView::zoom_all() {
  if (fit_shown_layout()) return;
  op_->zoom_all();
  if (GX_Drawing* d = op_->drawing()) fit_box(d->max_rect().lt(), d->max_rect().rb());
  changed();
  refresh_border();
}

void CVuelixView::first_view(bool saved_view) {
  zoom_all();
  GX_Drawing* d = op_->drawing();
  GX_Draw_Render* r = renderer();
  if (!saved_view || !d || !r || shown_layout()) return;
  const GX_Named_View* v = nullptr;
  for (GX_Object* o = d->named_view_list().get_head(); o && !v; o = o->next()) {
    auto* n = static_cast<GX_Named_View*>(o);
    const char* name = n->name().ascii();
    if (name && std::strcmp(name, "*Active") == 0) v = n;
  }
  // Zoom all has just measured the ink. A saved view that misses some of it, or shows it lost
  // in a corner, is not kept.
  const Zy_Rect e = d->max_rect();
  if (!v || !vuelix::view_shows_extents(v->lt().x, v->lt().y, v->rb().x, v->rb().y, e.lt().x,
                                        e.lt().y, e.rb().x, e.rb().y))
    return;
  // The saved view fills the part of the view the scroll bars leave; saved tight around the
  // drawing, it would put ink on (or under) the edges: kept only with a margin all round.
  fit_box(v->lt(), v->rb(), 0);
  const RECT& c = r->quick_dc().client_rect();
  const int32_t* m = op_->rect_dist();  // top, right, bottom, left
  const Zy_Pt a = e.lt() * r->drawing_to_screen(), b = e.rb() * r->drawing_to_screen();
  const bool inside = std::min(a.x, b.x) >= c.left + m[3] + kFitPad &&
                      std::max(a.x, b.x) <= c.right - m[1] - kFitPad &&
                      std::min(a.y, b.y) >= c.top + m[0] + kFitPad &&
                      std::max(a.y, b.y) <= c.bottom - m[2] - kFitPad;
  if (!inside) {
    zoom_all();
    return;
  }
  changed();
  refresh_border();
}

void CVuelixView::fit_box(const Zy_Pt& lt, const Zy_Pt& rb, double pad) {
  GX_Draw_Render* r = renderer();
  if (!r) return;
  // The kernel fits the whole client rectangle, under the scroll bars too; this view draws
  // only inside the margins.
  r->zoom_window(lt, rb);
  const RECT& c = r->quick_dc().client_rect();
  const int32_t* m = op_->rect_dist();  // top, right, bottom, left
  const double left = c.left + m[3], top = c.top + m[0];
  const double right = c.right - m[1], bottom = c.bottom - m[2];
  const double k = r->drawing_to_screen().scaling();
  const double ww = k * std::fabs(rb.x - lt.x), wh = k * std::fabs(rb.y - lt.y);
  double f = std::numeric_limits<double>::infinity();
  if (ww > 0) f = std::min(f, (right - left - 2 * pad) / ww);
  if (wh > 0) f = std::min(f, (bottom - top - 2 * pad) / wh);
  if (!std::isfinite(f) || f <= 0) return;
  r->set_zoom_transf(Zy_Vec(), f);
  const Zy_Pt mid((lt.x + rb.x) / 2, (lt.y + rb.y) / 2, (lt.z + rb.z) / 2);
  const Zy_Pt at = mid * r->drawing_to_screen();
  const Zy_Pt target((left + right) / 2, (top + bottom) / 2, at.z);
  r->set_zoom_transf((target - at) * r->screen_to_drawing(), 1.0);
  r->compute_transf();
  r->quick_dc().visible_rect().build_by_RECT(c, r->screen_to_drawing());
  r->invalidate();
}
