#include "kernel/entities/gx_geom.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "kernel/core/db/gx_layer.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/core/gx_draw_node.h"
#include "kernel/core/gx_fill.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_pixel.h"
#include "kernel/display/gx_pen_rule.h"
#include "kernel/entities/gx_entity_io.h"
#include "platform/gdi/gdi.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"

namespace gx_curve {

int clamp_count(double n, int lo) {
  if (!(n >= lo)) return lo;
  if (n > kMaxSegments) return kMaxSegments;
  return int(n);
}

int view_chords(double radius_px, double sweep, int held) {
  if (!(radius_px > kChordPixels) || !(sweep > 0.0) || held >= kMaxViewChords) return 0;
  // A chord of angle a lies r (1 - cos(a / 2)) <= r a^2 / 8 from its arc: the common case is
  // settled by this bound without a cosine.
  const double a = sweep / std::max(held, 1);
  if (held > 0 && radius_px * a * a <= 8.0 * kChordPixels) return 0;
  const double widest = 2.0 * std::acos(1.0 - kChordPixels / radius_px);
  const double need = std::ceil(sweep / widest);
  if (!(need > held)) return 0;
  return need >= kMaxViewChords ? kMaxViewChords : int(need);
}

}  // namespace gx_curve

GX_Geom::GX_Geom() = default;
GX_Geom::~GX_Geom() = default;

GX_Result GX_Geom::process(GX_File_IO& io) { return gx_entity_io::process(*this, io); }

bool GX_Geom::copy_to(GX_Object*& target) { return GX_Drawable::copy_to(target); }

void GX_Geom::set_display(const Zy_Pt* pts, int n) {
  segments_.init(pts, n);
  rect().init_by_pts(segments_.points(), segments_.count());
  build_draw_node_with_ltype(segments_, true);
}

void GX_Geom::show_own_points(Zy_Pt* pts, int n) {
  segments_.view(pts, n);
  rect().init_by_pts(segments_.points(), segments_.count());
  build_draw_node_with_ltype(segments_, true);
}

namespace {

bool is_curve(int id) {
  return id == gx_id::id_circle || id == gx_id::id_arc || id == gx_id::id_ellipse ||
         id == gx_id::id_ellipse_arc || id == gx_id::id_bspline;
}

// Every stride-th point of a flattened curve a few pixels across, with its last point: a
// curve under a few pixels shows no more of its shape with segments shorter than `px` pixels
// on screen. The length is bounded by the box's perimeter (exact enough for the convex kinds,
// and a spline that wiggles within a few pixels shows no wiggle anyway), so nothing is
// summed point by point. 1 draws every point.
int detail_stride(const Zy_Rect& r, int n, double scale, double px) {
  const double w = std::fabs(r.rb().x - r.lt().x), h = std::fabs(r.lt().y - r.rb().y);
  const double length_px = 2.0 * (w + h) * scale;
  if (!(length_px > 0.0) || n < 3) return 1;
  const double stride = px * (n - 1) / length_px;
  return stride >= 2.0 ? int(std::min(stride, double(n - 1))) : 1;
}

// The pixel box of pts[0..count) under view. Pixels saturate by truncation, which keeps
// order: the box of the mapped points in double, saturated once per side, is the box of the
// saturated points, without saturating each. A point that maps to NaN (saturated to 0) takes
// the point by point way.
RECT screen_box(const Zy_Pt* pts, int count, const Zy_Tran& view) {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (int i = 0; i < count; ++i) {
    const Zy_Pt q = pts[i] * view;
    if (std::isnan(q.x) || std::isnan(q.y)) {
      RECT box{0, 0, 0, 0};
      for (int j = 0; j < count; ++j) gx_pixel::widen(box, gx_pixel::map(pts[j], view), j == 0);
      return box;
    }
    if (i == 0) {
      x0 = x1 = q.x;
      y0 = y1 = q.y;
    } else {
      x0 = std::min(x0, q.x);
      x1 = std::max(x1, q.x);
      y0 = std::min(y0, q.y);
      y1 = std::max(y1, q.y);
    }
  }
  return RECT{zy_saturate_pixel(x0), zy_saturate_pixel(y0), zy_saturate_pixel(x1),
              zy_saturate_pixel(y1)};
}

}  // namespace

void GX_Geom::paint_points(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view) {
  paint_points(dc, qdc, view, segments_.points(), segments_.count());
}

void GX_Geom::paint_points(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view, const Zy_Pt* pts, int n) {
  if (n <= 0 || !pts) return;
  // Reused by every entity a frame paints on this thread; reached only when needed (a
  // thread-local of a shared library costs a call each time it is named).
  std::vector<Zy_Pt>* buffer = nullptr;
  auto scratch = [&buffer]() -> std::vector<Zy_Pt>& {
    thread_local std::vector<Zy_Pt> kept;
    if (!buffer) {
      buffer = &kept;
      kept.clear();
    }
    return kept;
  };
  // A view's frame draws a curve a few pixels across by fewer segments.
  if (!dc && qdc.detail_px() > 0.0 && is_curve(int(object_id()))) {
    const int stride =
        detail_stride(std::as_const(*this).rect(), n, view.scaling(), qdc.detail_px());
    if (stride > 1) {
      std::vector<Zy_Pt>& b = scratch();
      for (int i = 0; i < n - 1; i += stride) b.push_back(pts[i]);
      b.push_back(pts[n - 1]);
      pts = b.data();
      n = int(b.size());
    }
  }
  // A closed outline repeats its second point so the closing vertex is drawn as a joint.
  int count = n;
  if (n >= 2 && gx_pixel::ends_meet(pts[0], pts[n - 1])) {
    const bool copied = buffer != nullptr;
    std::vector<Zy_Pt>& b = scratch();
    if (!copied) b.assign(pts, pts + n);
    const Zy_Pt second = b[1];
    b.push_back(second);
    pts = b.data();
    count = n + 1;
  }
  screen_rect(screen_box(pts, count, view));
  if (dc)
    gx_pixel::polyline(dc, pts, count, view);
  else
    qdc.Polyline(pts, count, view, nullptr);
}

void GX_Geom::draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) {
  draw_points(dc, qdc, view, segments_.points(), segments_.count(), draw_node());
}

void GX_Geom::draw_in_place_of_display(HDC dc, Zy_Qdc& qdc, Zy_Tran& view, const Zy_Pt* pts,
                                       int n) {
  // The kept node is dashed along the display points: these are dashed afresh, without
  // refreshing the line type's marks, which other frames may be reading.
  std::unique_ptr<GX_Draw_Lines_Sets> dashed;
  if (const GX_Draw_Node* kept = draw_node()) {
    dashed = std::make_unique<GX_Draw_Lines_Sets>(kept->color(), this);
    dashed->set_raw_color(kept->color());
    GX_Line_Type* type = general().line_type();
    if (!type || !type->render_line_type(pts, n, general().line_scale(), *dashed, true, false)) {
      const int counts[1] = {n};
      dashed->init(1, counts, pts, false);
    }
  }
  draw_points(dc, qdc, view, pts, n, dashed.get());
}

void GX_Geom::draw_points(HDC dc, Zy_Qdc& qdc, Zy_Tran& view, const Zy_Pt* pts, int n,
                          GX_Draw_Node* node) {
  if (GX_Fill* f = fill()) {
    f->draw(dc, qdc, view, std::as_const(*this).rect(), n, pts);
    return;
  }
  if (dc) {
    if (node) {
      RECT r = screen_rect();
      node->draw(dc, view, &r);
      return;
    }
    paint_points(dc, qdc, view, pts, n);
    return;
  }
  HDC sdc = qdc.GetDC();
  if (sdc && gx_view_weighted(*this)) {
    const int width = gx_view_pen_width(*this, GetDeviceCaps(sdc, LOGPIXELSX));
    const GX_System_Setting& s = gx_context::settings();
    COLORREF colour = qdc.cur_color() & 0xFFFFFF;
    if (colour == (COLORREF(s.get_long_val(gx_setting::long_background_colour)) & 0xFFFFFF))
      colour = ~colour & 0xFFFFFF;
    HPEN pen = CreatePen(PS_SOLID, width, colour);
    HGDIOBJ old = SelectObject(sdc, pen);
    if (node) {
      RECT r = screen_rect();
      node->draw(sdc, view, &r);
    } else {
      paint_points(sdc, qdc, view, pts, n);
    }
    SelectObject(sdc, old);
    DeleteObject(pen);
    return;
  }
  if (node) {
    RECT r = screen_rect();
    node->draw(qdc, view, &r);
    return;
  }
  paint_points(nullptr, qdc, view, pts, n);
}

void GX_Geom::translate(const Zy_Tran& t, int16_t mode) {
  if (mode == 1 && !segments_.is_view()) segments_.translate(t);
  GX_Drawable::translate(t, mode);
}

bool GX_Geom::is_closed() {
  const int n = segments_.count();
  return n > 0 && same_point(segments_[0], segments_[n - 1]);
}

double GX_Geom::get_param(const Zy_Pt&) { return 0.0; }
Zy_Pt GX_Geom::get_point_by_param(double) { return Zy_Pt(); }
bool GX_Geom::get_ptlist_by_params(double, double, Zy_Pt_List&) { return false; }
bool GX_Geom::build_by_param(GX_Geom*&, double, double) { return true; }
