#pragma once

// Line batches of the GDI stand-in (our own addition; see gdi.h for the rest).
#include "platform/gdi/gdi.h"

#include <cstdint>

// Many polylines into one memory DC with one pen, as a view's off-screen surface draws a
// frame of small lines: the DC and the pen are looked up once, when the batch opens or takes
// its pen, instead of on every call. Each draw reads the DC's state (mapping, clip, raster
// operation, bitmap) as it is then and draws what selecting the pen, with transparent gaps
// for a styled pen, and one Polyline per run would, without changing the DC's selection.
// The batch keeps its DC and pen alive; the caller closes it before deleting either.
struct ZyLineBatch;
// Null for a handle that is not a live DC.
ZYPLATFORM_API ZyLineBatch* zy_line_batch_open(HDC hdc);
// FALSE for a handle that is not a live pen; the batch then has none and draws nothing.
ZYPLATFORM_API BOOL zy_line_batch_pen(ZyLineBatch* batch, HPEN pen);
// `runs` polylines, run r the next counts[r] points of `pts`; runs under two points draw
// nothing. FALSE without a batch, a pen or points.
ZYPLATFORM_API BOOL zy_line_batch_draw(ZyLineBatch* batch, const POINT* pts, const int* counts,
                                       int runs);
// The same runs drawn as a solid pen of width 0 and colour c would draw them, with no pen
// handle: a frame of entities in many colours then changes no pen between them. FALSE
// (nothing drawn) where that pen would not be stroked straight into the DC's bitmap: the
// caller then draws with a pen of its own.
ZYPLATFORM_API BOOL zy_line_batch_draw_solid(ZyLineBatch* batch, COLORREF c, const POINT* pts,
                                             const int* counts, int runs);
ZYPLATFORM_API void zy_line_batch_close(ZyLineBatch* batch);

// The bitmap behind a batch, for segments its solid runs stroke straight into the pixels:
// a logical point (x, y) is the pixel (x + dx, y + dy); a segment with both ends inside
// `inside` (right and bottom excluded) is then zy::gdi::solid_inside with pixel(c), the very
// pixels zy_line_batch_draw_solid puts. Anything else goes through the batch.
struct ZyQuickLines {
  uint32_t* pixels = nullptr;
  ptrdiff_t stride = 0;  // in pixels
  RECT inside{0, 0, 0, 0};
  int64_t dx = 0, dy = 0;
  static uint32_t pixel(COLORREF c) {
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
  }
};
// Fills `out` when the batch's DC, as it is now, strokes solid runs straight into a 32-bit
// bitmap of its own through one clip rectangle; FALSE otherwise. Valid until the DC's
// selection, clip, mapping or raster operation changes.
ZYPLATFORM_API BOOL zy_line_batch_quick(ZyLineBatch* batch, ZyQuickLines* out);
