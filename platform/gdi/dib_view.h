#pragma once

// Read access to caller-owned DIB memory described by a BITMAPINFO (internal).

#include "platform/gdi/gdi.h"

#include <QImage>

namespace zy::gdi {

struct DibView {
  int width = 0;
  int height = 0;
  int bpp = 0;
  int stride = 0;
  bool top_down = false;
  const uint8_t* bits = nullptr;
  const RGBQUAD* colors = nullptr;
  int ncolors = 0;

  // Checks the header (sizes capped, supported formats); `bits` may be null to only check.
  bool init(const BITMAPINFO* info, const void* bits, UINT usage);
  // 0x00RRGGBB at (x, y), y counted from the top.
  uint32_t get(int x, int y) const;
  QImage to_qimage() const;
};

}  // namespace zy::gdi
