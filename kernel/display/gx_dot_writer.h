#pragma once

// GX_Dot_Writer: the single-pixel dots of one drawing pass (entities under a pixel). On a
// frame's own raster surface -- a memory DC over a 32-bit screen-compatible bitmap, logical
// units equal to pixels, a rectangular clip -- a dot is one store into the bitmap, as a
// million dots through the checked SetPixelV would each look up the DC, build its clip and
// map the point. Anywhere else (printers, metafiles, the recorder, a mapped DC, a clip of
// several rectangles) each dot is SetPixelV. Either way a dot lands where and when SetPixelV
// would put it, so a pass that mixes dots with other drawing keeps its order.
//
// Borrows the DC; the bitmap selected into it when the writer is made must stay selected,
// and the clip and mapping unchanged, for the writer's life.

#include <cstddef>
#include <cstdint>

#include "kernel/zykern_export.h"
#include "platform/gdi/gdi.h"

class ZYKERN_API GX_Dot_Writer {
 public:
  explicit GX_Dot_Writer(HDC dc);
  GX_Dot_Writer(const GX_Dot_Writer&) = delete;
  GX_Dot_Writer& operator=(const GX_Dot_Writer&) = delete;

  // One pixel of colour c at (x, y) in the DC's logical units.
  void dot(int x, int y, COLORREF c) {
    if (!base_) {
      SetPixelV(dc_, x, y, c);
      return;
    }
    if (x < clip_.left || x >= clip_.right || y < clip_.top || y >= clip_.bottom) return;
    // The bitmap's pixels are 0xAARRGGBB with the alpha byte set, as the raster device writes.
    base_[ptrdiff_t(y) * stride_ + x] =
        0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
  }
  // True when dots go straight into the bitmap.
  bool direct() const { return base_ != nullptr; }

 private:
  HDC dc_;
  uint32_t* base_ = nullptr;
  ptrdiff_t stride_ = 0;  // in pixels
  RECT clip_{0, 0, 0, 0};
};
