#include "kernel/core/gx_fill.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/core/gx_paint_scope.h"
#include "platform/gdi/gdi.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"
#include "zyimage/cx_image.h"

namespace {

HDC target_dc(HDC dc, const Zy_Qdc& qdc) { return dc ? dc : qdc.GetDC(); }

// Rounds half up; the pixel helper then saturates what lies far off the surface.
LONG round_pixel(double v) { return zy_saturate_pixel(std::floor(v + 0.5)); }

}  // namespace

GX_Fill::GX_Fill() = default;

GX_Fill::GX_Fill(int32_t color, uint16_t alpha) : color_(color), alpha_(alpha > 255 ? 255 : alpha) {
  if (alpha_ < 255) create_image();
}

GX_Fill::~GX_Fill() = default;

void GX_Fill::color(int32_t c) {
  if (c == color_) return;
  color_ = c;
  create_image();
}

void GX_Fill::alpha(uint16_t a) {
  if (a > 255 || a == alpha_) return;
  alpha_ = a;
  create_image();
}

void GX_Fill::create_image() {
  if (!image_) image_ = std::make_unique<CxImage>(CXIMAGE_FORMAT_UNKNOWN);
  if (!image_->Create(kImageSize, kImageSize, 24)) {
    image_.reset();
    return;
  }
  const COLORREF c = COLORREF(color_) & 0xFFFFFF;
  for (LONG y = 0; y < kImageSize; ++y)
    for (LONG x = 0; x < kImageSize; ++x) image_->SetPixelColor(x, y, c);
  if (!image_->AlphaIsValid()) image_->AlphaCreate();
  image_->AlphaSet(BYTE(alpha_));
}

void GX_Fill::draw(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view, const Zy_Rect& rect, int count,
                   const Zy_Pt* pts) {
  if (alpha_ < 255 && image_)
    draw_clipped(dc, qdc, view, rect, count, pts);
  else
    draw_solid(dc, qdc, view, rect, count, pts);
}

void GX_Fill::draw_clipped(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view, const Zy_Rect& rect,
                           int count, const Zy_Pt* pts) {
  if (!image_ || !pts || count < 3) return;
  dc = target_dc(dc, qdc);
  if (!dc) return;
  const Zy_Pt& lt = rect.lt();
  const Zy_Pt& rb = rect.rb();
  const double dx = rb.x - lt.x;
  const double dy = lt.y - rb.y;
  // An outline without width or height encloses nothing; it must not reach the division.
  if (!std::isfinite(dx) || !std::isfinite(dy) || dx == 0.0 || dy == 0.0) return;
  const POINT a = zy_pixel_point(lt * view);
  const POINT b = zy_pixel_point(rb * view);
  const double sw = double(b.x) - double(a.x);
  const double sh = double(b.y) - double(a.y);
  if (sw == 0.0 || sh == 0.0) return;

  // Each outline point keeps its place within the rectangle. The signed screen extents keep
  // this right for views that do not turn y upside down.
  std::vector<POINT> ring(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const double fx = (pts[i].x - lt.x) / dx;
    const double fy = (lt.y - pts[i].y) / dy;
    ring[size_t(i)] = POINT{round_pixel(a.x + sw * fx), round_pixel(a.y + sh * fy)};
  }
  HRGN clip = CreatePolygonRgn(ring.data(), count, ALTERNATE);
  if (!clip) return;
  // The outline narrows any clip the caller set (a named view's paper, say) rather than
  // replacing it, and the caller's clip comes back afterwards.
  RECT box{};
  if (GetClipBox(dc, &box) != ERROR) {
    HRGN outer = CreateRectRgnIndirect(&box);
    if (outer) {
      CombineRgn(clip, clip, outer, RGN_AND);
      DeleteObject(outer);
    }
  }
  const int saved = SaveDC(dc);
  SelectClipRgn(dc, clip);
  const RECT target{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                    std::max(a.y, b.y)};
  image_->Draw(dc, target, nullptr, false);
  if (saved > 0)
    RestoreDC(dc, saved);
  else
    SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
}

void GX_Fill::draw_solid(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view, const Zy_Rect&, int count,
                         const Zy_Pt* pts) {
  // A translucent fill whose image could not be made shows nothing rather than hiding what
  // lies beneath.
  if (alpha_ < 255 || !pts || count < 3) return;
  dc = target_dc(dc, qdc);
  if (!dc) return;
  std::vector<POINT> ring(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) ring[size_t(i)] = zy_pixel_point(pts[i] * view);
  const COLORREF c = COLORREF(color_) & 0xFFFFFF;
  GX_Paint_Scope paint(dc, PS_SOLID, 0, c);
  const int old_mode = SetPolyFillMode(dc, ALTERNATE);
  Polygon(dc, ring.data(), count);
  if (old_mode) SetPolyFillMode(dc, old_mode);
}

void GX_Fill::draw_rect(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view, const Zy_Pt& p1,
                        const Zy_Pt& p2) {
  if (!image_) return;
  dc = target_dc(dc, qdc);
  if (!dc) return;
  const POINT a = zy_pixel_point(p1 * view);
  const POINT b = zy_pixel_point(p2 * view);
  const RECT target{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                    std::max(a.y, b.y)};
  image_->Draw(dc, target, nullptr, false);
}
