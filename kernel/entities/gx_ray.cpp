#include "kernel/entities/gx_ray.h"

#include <cmath>
#include <limits>

#include "kernel/core/db/gx_line_type.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_mouse_tool.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_xline.h"
#include "platform/gdi/gdi.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_qdc.h"

namespace {

// Margin in pixels around the clip box, so wide pens and line ends are not cut visibly.
constexpr double kMargin = 4.0;

// Cuts the parameter range [t0, t1] of a + t d to the box; false when nothing is left.
bool clip_to_box(const Zy_Pt& a, const Zy_Vec& d, const RECT& box, double& t0, double& t1) {
  const double lo[2] = {box.left - kMargin, box.top - kMargin};
  const double hi[2] = {box.right + kMargin, box.bottom + kMargin};
  const double p[2] = {a.x, a.y}, v[2] = {d.x, d.y};
  for (int k = 0; k < 2; ++k) {
    if (std::fabs(v[k]) < 1e-12) {
      if (p[k] < lo[k] || p[k] > hi[k]) return false;
      continue;
    }
    double ta = (lo[k] - p[k]) / v[k], tb = (hi[k] - p[k]) / v[k];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
  }
  return t0 < t1 && std::isfinite(t0) && std::isfinite(t1);
}

}  // namespace

void GX_Line::draw_unbounded(HDC dc, Zy_Qdc& qdc, Zy_Tran& view, bool both_ways) {
  segment_set().clear();
  screen_rect(RECT{-1, -1, -1, -1});
  RECT box{};
  if (dc) {
    if (GetClipBox(dc, &box) == ERROR) return;
  } else {
    box = qdc.client_rect();
  }
  // One drawing unit along the line maps to d on the surface (the view is affine), so the
  // parameter found on the surface is the distance from the start in drawing units.
  const Zy_Vec dir = direction();
  const Zy_Pt a = start_ * view;
  const Zy_Vec d = (start_ + dir) * view - a;
  const double inf = std::numeric_limits<double>::infinity();
  double t0 = both_ways ? -inf : 0.0, t1 = inf;
  if (std::hypot(d.x, d.y) < 1e-9 || !clip_to_box(a, d, box, t0, t1)) return;
  // The piece starts and ends on whole patterns counted from the start point, an even number
  // of them (dashing centres the pattern on the piece), so the dashes keep their places
  // while the view moves.
  if (GX_Line_Type* type = general().line_type()) {
    const double period = type->pattern_length() * general().line_scale();
    if (std::isfinite(period) && period > 0.0 && (t1 - t0) / period < 1e6) {
      t0 = std::floor(t0 / period) * period;
      double n = std::ceil((t1 - t0) / period);
      if (std::fmod(n, 2.0) != 0.0) n += 1.0;
      t1 = t0 + n * period;
    }
  }
  const Zy_Pt piece[2] = {start_ + dir * t0, start_ + dir * t1};
  segment_set().init(piece, 2);
  build_draw_node_with_ltype(segment_set(), true);
  GX_Geom::draw(dc, qdc, view);
}

bool GX_Line::pick_unbounded(const Zy_Pt& p, double tol, Zy_Pt& snapped, int& code,
                             GX_Mouse_Tool* tool, bool both_ways, int base_code) const {
  if ((p - start_).len() <= tol) {
    snapped = start_;
    code = base_code;
    return true;
  }
  const Zy_Vec dir = direction();
  // Without a tool or renderer (a host calling directly) the plan-view test applies.
  GX_Draw_Render* render = nullptr;
  if (tool && tool->operation()) render = tool->operation()->cur_draw_render();
  Zy_Tran view;
  const bool in_view = render && render->display_mode() != 0;
  if (in_view) view = render->system_tran();
  // The pick point is turned with the line (the identity in a plan view).
  Zy_Pt a = start_ * view, q = p * view;
  Zy_Vec d = (start_ + dir) * view - a;
  const double dz = d.z, az = a.z;
  a.z = q.z = d.z = 0.0;
  const double dd = d.x * d.x + d.y * d.y;
  if (!(dd > 0.0)) return false;
  const double t = ((q.x - a.x) * d.x + (q.y - a.y) * d.y) / dd;
  if (!both_ways && t < 0.0) return false;
  Zy_Pt foot = a + d * t;
  if (!((foot - q).len() < tol)) return false;
  if (in_view) {
    foot.z = az + dz * t;
    bool ok = false;
    snapped = foot * view.inverse(&ok);
    if (!ok) return false;
  } else {
    snapped = start_ + dir * t;
  }
  code = gx_snap::snap_near_line;
  return true;
}

void GX_Ray::build_draw() { segment_set().clear(); }
