/*
 * Turns closed outlines into integer pixel polygons. Mapped points go to the pixel overload, which
 * rejects non-finite input and cuts the outline against the four box sides in turn, each cut
 * working on the last one's result. Conversion to LONG comes last, when the coordinates are
 * already held to the box.
 */
#include "kernel/entities/gx_clip_polygon.h"

#include <cmath>

#include "platform/gdi/gdi.h"
#include "zybase/zy_tran.h"

namespace gx_clip {

namespace {

// One side of the box: keep points with sign * coord(axis) <= sign * limit.
std::vector<Zy_Pt> clip_side(const std::vector<Zy_Pt>& in, int axis, double sign, double limit) {
  // Walks the edges a to b, the closing edge included, keeping inside points and adding each
  // crossing. With axis 0, sign 1 and limit 10, an edge from x 4 to x 16 gives t 0.5 and a new
  // point at x 10.
  std::vector<Zy_Pt> out;
  const size_t n = in.size();
  auto inside = [&](const Zy_Pt& p) { return sign * p[axis] <= sign * limit; };
  for (size_t i = 0; i < n; ++i) {
    const Zy_Pt& a = in[i];
    const Zy_Pt& b = in[(i + 1) % n];
    const bool ia = inside(a), ib = inside(b);
    if (ia) out.push_back(a);
    if (ia != ib) {
      // The ends lie on different sides of the limit, so the divisor is not zero.
      const double t = (limit - a[axis]) / (b[axis] - a[axis]);
      Zy_Pt x(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, 0.0);
      // Exactly on the side: t can round to an end point when the edge is huge.
      (axis == 0 ? x.x : x.y) = limit;
      out.push_back(x);
    }
  }
  return out;
}

}  // namespace

Box surface_box(HDC dc) {
  const int w = dc ? GetDeviceCaps(dc, HORZRES) : 0, h = dc ? GetDeviceCaps(dc, VERTRES) : 0;
  if (w <= 0 || h <= 0) return {-16384.0, -16384.0, 16384.0, 16384.0};
  constexpr double kMargin = 256.0;
  return {-kMargin, -kMargin, double(w) + kMargin, double(h) + kMargin};
}

std::vector<POINT> polygon_pixels(const std::vector<Zy_Pt>& pts, const Box& box) {
  std::vector<Zy_Pt> poly = pts;
  for (const Zy_Pt& p : poly)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
  poly = clip_side(poly, 0, 1.0, box.x1);
  if (!poly.empty()) poly = clip_side(poly, 0, -1.0, box.x0);
  if (!poly.empty()) poly = clip_side(poly, 1, 1.0, box.y1);
  if (!poly.empty()) poly = clip_side(poly, 1, -1.0, box.y0);
  std::vector<POINT> out;
  out.reserve(poly.size());
  // Truncation goes toward zero: 3.7 gives 3 and -3.7 gives -3.
  for (const Zy_Pt& p : poly) out.push_back({LONG(std::trunc(p.x)), LONG(std::trunc(p.y))});
  return out;
}

std::vector<POINT> polygon_pixels(const std::vector<Zy_Pt>& pts, const Zy_Tran& t, const Box& box) {
  std::vector<Zy_Pt> mapped;
  mapped.reserve(pts.size());
  for (const Zy_Pt& p : pts) mapped.push_back(p * t);
  return polygon_pixels(mapped, box);
}

}  // namespace gx_clip
