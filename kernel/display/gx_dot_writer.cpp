#include "kernel/display/gx_dot_writer.h"

#include <algorithm>

#include <QImage>

#include "platform/gdi/gdi_qt.h"

GX_Dot_Writer::GX_Dot_Writer(HDC dc) : dc_(dc) {
  if (!dc || GetObjectType(dc) != OBJ_MEMDC || GetMapMode(dc) != MM_TEXT) return;
  // Logical units must be the bitmap's pixels: no origin, scale, turn or mirror.
  // Far probes: a scale off by more than a pixel's rounding over a bitmap's width shows.
  constexpr LONG kFar = 1 << 20;
  POINT probe[3] = {{0, 0}, {kFar, 0}, {0, kFar}};
  if (!LPtoDP(dc, probe, 3) || probe[0].x != 0 || probe[0].y != 0 || probe[1].x != kFar ||
      probe[1].y != 0 || probe[2].x != 0 || probe[2].y != kFar)
    return;
  RECT box{0, 0, 0, 0};
  const int kind = GetClipBox(dc, &box);
  if (kind != SIMPLEREGION && kind != NULLREGION) return;
  // A view of the bitmap's own pixels (null for anything but a 32-bit screen-compatible one).
  const QImage view = zy_bitmap_view(HBITMAP(GetCurrentObject(dc, OBJ_BITMAP)));
  if (view.isNull() || view.depth() != 32 || view.bytesPerLine() % 4 != 0) return;
  if (kind == NULLREGION) box = RECT{0, 0, 0, 0};
  box.left = std::max<LONG>(box.left, 0);
  box.top = std::max<LONG>(box.top, 0);
  box.right = std::min<LONG>(box.right, view.width());
  box.bottom = std::min<LONG>(box.bottom, view.height());
  clip_ = box;
  stride_ = ptrdiff_t(view.bytesPerLine() / 4);
  // The view reads the bitmap's memory in place; writing through it is writing the bitmap.
  base_ = reinterpret_cast<uint32_t*>(const_cast<uchar*>(view.constBits()));
}
