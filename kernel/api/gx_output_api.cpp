// Drawing entity lists to a host's device context or to an image file.

#include "kernel/api/gx_output_api.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kernel/core/db/gx_entity_rect.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_walk_total.h"
#include "kernel/display/gx_export_image.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/window.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_void_list.h"
#include "zyimage/cx_image.h"

namespace {

// Points multiply from the left, so the factors act in reading order: c goes to the origin, the
// drawing is scaled, shifted, mirrored in y and shifted again. The flip negates the y of the first
// shift: (100, -50, 0) ends at pixel (100, 50), the middle of a 200 x 100 bitmap.
Zy_Tran fit_transform(const Zy_Pt& c, double scale, const Zy_Vec& shift_before_flip,
                      const Zy_Vec& shift_after_flip) {
  return translate_transf(Zy_Vec(-c.x, -c.y, -c.z)) * scale_transf(scale) *
         translate_transf(shift_before_flip) * reflect_transf(Zy_Vec(0.0, 1.0, 0.0)) *
         translate_transf(shift_after_flip);
}

uint32_t format_by_extension(const char* path) {
  if (is_file_ext(path, "BMP")) return CXIMAGE_FORMAT_BMP;
  if (is_file_ext(path, "GIF")) return CXIMAGE_FORMAT_GIF;
  if (is_file_ext(path, "TIF")) return CXIMAGE_FORMAT_TIF;
  if (is_file_ext(path, "PNG")) return CXIMAGE_FORMAT_PNG;
  if (is_file_ext(path, "WMF")) return CXIMAGE_FORMAT_WMF;
  return CXIMAGE_FORMAT_JPG;
}

// The product is formed in 64 bits because sides that each pass the first test can still overflow
// an int together: 60000 x 60000 is 3.6e9.
bool picture_allowed(int width, int height) {
  if (width > int(CxImage::kMaxDimension) || height > int(CxImage::kMaxDimension)) return false;
  return int64_t(width) * int64_t(height) <= g_export_image_max_pixels;
}

}  // namespace

Zy_Tran api_gx_draw_object_list_on_dc(HDC hdc, Zy_Void_List& list, int centre_x, int centre_y,
                                      int width, int height) {
  if (!hdc || list.is_empty() || width < 1 || height < 1) return Zy_Tran();
  Zy_Rect ext;
  if (!api_gx_get_entity_list_rect(list, ext)) return Zy_Tran();
  const double dx = ext.rb().x - ext.lt().x;
  const double dy = ext.lt().y - ext.rb().y;
  // A side of no length gives an infinite factor, so the other side decides.
  double s = std::min((width - 4) / dx, (height - 4) / dy);
  // Only a scale that is not finite is replaced; without this a single point would put infinities
  // into the transform.
  if (!std::isfinite(s)) s = 1.0;
  const Zy_Tran t = fit_transform(ext.center(), s, Zy_Vec(), Zy_Vec(centre_x, centre_y, 0.0));

  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(hdc, pen);
  Zy_Qdc qdc;
  GX_Walk_Total walks;
  for (Zy_Void_Node* n = list.head(); n; n = n->next()) {
    auto* e = static_cast<GX_Drawable*>(n->data());
    if (!e) continue;
    // Each entity gets a fresh copy, so nothing a draw call does to its view carries over to the
    // next one or into the returned transform.
    Zy_Tran view = t;
    e->draw(hdc, qdc, view);
  }
  // GDI does not free a pen that is still selected, so the old one goes back first.
  SelectObject(hdc, old);
  DeleteObject(pen);
  return t;
}

bool api_gx_draw_object_list_to_file(const char* path, Zy_Void_List& list, int width,
                                     int height, long background) {
  if (list.is_empty()) return false;
  Zy_Rect ext;
  if (!api_gx_get_entity_list_rect(list, ext)) return false;
  const double dx = ext.rb().x - ext.lt().x;
  const double dy = ext.lt().y - ext.rb().y;
  // Written as negated comparisons so that a NaN extent is refused as well.
  if (!(std::fabs(dx) >= 0.001) || !(std::fabs(dy) >= 0.001) || width <= 1 || height <= 1)
    return false;
  if (!picture_allowed(width, height)) return false;

  // No margin is kept here: extents of 400 x 200 in 800 x 600 give min(2, 3) = 2, a drawing 800 x
  // 400 pixels centred in the height.
  const double s = std::min(width / dx, height / dy);
  const int hw = width / 2, hh = height / 2;
  const Zy_Tran t = fit_transform(ext.center(), s, Zy_Vec(hw, -hh, 0.0), Zy_Vec());
  const COLORREF bg = COLORREF(background) & 0xFFFFFF;

  HDC screen = GetDC(nullptr);
  HDC mem = screen ? CreateCompatibleDC(screen) : nullptr;
  // Made from the screen's context, since a new memory context holds a monochrome bitmap and one
  // compatible with it would lose the colours.
  HBITMAP bmp = mem ? CreateCompatibleBitmap(screen, width, height) : nullptr;
  if (!bmp) {
    if (mem) DeleteDC(mem);
    if (screen) ReleaseDC(nullptr, screen);
    return false;
  }
  HGDIOBJ old_bmp = SelectObject(mem, bmp);
  HBRUSH bg_brush = CreateSolidBrush(bg);
  const RECT all{0, 0, width, height};
  FillRect(mem, &all, bg_brush);
  DeleteObject(bg_brush);

  Zy_Qdc qdc;
  GX_Walk_Total walks;
  for (Zy_Void_Node* n = list.head(); n; n = n->next()) {
    auto* e = static_cast<GX_Drawable*>(n->data());
    if (!e) continue;
    COLORREF c = COLORREF(e->general().color()) & 0xFFFFFF;
    // Both values are masked to 24 bits, so a set high byte cannot hide a match; white on white
    // becomes black.
    if (c == bg) c = ~c & 0xFFFFFF;
    HPEN pen = CreatePen(PS_SOLID, 0, c);
    HBRUSH brush = CreateSolidBrush(c);
    HGDIOBJ old_pen = SelectObject(mem, pen);
    HGDIOBJ old_brush = SelectObject(mem, brush);
    Zy_Tran view = t;
    e->draw(mem, qdc, view);
    SelectObject(mem, old_pen);
    SelectObject(mem, old_brush);
    DeleteObject(pen);
    DeleteObject(brush);
  }
  // The bitmap has to leave the memory context before it is read for saving or given to the
  // clipboard.
  SelectObject(mem, old_bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);

  bool ok = false;
  bool handed_over = false;
  if (path && *path) {
    CxImage image;
    ok = image.CreateFromHBITMAP(bmp) && image.Save(path, format_by_extension(path));
  } else if (OpenClipboard(nullptr)) {
    // The clipboard owns the bitmap once it took it.
    if (EmptyClipboard() && SetClipboardData(CF_BITMAP, bmp)) handed_over = ok = true;
    CloseClipboard();
  }
  // Freed after a save, good or failed, and when the clipboard did not take it.
  if (!handed_over) DeleteObject(bmp);
  return ok;
}
