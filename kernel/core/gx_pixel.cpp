#include "kernel/core/gx_pixel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "kernel/core/gx_drawable.h"
#include "platform/gdi/gdi.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_tran.h"

namespace gx_pixel {
namespace {

// Well inside the saturation limit and far beyond any device.
constexpr double kSafe = double(1 << 24);

// pts[0..n) mapped by view into out, as a surface maps them, with their pixel box, when all
// lie inside the surface's clip box; false (out and box left undefined) when one does not.
// The box is then screen_box's: both saturate the same doubles.
bool map_inside(const Zy_Pt* pts, int n, const Zy_Tran& view, const Zy_Qdc& surface, POINT* out,
                RECT& box) {
  const RECT& c = surface.client_rect();
  const double x0 = c.left - Zy_Qdc::kClipBorder, y0 = c.top - Zy_Qdc::kClipBorder;
  const double x1 = c.right + Zy_Qdc::kClipBorder, y1 = c.bottom + Zy_Qdc::kClipBorder;
  for (int i = 0; i < n; ++i) {
    const Zy_Pt q = pts[i] * view;
    // Written so that NaN is outside: the surface clips what lies outside.
    if (!(q.x >= x0 && q.x <= x1 && q.y >= y0 && q.y <= y1)) return false;
    out[i] = zy_pixel_point(q);
    widen(box, out[i], i == 0);
  }
  return n > 0;
}

}  // namespace

POINT map(const Zy_Pt& p, const Zy_Tran& t) { return zy_pixel_point(p * t); }

void map_all(const Zy_Pt* pts, int n, const Zy_Tran& t, std::vector<POINT>& out) {
  out.clear();
  if (!pts || n <= 0) return;
  out.reserve(size_t(n));
  for (int i = 0; i < n; ++i) out.push_back(map(pts[i], t));
}

void runs(const Zy_Pt* pts, int n, const Zy_Tran& t, std::vector<std::vector<POINT>>& out) {
  zy_pixel_runs(pts, n, t, -kSafe, -kSafe, kSafe, kSafe, out);
}

void polyline(HDC hdc, const Zy_Pt* pts, int n, const Zy_Tran& t) {
  std::vector<std::vector<POINT>> pieces;
  runs(pts, n, t, pieces);
  for (const auto& r : pieces) {
    if (r.size() == 2) {
      MoveToEx(hdc, r[0].x, r[0].y, nullptr);
      LineTo(hdc, r[1].x, r[1].y);
    } else {
      Polyline(hdc, r.data(), int(r.size()));
    }
  }
}

void widen(RECT& box, const POINT& p, bool first) {
  if (first) {
    box = RECT{p.x, p.y, p.x, p.y};
    return;
  }
  box.left = std::min(box.left, p.x);
  box.top = std::min(box.top, p.y);
  box.right = std::max(box.right, p.x);
  box.bottom = std::max(box.bottom, p.y);
}

bool ends_meet(const Zy_Pt& p, const Zy_Pt& q) {
  if (std::fabs(p.x - q.x) > resabs || std::fabs(p.y - q.y) > resabs ||
      std::fabs(p.z - q.z) > resabs)
    return false;
  return same_point(p, q);
}

bool segment(GX_Drawable& e, const Zy_Qdc& surface, const Zy_Tran& view, POINT ends[2]) {
  int bytes = 0;
  const Zy_Pt* pts = e.display_points(bytes);
  if (!pts || bytes != int(2 * sizeof(Zy_Pt))) return false;
  // A closed outline draws a third point.
  if (ends_meet(pts[0], pts[1])) return false;
  RECT box;
  if (!map_inside(pts, 2, view, surface, ends, box)) return false;
  e.screen_rect(box);
  return true;
}

}  // namespace gx_pixel
