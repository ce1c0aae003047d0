/*
 * Draws the active object list into a small bitmap and repacks the pixels as a headed 24-bit
 * picture in memory. The extents fix the view transform, the renderer draws with it, and GetDIBits
 * fetches 32-bit pixels that are then copied row by row. A failure at any checked step gives an
 * empty vector, never a partial picture.
 */
#include "exchange/convert/export_preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_rect.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/window.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"

namespace zydwg {

namespace {

// Low byte first, as the header's fields need: 150 is stored as 96 00 00 00 in hex. The four bytes
// must already exist in out.
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> export_preview(GX_Operation& op) {
  GX_Drawing* drawing = op.drawing();
  GX_Draw_Render* render = op.cur_draw_render();
  if (!drawing || !render) return {};
  Zy_Rect ext;
  if (!api_gx_get_entity_list_rect(drawing->get_active_object_list(), ext)) return {};
  const double w = std::fabs(ext.rb().x - ext.lt().x), h = std::fabs(ext.lt().y - ext.rb().y);
  // Negated comparisons also turn away NaN.
  if (!(w >= 0.001) || !(h >= 0.001) || !std::isfinite(w) || !std::isfinite(h)) return {};
  const Zy_Pt c = ext.center();
  // The tighter side decides: extents of 360 x 150 give min(1, 0.5), so the drawing fills 180 x
  // 75.
  const double s = std::min(kPreviewHeight / h, kPreviewWidth / w);
  // Centre to the origin, scale, flip y because bitmap rows run downwards, then move to the
  // bitmap's middle.
  const Zy_Tran view = translate_transf(Zy_Vec(-c.x, -c.y, -c.z)) * scale_transf(s) *
                       reflect_transf(Zy_Vec(0.0, 1.0, 0.0)) *
                       translate_transf(Zy_Vec(kPreviewWidth / 2.0, kPreviewHeight / 2.0, 0.0));
  HBITMAP bmp = render->draw_entity_bitmap(*drawing, kPreviewWidth, kPreviewHeight, view, 0);
  if (!bmp) return {};
  BITMAPINFO info = zy_dib_info_32(kPreviewWidth, kPreviewHeight);
  std::vector<uint32_t> bgrx(size_t(kPreviewWidth) * kPreviewHeight);
  HDC screen = GetDC(nullptr);
  const int lines = GetDIBits(screen, bmp, 0, kPreviewHeight, bgrx.data(), &info, DIB_RGB_COLORS);
  if (screen) ReleaseDC(nullptr, screen);
  // Freed before the line count is tested, so the failing path releases it too.
  DeleteObject(bmp);
  if (lines != kPreviewHeight) return {};

  // 24 bits, rows bottom-up and padded to four bytes, as the file formats keep pictures.
  const size_t stride = (size_t(kPreviewWidth) * 3 + 3) & ~size_t(3);
  // The zero fill also supplies the header fields not set below, among them compression 0, meaning
  // plain pixels.
  std::vector<uint8_t> dib(40 + stride * kPreviewHeight, 0);
  put32(dib, 0, 40);
  put32(dib, 4, kPreviewWidth);
  put32(dib, 8, kPreviewHeight);
  dib[12] = 1;   // planes
  dib[14] = 24;  // bits per pixel
  put32(dib, 20, uint32_t(stride * kPreviewHeight));
  for (int y = 0; y < kPreviewHeight; ++y) {
    // The top source row goes last: y 0 lands in row 149.
    uint8_t* row = dib.data() + 40 + stride * size_t(kPreviewHeight - 1 - y);
    for (int x = 0; x < kPreviewWidth; ++x) {
      const uint32_t v = bgrx[size_t(y) * kPreviewWidth + size_t(x)];
      row[3 * x] = uint8_t(v);
      row[3 * x + 1] = uint8_t(v >> 8);
      row[3 * x + 2] = uint8_t(v >> 16);
    }
  }
  return dib;
}

}  // namespace zydwg
