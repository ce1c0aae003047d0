#include "kernel/core/gx_pixel.h"

#include <cstddef>

#include "platform/gdi/gdi.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_tran.h"

namespace gx_pixel {
namespace {

// Well inside the saturation limit and far beyond any device.
constexpr double kSafe = double(1 << 24);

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

}  // namespace gx_pixel
