/*
 * Turns drawing positions held as doubles into GDI calls for markers, lines, rectangles, arcs and
 * ellipses. Double coordinates are converted to pixels by saturation, so huge values cannot wrap.
 * Closed shapes other than filled rectangles and outline rectangles meet in one ring routine that
 * either fills or outlines, and curves are first flattened to straight pieces. Long polylines take
 * a separate path that maps, clips and splits them into runs without drawing, leaving the drawing
 * to the caller. The only shared state read is g_y_dir, which decides which way angles turn on
 * screen.
 */
#include "zybase/zy_draw.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/gdi/gdi.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_tran.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Flattening of circles, arcs and ellipses; enough for rubber bands and markers.
constexpr int kCurveSegments = 64;

LONG px(double v) { return zy_saturate_pixel(v); }

bool finite(const Zy_Pt& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Liang-Barsky: clips a-b to the box; false when nothing is left. t0/t1 give the kept part.
bool clip_segment(const Zy_Pt& a, const Zy_Pt& b, double x0, double y0, double x1, double y1,
                  double& t0, double& t1) {
  // The kept part is a parameter range along a-b, narrowed by one box side at a time. For a = (0,
  // 0), b = (10, 0) and a box with x from 2 to 8 around y = 0, the left side gives -2 / -10 = 0.2
  // and the right side 8 / 10 = 0.8, so t0 = 0.2 and t1 = 0.8.
  t0 = 0.0;
  t1 = 1.0;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - x0, x1 - a.x, a.y - y0, y1 - a.y};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this side, so there is no crossing and r would divide by zero. The segment is
    // either wholly beyond the side or not limited by it; a zero-length segment takes this branch
    // four times.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double r = q[i] / p[i];
    // A negative p means the segment comes in across this side, so r can only raise t0; a positive
    // one means it goes out, so r can only lower t1.
    if (p[i] < 0.0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
  }
  return t0 <= t1;
}

// Draws a closed ring: filled with the selected brush, or as an outline through Polyline so
// that the selected brush is not touched.
void ring(HDC hdc, std::vector<POINT>& pts, int fill) {
  if (pts.size() < 2) return;
  if (fill) {
    Polygon(hdc, pts.data(), int(pts.size()));
  } else {
    // Polyline does not close a figure by itself. This lengthens the caller's vector by one point.
    pts.push_back(pts.front());
    Polyline(hdc, pts.data(), int(pts.size()));
  }
}

// The drawing's counter-clockwise sense in pixel coordinates.
double ccw_sign() { return g_y_dir ? -1.0 : 1.0; }

std::vector<POINT> ellipse_points(const Zy_Pt& c, double a, double b, double rotation) {
  std::vector<POINT> pts;
  pts.reserve(kCurveSegments);
  // Only the sine of the rotation changes sign: that reverses the turn where pixel y runs down.
  // The samples need no such change, since an unrotated ellipse is symmetric about its axes.
  const double s = ccw_sign();
  const double cr = std::cos(rotation), sr = std::sin(rotation) * s;
  for (int i = 0; i < kCurveSegments; ++i) {
    const double t = kTwoPi * i / kCurveSegments;
    const double x = a * std::cos(t), y = b * std::sin(t);
    pts.push_back(POINT{px(c.x + x * cr - y * sr), px(c.y + x * sr + y * cr)});
  }
  return pts;
}

}  // namespace

void zy_pixel_runs(const Zy_Pt* pts, int n, const Zy_Tran& t, double x0, double y0, double x1,
                   double y1, std::vector<POINT>& points, std::vector<int>& counts) {
  points.clear();
  counts.clear();
  if (!pts || n < 2) return;
  // Most polylines lie wholly in the box: map and convert in one pass.
  bool inside = true;
  // A NaN coordinate fails these comparisons, so non-finite points end the fast pass too and are
  // dealt with by the clipping loop.
  for (int i = 0; i < n && inside; ++i) {
    const Zy_Pt q = pts[i] * t;
    inside = q.x >= x0 && q.x <= x1 && q.y >= y0 && q.y <= y1;
    if (inside) points.push_back(zy_pixel_point(q));
  }
  if (inside) {
    counts.push_back(n);
    return;
  }
  // Discards what the fast pass pushed before it met a point outside; the clipping loop starts
  // over from pts[0].
  points.clear();
  size_t run_start = 0;
  // Ends the open run, which is everything in points from run_start on. A lone point is removed
  // again, so the lengths in counts keep adding up to points.size().
  auto flush = [&] {
    const size_t len = points.size() - run_start;
    if (len >= 2)
      counts.push_back(int(len));
    else
      points.resize(run_start);
    run_start = points.size();
  };
  Zy_Pt a = pts[0] * t;
  for (int i = 1; i < n; ++i) {
    const Zy_Pt b = pts[i] * t;
    double t0 = 0.0, t1 = 1.0;
    // Nothing of this segment is visible or computable, so the run ends here and the next segment
    // starts afresh from b.
    if (!finite(a) || !finite(b) || !clip_segment(a, b, x0, y0, x1, y1, t0, t1)) {
      flush();
      a = b;
      continue;
    }
    const double dx = b.x - a.x, dy = b.y - a.y;
    // A new run needs its first point: either the segment enters the box partway or no run is
    // open. Otherwise a is already the last point stored. With x limited to 0..10, the mapped
    // points x = -5, 5, 15 give t0 = 0.5 and store 0 and 5, then t1 = 0.5 stores 10: one run of
    // three.
    if (t0 > 0.0 || points.size() == run_start) {
      flush();
      points.push_back(zy_pixel_point(Zy_Pt(a.x + t0 * dx, a.y + t0 * dy)));
    }
    points.push_back(zy_pixel_point(Zy_Pt(a.x + t1 * dx, a.y + t1 * dy)));
    // A segment cut short at its far end cannot continue the run.
    if (t1 < 1.0) flush();
    a = b;
  }
  flush();
}

void zy_pixel_runs(const Zy_Pt* pts, int n, const Zy_Tran& t, double x0, double y0, double x1,
                   double y1, std::vector<std::vector<POINT>>& out) {
  out.clear();
  std::vector<POINT> points;
  std::vector<int> counts;
  zy_pixel_runs(pts, n, t, x0, y0, x1, y1, points, counts);
  // The runs lie end to end in points, so the offset of each is the sum of the lengths before it.
  size_t at = 0;
  for (int c : counts) {
    out.emplace_back(points.begin() + std::ptrdiff_t(at), points.begin() + std::ptrdiff_t(at + size_t(c)));
    at += size_t(c);
  }
}

void api_gx_draw_point(HDC hdc, const Zy_Pt& p, int style, int size, int flag) {
  if (!hdc) return;
  const LONG x = px(p.x), y = px(p.y);
  const LONG s = std::max(size, 1);
  switch (style) {
    case ZY_MARK_SQUARE: {
      std::vector<POINT> pts{{x - s, y - s}, {x + s, y - s}, {x + s, y + s}, {x - s, y + s}};
      ring(hdc, pts, flag);
      break;
    }
    // LineTo leaves out its end pixel, so each stroke aims one further to make the arms equal: x =
    // 10 and s = 3 draws from 7 towards 14 and sets 7 to 13.
    case ZY_MARK_CROSS:
      MoveToEx(hdc, x - s, y, nullptr);
      LineTo(hdc, x + s + 1, y);
      MoveToEx(hdc, x, y - s, nullptr);
      LineTo(hdc, x, y + s + 1);
      break;
    case ZY_MARK_CENTRE:
      MoveToEx(hdc, x - s, y - s, nullptr);
      LineTo(hdc, x + s + 1, y + s + 1);
      MoveToEx(hdc, x + s, y - s, nullptr);
      LineTo(hdc, x - s - 1, y + s + 1);
      break;
    case ZY_MARK_CIRCLE: {
      // The centre goes in as the untruncated p, not x and y, so each outline point is truncated
      // only once, after the offset is added.
      auto pts = ellipse_points(p, s, s, 0.0);
      ring(hdc, pts, flag);
      break;
    }
    case ZY_MARK_DIAMOND: {
      std::vector<POINT> pts{{x, y - s}, {x + s, y}, {x, y + s}, {x - s, y}};
      ring(hdc, pts, flag);
      break;
    }
    default:
      MoveToEx(hdc, x, y, nullptr);
      // With the end pixel left out, this one-pixel line sets just (x, y).
      LineTo(hdc, x + 1, y);
      break;
  }
}

void api_gx_draw_line(HDC hdc, const Zy_Pt& a, const Zy_Pt& b) {
  if (!hdc) return;
  MoveToEx(hdc, px(a.x), px(a.y), nullptr);
  LineTo(hdc, px(b.x), px(b.y));
}

void api_gx_draw_line(HDC hdc, int x1, int y1, int x2, int y2) {
  if (!hdc) return;
  MoveToEx(hdc, x1, y1, nullptr);
  LineTo(hdc, x2, y2);
}

void api_gx_draw_rect(HDC hdc, const Zy_Pt& a, const Zy_Pt& b, double grow, int fill) {
  if (!hdc) return;
  const double g = std::isfinite(grow) ? grow : 0.0;
  // The corners are sorted before growing, so a and b may come in any order and a positive grow
  // always moves the edges outward.
  const LONG l = px(std::min(a.x, b.x) - g), r = px(std::max(a.x, b.x) + g);
  const LONG t = px(std::min(a.y, b.y) - g), btm = px(std::max(a.y, b.y) + g);
  if (fill) {
    // Rectangle leaves out the right and bottom edges; include them as the outline does.
    Rectangle(hdc, l, t, r + 1, btm + 1);
    return;
  }
  // Rectangle would also paint the interior with the selected brush, so the outline is a polyline
  // whose fifth point repeats the first.
  const POINT pts[5] = {{l, t}, {r, t}, {r, btm}, {l, btm}, {l, t}};
  Polyline(hdc, pts, 5);
}

void api_gx_draw_triangle(HDC hdc, const Zy_Pt& a, const Zy_Pt& b, const Zy_Pt& c, int fill) {
  if (!hdc) return;
  std::vector<POINT> pts{zy_pixel_point(a), zy_pixel_point(b), zy_pixel_point(c)};
  ring(hdc, pts, fill);
}

void api_gx_draw_circle(HDC hdc, const Zy_Pt& c, double r, int fill) {
  api_gx_draw_ellipse(hdc, c, r, r, 0.0, fill);
}

void api_gx_draw_ellipse(HDC hdc, const Zy_Pt& c, double major, double minor, double rotation,
                         int fill) {
  if (!hdc || !std::isfinite(major) || !std::isfinite(minor) || !std::isfinite(rotation)) return;
  // A negative semi-axis is taken by its size; circles arrive here too, so the same holds for a
  // negative radius.
  auto pts = ellipse_points(c, std::fabs(major), std::fabs(minor), rotation);
  ring(hdc, pts, fill);
}

void api_gx_draw_arc(HDC hdc, const Zy_Pt& start, const Zy_Pt& end, const Zy_Pt& centre,
                     double r) {
  if (!hdc || !std::isfinite(r)) return;
  r = std::fabs(r);
  const double s = ccw_sign();
  // Angles measured in the drawing's sense so that the sweep always increases.
  const double a0 = std::atan2(s * (start.y - centre.y), start.x - centre.x);
  // An end at or before the start is moved on by whole turns, so equal directions draw a full
  // circle.
  double a1 = std::atan2(s * (end.y - centre.y), end.x - centre.x);
  while (a1 <= a0) a1 += kTwoPi;
  // Points in proportion to the sweep: a quarter turn gives 64 / 4 + 1 = 17. The minimum of 2
  // keeps n - 1 from being zero below.
  const int n = std::max(2, int(std::ceil((a1 - a0) / kTwoPi * kCurveSegments)) + 1);
  std::vector<POINT> pts;
  pts.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    const double a = a0 + (a1 - a0) * i / (n - 1);
    // Start and end supply directions only, the distance coming from r. Multiplying by s again
    // takes the angle back to pixel coordinates.
    pts.push_back(POINT{px(centre.x + r * std::cos(a)), px(centre.y + s * r * std::sin(a))});
  }
  Polyline(hdc, pts.data(), int(pts.size()));
}
