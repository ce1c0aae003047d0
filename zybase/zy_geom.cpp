/*
 * Computes intersections, circles, projections, angles, sampled arcs, areas and containment for
 * points in the plane. Array routines share one check of pointer and count before they touch the
 * points, and the arc samplers that take angles share one rule for the sweep. Tests for parallel
 * or collinear input scale their tolerance by the lengths involved, so the size of the drawing
 * does not sway them. Results go to the caller's own variables, arrays or list.
 */
#include "zybase/zy_geom.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string_view>

#include "platform/codec.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_pt_set.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

bool bad_count(const void* pts, int n, int min) { return !pts || n < min || n > ZY_MAX_POINTS; }

// The counter-clockwise sweep from start to end: an end not above start adds whole turns,
// and a sweep above one turn is cut to one turn.
double ccw_sweep(double start, double end) {
  double sweep = end - start;
  // From 0 to -pi/2 the sweep is -pi/2, a quarter turn short, so ceil gives one turn and the
  // result is 3pi/2. The 1e-15 makes equal angles round up to one full turn instead of none.
  if (sweep <= 0.0) sweep += kTwoPi * std::ceil(-sweep / kTwoPi + 1e-15);
  return std::min(sweep, kTwoPi);
}

// Crossing of segments a-b and c-d in x and y, ends included; parallel segments give none.
bool segments_cross(const Zy_Pt& a, const Zy_Pt& b, const Zy_Pt& c, const Zy_Pt& d, Zy_Pt& x) {
  const double rx = b.x - a.x, ry = b.y - a.y;
  const double sx = d.x - c.x, sy = d.y - c.y;
  const double lr = std::hypot(rx, ry), ls = std::hypot(sx, sy);
  const double den = rx * sy - ry * sx;
  // den is the product of both lengths and the sine of the angle between them, so the limit is on
  // the angle alone. The length checks come first because et and eu divide by lr and ls.
  if (lr <= 0.0 || ls <= 0.0 || std::fabs(den) <= lr * ls * 1e-12) return false;
  const double qx = c.x - a.x, qy = c.y - a.y;
  // For (0, 0)-(10, 0) and (4, -1)-(4, 1), den = 20, t = 8 / 20 = 0.4 and u = 10 / 20 = 0.5, which
  // is the point (4, 0).
  const double t = (qx * sy - qy * sx) / den;
  const double u = (qx * ry - qy * rx) / den;
  // Turns the distance resabs into a step of each parameter, so segments that miss by no more than
  // that at an end still cross. The clamp below then keeps the point on a-b.
  const double et = resabs / lr, eu = resabs / ls;
  if (t < -et || t > 1.0 + et || u < -eu || u > 1.0 + eu) return false;
  const double tc = std::clamp(t, 0.0, 1.0);
  x = Zy_Pt(a.x + rx * tc, a.y + ry * tc, a.z + (b.z - a.z) * tc);
  return true;
}

}  // namespace

bool api_gx_lines_intersection(const Zy_Pt& p1, const Zy_Vec& d1, const Zy_Pt& p2,
                               const Zy_Vec& d2, Zy_Pt& out) {
  const double l1 = std::hypot(d1.x, d1.y), l2 = std::hypot(d2.x, d2.y);
  const double den = d1.x * d2.y - d1.y * d2.x;
  if (l1 <= 0.0 || l2 <= 0.0 || std::fabs(den) <= l1 * l2 * resmch) return false;
  // t is unbounded, as these are whole lines: the crossing may lie behind p1 or far beyond d1. On
  // a false return out is left as it was.
  const double t = ((p2.x - p1.x) * d2.y - (p2.y - p1.y) * d2.x) / den;
  out = Zy_Pt(p1.x + d1.x * t, p1.y + d1.y * t, p1.z + d1.z * t);
  return true;
}

bool api_gx_lines_intersection(const Zy_Pt* a, int na, const Zy_Pt* b, int nb, Zy_Pt_List& out) {
  if (bad_count(a, na, 2) || bad_count(b, nb, 2)) return false;
  bool found = false;
  // Tests every pair, so the cost grows with na times nb. Ends count, so a crossing at an inner
  // vertex of a polyline is added for both segments that meet there. Earlier contents of out stay.
  for (int i = 0; i + 1 < na; ++i)
    for (int j = 0; j + 1 < nb; ++j) {
      Zy_Pt x;
      if (segments_cross(a[i], a[i + 1], b[j], b[j + 1], x)) {
        out.add_tail(x, j);
        found = true;
      }
    }
  return found;
}

bool api_gx_get_3ptcircle(const Zy_Pt& p1, const Zy_Pt& p2, const Zy_Pt& p3, Zy_Pt& centre,
                          double& radius) {
  // Works relative to p1, which leaves (ux, uy) as the offset to the centre and its length as the
  // radius. For (0, 0), (2, 0) and (0, 2), d = 8 and both offsets are 8 / 8 = 1, so the radius is
  // the square root of 2.
  const double bx = p2.x - p1.x, by = p2.y - p1.y;
  const double cx = p3.x - p1.x, cy = p3.y - p1.y;
  const double d = 2.0 * (bx * cy - by * cx);
  const double scale = std::hypot(bx, by) * std::hypot(cx, cy);
  if (scale <= 0.0 || std::fabs(d) <= scale * 1e-12) return false;
  const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  const double ux = (cy * b2 - by * c2) / d;
  const double uy = (bx * c2 - cx * b2) / d;
  // Two of the points the same within resabs give no circle either.
  if (same_point(p1, p2) || same_point(p2, p3) || same_point(p1, p3)) return false;
  centre = Zy_Pt(p1.x + ux, p1.y + uy, p1.z);
  radius = std::hypot(ux, uy);
  return std::isfinite(radius);
}

Zy_Pt proj_pt_to_line(const Zy_Pt& p, const Zy_Pt& q, const Zy_Vec& dir) {
  const double l2 = dir.len_sq();
  // Written as a negated test so that a NaN length also returns q.
  if (!(l2 > 0.0)) return q;
  return q + dir * (((p - q) % dir) / l2);
}

double angle_between(const Zy_Vec& from, const Zy_Vec& to, const Zy_Vec& axis) {
  Zy_Vec n = axis;
  if (!n.normalise()) return 0.0;
  // Removes the part along the axis, leaving both vectors in the plane normal to it.
  const Zy_Vec f = from - n * (from % n);
  const Zy_Vec t = to - n * (to % n);
  if (f.len() <= resmch || t.len() <= resmch) return 0.0;
  // Both arguments carry the same factor, the product of the two lengths, so neither vector needs
  // unit length.
  double a = std::atan2(cross(f, t) % n, f % t);
  if (a < 0.0) a += kTwoPi;
  // A tiny negative angle plus a full turn can round to exactly 2pi, which would fall outside the
  // half-open range.
  if (a >= kTwoPi) a = 0.0;
  return a;
}

bool arc_to_ptset(const Zy_Pt& centre, double radius, double start, double end, int n,
                  Zy_Pt* pts) {
  if (bad_count(pts, n, 2) || !std::isfinite(radius) || !std::isfinite(start) ||
      !std::isfinite(end))
    return false;
  const double sweep = ccw_sweep(start, end);
  for (int i = 0; i < n; ++i) {
    // Dividing by n - 1 puts the last sample on the end angle; the minimum count of 2 keeps the
    // divisor from being zero.
    const double a = start + sweep * i / (n - 1);
    pts[i] = Zy_Pt(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a), centre.z);
  }
  return true;
}

bool arc_to_ptset(const Zy_Pt& centre, double radius, const Zy_Pt& from, const Zy_Pt& to, int n,
                  Zy_Pt* pts) {
  if (bad_count(pts, n, 2)) return false;
  const double a0 = (from - centre).angle2D();
  double a1 = (to - centre).angle2D();
  if (a1 <= a0) a1 += kTwoPi;
  if (!arc_to_ptset(centre, radius, a0, a1, n, pts)) return false;
  // Overwrites the computed ends, which carry rounding error and lie at radius even when the given
  // points do not.
  pts[0] = from;
  pts[n - 1] = to;
  return true;
}

bool ellipse_arc_to_ptset(const Zy_Pt& centre, double major, double minor, double start,
                          double end, double rotation, int n, Zy_Pt* pts) {
  if (bad_count(pts, n, 2) || !std::isfinite(major) || !std::isfinite(minor) ||
      !std::isfinite(start) || !std::isfinite(end) || !std::isfinite(rotation))
    return false;
  const double sweep = ccw_sweep(start, end);
  const double cr = std::cos(rotation), sr = std::sin(rotation);
  for (int i = 0; i < n; ++i) {
    // t is the ellipse's parameter, not the angle seen from the centre, so unequal axes give
    // unevenly spaced points.
    const double t = start + sweep * i / (n - 1);
    const double u = major * std::cos(t), v = minor * std::sin(t);
    pts[i] = Zy_Pt(centre.x + u * cr - v * sr, centre.y + u * sr + v * cr, centre.z);
  }
  return true;
}

double cal_pts_area(const Zy_Pt* pts, int n) {
  if (bad_count(pts, n, 3)) return 0.0;
  double twice = 0.0;
  // Relative to the first point: keeps precision for polygons far from the origin.
  const Zy_Pt& o = pts[0];
  // Sums a fan of triangles from o. Edges touching o add nothing, so the closing edge needs no
  // step of its own. The unit square gives 1 + 1 = 2, halved to 1.
  for (int i = 1; i + 1 < n; ++i)
    twice += (pts[i].x - o.x) * (pts[i + 1].y - o.y) - (pts[i + 1].x - o.x) * (pts[i].y - o.y);
  return twice / 2.0;
}

double cal_perimeter(const Zy_Pt* pts, int n) {
  if (bad_count(pts, n, 2)) return 0.0;
  double len = 0.0;
  for (int i = 0; i + 1 < n; ++i) len += (pts[i + 1] - pts[i]).len();
  return len;
}

bool is_pos_in_region(const Zy_Pt& p, const Zy_Pt* pts, int n) {
  if (bad_count(pts, n, 3)) return false;
  bool inside = false;
  // j trails i by one and starts at the last point, so the first pass handles the closing edge.
  for (int i = 0, j = n - 1; i < n; j = i++) {
    const Zy_Pt& a = pts[j];
    const Zy_Pt& b = pts[i];
    const Zy_Pt f = nearest_on_segment(Zy_Pt(p.x, p.y), Zy_Pt(a.x, a.y), Zy_Pt(b.x, b.y));
    // The boundary is settled before the parity count, which can go either way for a point on an
    // edge.
    if (std::hypot(p.x - f.x, p.y - f.y) <= resabs) return true;
    // Counts edges crossed by a ray towards positive x. Treating only one side as strict counts a
    // vertex at the ray's height consistently, and skips horizontal edges, for which the division
    // would be by zero.
    if ((a.y > p.y) != (b.y > p.y)) {
      const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
      if (p.x < x) inside = !inside;
    }
  }
  return inside;
}

void api_gx_reverse_pts(Zy_Pt* pts, int n) {
  if (!pts || n < 2) return;
  std::reverse(pts, pts + n);
}

bool is_file_ext(const char* path, const char* ext) {
  if (!path || !ext) return false;
  const size_t lp = std::strlen(path), le = std::strlen(ext);
  // The length test comes before the index so that the dot's position exists. For "a.ttf" and
  // "ttf" it is 5 - 3 - 1 = 1. An empty ext never matches, and ext is given without its dot.
  if (le == 0 || lp < le + 1 || path[lp - le - 1] != '.') return false;
  return zy::iequals_mbcs(std::string_view(path + lp - le, le), ext);
}
