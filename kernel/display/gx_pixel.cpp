/*
 * Turns drawing points into device pixels through a transform. map and map_all treat each point
 * alone and saturate coordinates that are too large, while runs works on a polyline and cuts it
 * against a box of 2^24 pixels either way before it rounds. Saturating the two ends of a long
 * segment separately would change its slope; cutting keeps its direction. One polyline can
 * therefore come back as several runs, or as none.
 */
#include "kernel/display/gx_pixel.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/gdi.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_tran.h"

namespace gx_pixel {
namespace {

// Well inside the saturation limit and far beyond any device.
constexpr double kSafe = double(1 << 24);

// NaN and infinite coordinates count as outside, so they also send runs down the cutting path.
bool safe(const Zy_Pt& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) <= kSafe &&
         std::fabs(p.y) <= kSafe;
}

POINT to_pixel(double x, double y) { return POINT{zy_saturate_pixel(x), zy_saturate_pixel(y)}; }

// Liang-Barsky against the safe box; false when nothing is left.
bool clip(const Zy_Pt& a, const Zy_Pt& b, double& t0, double& t1) {
  // On true the kept part is a + t * (b - a) for t from t0 to t1.
  t0 = 0.0;
  t1 = 1.0;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x + kSafe, kSafe - a.x, a.y + kSafe, kSafe - a.y};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this side: there is no crossing to divide for, so only a start outside the box
    // rejects the segment.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double r = q[i] / p[i];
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

}  // namespace

POINT map(const Zy_Pt& p, const Zy_Tran& t) {
  const Zy_Pt q = p * t;
  return to_pixel(q.x, q.y);
}

void map_all(const Zy_Pt* pts, int n, const Zy_Tran& t, std::vector<POINT>& out) {
  out.clear();
  if (!pts || n <= 0) return;
  out.reserve(size_t(n));
  for (int i = 0; i < n; ++i) out.push_back(map(pts[i], t));
}

void runs(const Zy_Pt* pts, int n, const Zy_Tran& t, std::vector<std::vector<POINT>>& out) {
  out.clear();
  if (!pts || n < 2) return;
  std::vector<Zy_Pt> m(static_cast<size_t>(n));
  bool all_safe = true;
  for (int i = 0; i < n; ++i) {
    m[size_t(i)] = pts[i] * t;
    all_safe = all_safe && safe(m[size_t(i)]);
  }
  if (all_safe) {
    std::vector<POINT> run;
    run.reserve(size_t(n));
    for (const Zy_Pt& p : m) run.push_back(to_pixel(p.x, p.y));
    out.push_back(std::move(run));
    return;
  }
  std::vector<POINT> run;
  auto flush = [&] {
    if (run.size() >= 2) out.push_back(run);
    run.clear();
  };
  for (int i = 1; i < n; ++i) {
    const Zy_Pt& a = m[size_t(i - 1)];
    const Zy_Pt& b = m[size_t(i)];
    double t0 = 0.0, t1 = 1.0;
    const bool finite = std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) &&
                        std::isfinite(b.y);
    if (!finite || !clip(a, b, t0, t1)) {
      flush();
      continue;
    }
    const double dx = b.x - a.x, dy = b.y - a.y;
    // The segment enters the box, or the last run has ended. From x = -2^25 to 0, t0 is 0.5 and
    // the new run starts at -2^24.
    if (t0 > 0.0 || run.empty()) {
      flush();
      run.push_back(to_pixel(a.x + t0 * dx, a.y + t0 * dy));
    }
    run.push_back(to_pixel(a.x + t1 * dx, a.y + t1 * dy));
    if (t1 < 1.0) flush();
  }
  flush();
}

}  // namespace gx_pixel
