#pragma once

// The pixel stepping of a thin solid segment (our own addition to the GDI stand-in): the
// raster device strokes with it, and a frame's bands call it for segments that lie inside
// their rows, so both put the very same pixels.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace zy::gdi {

// Steps n pixels from px: each step moves by inc_low, or by inc_high when the remainder r
// (kept in [0, s2)) passes s2. The last pixel is written, not stepped past.
template <class Put>
inline void walk_pixels(uint32_t* px, int64_t n, int64_t r, int64_t dr, int64_t s2,
                        ptrdiff_t inc_low, ptrdiff_t inc_high, Put put) {
  for (int64_t k = 0;;) {
    put(px);
    if (++k == n) break;
    r += dr;
    if (r >= s2) {
      r -= s2;
      px += inc_high;
    } else {
      px += inc_low;
    }
  }
}

// A segment from (x0, y0) to (x1, y1), end pixel excluded, both ends inside the 32-bit pixels
// at `base` (stride in pixels), so every step is: each pixel set to `out`.
inline void solid_inside(uint32_t* base, ptrdiff_t stride, int64_t x0, int64_t y0, int64_t x1,
                         int64_t y1, uint32_t out) {
  const int64_t dx = x1 - x0, dy = y1 - y0;
  const int64_t adx = std::llabs(dx), ady = std::llabs(dy);
  const int64_t steps = adx >= ady ? adx : ady;
  if (steps == 0) return;
  const bool x_major = adx >= ady;
  const int64_t dir = (x_major ? dx : dy) > 0 ? 1 : -1;
  const int64_t dminor = x_major ? dy : dx;
  const int64_t s2 = 2 * steps;
  const int64_t dq = dminor < 0 ? -1 : (dminor == steps ? 1 : 0);
  const ptrdiff_t major_inc = x_major ? dir : dir * stride;
  const ptrdiff_t minor_inc = x_major ? stride : 1;
  const ptrdiff_t inc_low = major_inc + dq * minor_inc;
  uint32_t* px = base + ptrdiff_t(y0) * stride + x0;
  walk_pixels(px, steps, steps, 2 * dminor - dq * s2, s2, inc_low, inc_low + minor_inc,
              [out](uint32_t* p) { *p = out; });
}

}  // namespace zy::gdi
