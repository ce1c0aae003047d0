// Image export of a drawing region: the entities are drawn through the drawing surface into a
// memory bitmap, which CxImage encodes by the path's extension or the clipboard takes.

#include "kernel/display/gx_export_image.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_paint_scope.h"
#include "kernel/core/db/gx_area_index.h"
#include "kernel/core/gx_walk_total.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_pen_cache.h"
#include "kernel/display/gx_pen_rule.h"
#include "kernel/display/gx_operation.h"
#include "kernel/display/gx_paper_background.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_qt.h"
#include "platform/gdi/window.h"
#include "platform/paths.h"
#include "platform/ui_service.h"
#include "zybase/zy_globals.h"
#include "zyimage/cx_image.h"

int64_t g_export_image_max_pixels = int64_t(1) << 28;

namespace {

constexpr char kCaption[] = "Kadrel Error Message";
constexpr char kTooLarge[] =
    "The image is too large,Out of memery! \n Help web: https://morvik.invalid/help\n"
    "Email:support@morvik.invalid";

std::string lower_extension(const char* path) {
  const std::string_view p(path ? path : "");
  const size_t slash = p.find_last_of("/\\");
  const size_t dot = p.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string ext(p.substr(dot + 1));
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool overlaps(const Zy_Rect& e, const Zy_Rect& v) {
  if (e.rb().x < v.lt().x || e.lt().x > v.rb().x) return false;
  const double e0 = std::min(e.lt().y, e.rb().y), e1 = std::max(e.lt().y, e.rb().y);
  const double v0 = std::min(v.lt().y, v.rb().y), v1 = std::max(v.lt().y, v.rb().y);
  return e1 >= v0 && e0 <= v1;
}

// True when a w x h picture may be allocated: within the pixel cap and within what the
// raster library can encode.
bool size_allowed(double w, double h) {
  if (!(w * h <= double(g_export_image_max_pixels))) return false;
  return w <= double(CxImage::kMaxDimension) && h <= double(CxImage::kMaxDimension);
}

void report_too_large(HWND owner) { MessageBoxA(owner, kTooLarge, kCaption, MB_OK); }

// The one entity pass of every picture made from a drawing: a bitmap compatible with the
// window's DC, filled with the background, each visible entity (within the region, when one
// is given) drawn through the view in its colour, a colour equal to the background in its
// complement. The entities were built against the screen's background, which need not be
// this one: for the pass, they and the settings they read take the picture's. Line weights
// are drawn as the view draws them, at `dpi` (0: the device's; below 0 thin, as previews are
// too small for them). Null when the bitmap cannot be made; the caller owns the result.
HBITMAP draw_entities(GX_Draw_Render& render, GX_Drawing& drawing, HWND wnd, int width,
                      int height, const Zy_Tran& view, COLORREF background, int pen_width,
                      const Zy_Rect* region, int dpi) {
  HDC wdc = GetDC(wnd);
  HDC mem = wdc ? CreateCompatibleDC(wdc) : nullptr;
  HBITMAP bmp = mem ? CreateCompatibleBitmap(wdc, width, height) : nullptr;
  if (!bmp) {
    if (mem) DeleteDC(mem);
    if (wdc) ReleaseDC(wnd, wdc);
    return nullptr;
  }
  HGDIOBJ old_bmp = SelectObject(mem, bmp);
  HBRUSH bg = CreateSolidBrush(background);
  const RECT all{0, 0, width, height};
  FillRect(mem, &all, bg);
  DeleteObject(bg);

  GX_Object_List& list = drawing.get_active_object_list();
  if (dpi == 0) dpi = GetDeviceCaps(mem, LOGPIXELSX);
  {
    GX_Paper_Background paper(gx_context::settings(), &render.quick_dc(), background);
    GX_Walk_Total walks;
    GX_Pen_Cache pens(mem);
    auto paint = [&](GX_Drawable* e) {
      if (!e->general().visibility()) return;
      const Zy_Rect& r = std::as_const(*e).rect();
      if (region && !overlaps(r, *region) && !gx_id::unbounded(e->object_id())) return;
      COLORREF c = COLORREF(e->general().color()) & 0xFFFFFF;
      if (c == background) c = ~c & 0xFFFFFF;
      const int wide = dpi > 0 ? std::max(pen_width, gx_view_pen_width(*e, dpi)) : pen_width;
      pens.pen(false, PS_SOLID, wide, c);
      pens.brush(c);
      paper.prepare(*e);
      Zy_Tran t = view;
      e->draw(mem, render.quick_dc(), t);
    };
    // A window asks the area index; the whole drawing walks the list.
    GX_Area_Index* index = region ? GX_Area_Index::of(list) : nullptr;
    if (index) {
      std::vector<GX_Drawable*> found;
      index->query(region->lt().x, region->lt().y, region->rb().x, region->rb().y, found);
      for (GX_Drawable* e : found) paint(e);
    } else {
      for (GX_Object* o = list.get_head(); o; o = o->next())
        if (auto* e = dynamic_cast<GX_Drawable*>(o)) paint(e);
    }
  }
  SelectObject(mem, old_bmp);
  DeleteDC(mem);
  ReleaseDC(wnd, wdc);
  return bmp;
}

struct Export_Job {
  GX_Draw_Render& render;
  const char* path;
  int width, height;
  Zy_Tran view;
  COLORREF background;
  int pen_width;
  const Zy_Rect* region;  // null: every entity, no culling
  int32_t dpi;            // 0: none stored
};

bool run(const Export_Job& job) {
  GX_Drawing* drawing = job.render.drawing();
  const bool to_file = job.path && *job.path;
  if (!drawing) return false;
  if (to_file && !gx_export_image_path_error(job.path).empty()) return false;
  HWND wnd = job.render.operation() ? job.render.operation()->wnd() : nullptr;
  if (wnd && !IsWindow(wnd)) wnd = nullptr;
  if (!size_allowed(job.width, job.height)) {
    report_too_large(wnd);
    return false;
  }

  HBITMAP bmp = draw_entities(job.render, *drawing, wnd, job.width, job.height, job.view,
                              job.background, job.pen_width, job.region, job.dpi);
  if (!bmp) {
    report_too_large(wnd);
    return false;
  }

  bool ok = false;
  bool handed_over = false;
  if (to_file) {
    CxImage image;
    if (job.dpi > 0) {
      image.SetXDPI(job.dpi);
      image.SetYDPI(job.dpi);
    }
    const uint32_t format = gx_export_image_format(job.path);
    // Formats Qt encodes take the drawn bitmap's own pixels; the others go through a copy in
    // the image library's layout.
    const bool direct = format == CXIMAGE_FORMAT_PNG || format == CXIMAGE_FORMAT_JPG ||
                        format == CXIMAGE_FORMAT_TIF;
    QImage pixels = direct ? zy_bitmap_view(bmp) : QImage();
    if (!pixels.isNull())
      ok = image.SavePixels(std::move(pixels), job.path, format);
    else if (image.CreateFromHBITMAP(bmp))
      ok = image.Save(job.path, format);
  } else if (OpenClipboard(wnd)) {
    if (EmptyClipboard() && SetClipboardData(CF_BITMAP, bmp)) handed_over = ok = true;
    CloseClipboard();
  }
  if (!handed_over) DeleteObject(bmp);
  return ok;
}

}  // namespace

uint32_t gx_export_image_format(const char* path) {
  const std::string ext = lower_extension(path);
  if (ext == "bmp") return CXIMAGE_FORMAT_BMP;
  if (ext == "gif") return CXIMAGE_FORMAT_GIF;
  if (ext == "tif" || ext == "tiff") return CXIMAGE_FORMAT_TIF;
  if (ext == "png") return CXIMAGE_FORMAT_PNG;
  if (ext == "wmf") return CXIMAGE_FORMAT_WMF;
  if (ext == "jpg" || ext == "jpeg" || ext == "jpe" || ext == "jfif") return CXIMAGE_FORMAT_JPG;
  return 0;
}

std::string gx_export_image_path_error(const char* path) {
  if (!path || !*path) return "no file name";
  const std::string_view p(path);
  const char last = p.back();
  if (last == '/' || last == '\\') return "the path names a directory";
  if (gx_export_image_format(path) == 0) return "unknown image file extension";
  namespace fs = std::filesystem;
  const fs::path native(zy::to_native_path(p));
  std::error_code ec;
  if (fs::is_directory(native, ec)) return "the path names a directory";
  fs::path dir = native.parent_path();
  if (dir.empty()) dir = ".";
  if (!fs::is_directory(dir, ec)) return "the directory does not exist";
  return {};
}

bool GX_Draw_Render::export_image(const char* path, Zy_Rect& region, int32_t /*width*/,
                                  int32_t height, int16_t /*kind*/, int32_t background,
                                  int32_t dpi) {
  const double rw = region.rb().x - region.lt().x;
  const double rh = region.lt().y - region.rb().y;
  if (!(std::abs(rw) >= 0.001) || !(std::abs(rh) >= 0.001)) return false;
  const double h = height;
  const double w = h * rw / rh;
  if (!(w > 1) || !(h > 1)) return false;
  // Checked before the integer conversion: a thin, tall region asks for any width.
  const double wt = std::trunc(w), ht = std::trunc(h);
  if (!size_allowed(wt, ht)) {
    report_too_large(operation() ? operation()->wnd() : nullptr);
    return false;
  }
  const double k = std::min(h / rh, w / rw);
  const Zy_Pt c = region.center();
  const Zy_Tran view = translate_transf(Zy_Vec(-c.x, -c.y, -c.z)) * scale_transf(k) *
                       reflect_transf(Zy_Vec(0.0, 1.0, 0.0)) *
                       translate_transf(Zy_Vec(w / 2, h / 2, 0.0));
  const COLORREF bg = COLORREF(background) & 0xFFFFFF;
  return run(Export_Job{*this, path, int(wt), int(ht), view, bg, 0, &region, dpi});
}

bool GX_Draw_Render::export_image_old(const char* path, Zy_Rect& region, int32_t width,
                                      int32_t height, int16_t /*kind*/, int32_t background,
                                      int32_t /*unused*/) {
  const double rw = region.rb().x - region.lt().x;
  const double rh = region.lt().y - region.rb().y;
  if (!(std::abs(rw) >= 0.001) || !(std::abs(rh) >= 0.001)) return false;
  if (width <= 1 || height <= 1) return false;
  if (!size_allowed(width, height)) {
    report_too_large(operation() ? operation()->wnd() : nullptr);
    return false;
  }
  const double k = std::min(width / rw, height / rh);
  const Zy_Pt c = region.center();
  const Zy_Tran view = translate_transf(Zy_Vec(-c.x, -c.y, -c.z)) * scale_transf(k) *
                       translate_transf(Zy_Vec(width / 2, -(height / 2), 0.0)) *
                       reflect_transf(Zy_Vec(0.0, 1.0, 0.0));
  const COLORREF bg = COLORREF(background) & 0xFFFFFF;
  return run(Export_Job{*this, path, width, height, view, bg, 1, nullptr, 0});
}

HBITMAP GX_Draw_Render::draw_entity_bitmap(GX_Drawing& drawing, int width, int height,
                                           const Zy_Tran& view, COLORREF background) {
  if (width <= 0 || height <= 0 || !size_allowed(width, height)) return nullptr;
  HWND wnd = operation() ? operation()->wnd() : nullptr;
  if (wnd && !IsWindow(wnd)) wnd = nullptr;
  return draw_entities(*this, drawing, wnd, width, height, view, background & 0xFFFFFF, 0,
                       nullptr, -1);
}
