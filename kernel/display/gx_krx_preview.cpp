// The preview picture a saved KRX file carries in its header: the drawing's extents fitted
// into the picture and drawn through the renderer's entity pass on black, so dark entities
// show in white. The header writer lives below the display layer; this file hands it the
// maker when the kernel library is loaded.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_rect.h"
#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/krx/gx_file_framing.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/window.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"

namespace {

constexpr int kWidth = GX_File_Header::kPreviewWidth;
constexpr int kHeight = GX_File_Header::kPreviewHeight;
// Extents thinner than this on either side give no picture.
constexpr double kMinSide = 0.001;
// The side an empty drawing is taken to have.
constexpr double kEmptySide = 1000.0;

// The bitmap's pixels, rows from the top, as 0x00BBGGRR.
bool read_pixels(HBITMAP bmp, std::vector<uint32_t>& pixels) {
  BITMAPINFO info = zy_dib_info_32(kWidth, kHeight);
  std::vector<uint32_t> bgrx(size_t(kWidth) * size_t(kHeight));
  HDC screen = GetDC(nullptr);
  const int lines = GetDIBits(screen, bmp, 0, kHeight, bgrx.data(), &info, DIB_RGB_COLORS);
  if (screen) ReleaseDC(nullptr, screen);
  if (lines != kHeight) return false;
  // A 32-bit DIB pixel holds blue, green, red, unused in byte order.
  pixels.resize(bgrx.size());
  for (size_t i = 0; i < bgrx.size(); ++i) {
    const uint32_t v = bgrx[i];
    pixels[i] = ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
  }
  return true;
}

// Draws the stream's drawing for the header. It needs the stream's operation with a current
// renderer, whose surface the entities draw through; a stream without one (the viewer
// control's save) and extents thinner than kMinSide get the no-preview form.
bool make_preview(GX_File_IO& io, std::vector<uint32_t>& pixels) {
  GX_Operation* op = io.op();
  GX_Drawing* drawing = io.drawing();
  if (!op || !drawing) return false;
  GX_Draw_Render* render = op->cur_draw_render();
  if (!render) return false;

  double w = kEmptySide, h = kEmptySide;
  Zy_Pt centre(0.0, 0.0, 0.0);
  Zy_Rect ext;
  if (api_gx_get_entity_list_rect(drawing->get_active_object_list(), ext)) {
    w = std::abs(ext.rb().x - ext.lt().x);
    h = std::abs(ext.lt().y - ext.rb().y);
    centre = ext.center();
  }
  if (!(w >= kMinSide) || !(h >= kMinSide) || !std::isfinite(w) || !std::isfinite(h))
    return false;

  // Centred, fitted, y growing downwards: (x, y) -> (75 + s(x - cx), 90 - s(y - cy)).
  const double s = std::min(kHeight / h, kWidth / w);
  const Zy_Tran view = translate_transf(Zy_Vec(-centre.x, -centre.y, -centre.z)) *
                       scale_transf(s) * reflect_transf(Zy_Vec(0.0, 1.0, 0.0)) *
                       translate_transf(Zy_Vec(kWidth / 2.0, kHeight / 2.0, 0.0));
  HBITMAP bmp = render->draw_entity_bitmap(*drawing, kWidth, kHeight, view, 0x000000);
  if (!bmp) return false;
  const bool ok = read_pixels(bmp, pixels);
  DeleteObject(bmp);
  return ok;
}

struct Install_Preview_Maker {
  Install_Preview_Maker() { GX_File_Header::set_preview_maker(&make_preview); }
} install_preview_maker;

}  // namespace
