/*
 * Ranks the pixel formats of a device context by penalty points. The constructor compares a
 * candidate with the wanted descriptor once and stores the outcome, Score3D adds up the points,
 * and FindOptimalPixelFormat keeps the record with the strictly lowest sum.
 */
#include "kernel/display/gx_pixel_format.h"

ComparePixelFormat::ComparePixelFormat(const PIXELFORMATDESCRIPTOR& w,
                                       const PIXELFORMATDESCRIPTOR& c) {
  // same_bit wants the flag equal on both sides; offers objects only when the flag is wanted and
  // the candidate lacks it.
  auto same_bit = [&](DWORD bit) { return (w.dwFlags & bit) == (c.dwFlags & bit); };
  auto offers = [&](DWORD bit) { return !(w.dwFlags & bit) || (c.dwFlags & bit); };
  generic_match = same_bit(PFD_GENERIC_FORMAT);
  double_buffer_match = same_bit(PFD_DOUBLEBUFFER);
  window_ok = offers(PFD_DRAW_TO_WINDOW);
  bitmap_ok = offers(PFD_DRAW_TO_BITMAP);
  color_equal = w.cColorBits == c.cColorBits;
  depth_equal = w.cDepthBits == c.cDepthBits;
  stencil_equal = w.cStencilBits == c.cStencilBits;
  stencil_deficit = int(w.cStencilBits) - int(c.cStencilBits);
  color_deficit = int(w.cColorBits) - int(c.cColorBits);
  depth_deficit = int(w.cDepthBits) - int(c.cDepthBits);
}

int ComparePixelFormat::Score3D() const {
  int score = 0;
  for (bool ok : {generic_match, double_buffer_match, window_ok, bitmap_ok})
    if (!ok) score += 256;
  // A surplus gives a negative deficit and costs nothing. Wanting 24 depth bits and getting 16
  // adds 2 * 8 = 16.
  if (!color_equal && color_deficit > 0) score += 4 * color_deficit;
  if (!depth_equal && depth_deficit > 0) score += 2 * depth_deficit;
  if (!stencil_equal && stencil_deficit > 0) score += stencil_deficit;
  return score;
}

bool ComparePixelFormat::IsBetter3D(const ComparePixelFormat* other) const {
  return other && Score3D() < other->Score3D();
}

int FindOptimalPixelFormat(HDC hdc, PIXELFORMATDESCRIPTOR* wanted) {
  if (!wanted) return 0;
  ComparePixelFormat best;
  int best_index = 0;
  // With a null descriptor the call only returns the highest format index, or 0 on failure, and
  // then the loop does not run.
  const int n = DescribePixelFormat(hdc, 0, 0, nullptr);
  for (int i = 1; i <= n; ++i) {
    PIXELFORMATDESCRIPTOR pfd{};
    if (!DescribePixelFormat(hdc, i, sizeof(pfd), &pfd)) continue;
    ComparePixelFormat rec(*wanted, pfd);
    if (rec.IsBetter3D(&best)) {
      best = rec;
      best_index = i;
    }
  }
  return best_index;
}
