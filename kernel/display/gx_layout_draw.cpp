/*
 * Paints a paper layout onto a device context, or into a bitmap that is saved as an image file.
 * gx_draw_layout walks model space for each usable viewport, through gx_model_to_paper followed by
 * the paper-to-device transform and clipped to the viewport, and then draws the layout's own
 * entities. gx_export_layout_image takes its page from gx_layout_frame, which pads the result of
 * gx_layout_extents, and has gx_draw_layout paint a memory bitmap of that shape. Transforms are
 * composed left to right: the leftmost factor reaches a point first.
 */
#include "kernel/display/gx_layout_draw.h"

#include <algorithm>
#include <cmath>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_rect.h"
#include "kernel/core/db/gx_layout.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/core/gx_walk_total.h"
#include "kernel/display/gx_export_image.h"
#include "kernel/display/gx_paper_background.h"
#include "kernel/display/gx_pen_rule.h"
#include "platform/gdi/gdi_qt.h"
#include "platform/gdi/window.h"
#include "zybase/zy_qdc.h"
#include "zyimage/cx_image.h"

// With target (0, 0), no twist, view centre (10, 5), viewport centre (200, 100), height 100 and
// view height 50, k is 2 and the model point (12, 5) goes to (2, 0), (4, 0) and then (204, 100).
// On false `t` is left as it was.
bool gx_model_to_paper(const GX_Layout_Viewport& v, Zy_Tran& t) {
  // A view height of 0 divides to infinity or NaN, which the finite test below catches.
  const double k = v.height / v.view_height;
  if (!std::isfinite(k) || k <= 0 || !std::isfinite(v.twist)) return false;
  // Into the view's display coordinates (about the target, turned by the twist), then its
  // view centre onto the viewport's centre at the viewport's scale.
  t = translate_transf(Zy_Vec(-v.target.x, -v.target.y, 0.0)) * rotate_transf(v.twist) *
      translate_transf(Zy_Vec(-v.view_centre.x, -v.view_centre.y, 0.0)) * scale_transf(k) *
      translate_transf(Zy_Vec(v.centre.x, v.centre.y, 0.0));
  return true;
}

namespace {

void draw_list(GX_Object_List& list, const Zy_Tran& t, GX_Pen_Walk& walk) {
  // The list may hold objects that cannot be drawn; the cast passes over them.
  for (GX_Object* o = list.get_head(); o; o = o->next())
    if (auto* e = dynamic_cast<GX_Drawable*>(o)) walk.draw(*e, t);
}

}  // namespace

GX_Layout* gx_current_layout(GX_Drawing& d) {
  for (GX_Object* o = d.layout_list().get_head(); o; o = o->next()) {
    auto* l = dynamic_cast<GX_Layout*>(o);
    if (l && l->is_current() && (l->object_list().get_head() || !l->viewports().empty())) return l;
  }
  return nullptr;
}

bool gx_layout_extents(GX_Layout& layout, Zy_Rect& r) {
  bool any = false;
  Zy_Pt lo, hi;
  // Sorts the two corners first, so it takes them in any order.
  auto add = [&](const Zy_Pt& a, const Zy_Pt& b) {
    const Zy_Pt mn(std::min(a.x, b.x), std::min(a.y, b.y)), mx(std::max(a.x, b.x), std::max(a.y, b.y));
    // The first rectangle sets both corners; otherwise whatever lo and hi started with would be
    // merged into the extents.
    if (!any) lo = mn, hi = mx;
    lo = Zy_Pt(std::min(lo.x, mn.x), std::min(lo.y, mn.y));
    hi = Zy_Pt(std::max(hi.x, mx.x), std::max(hi.y, mx.y));
    any = true;
  };
  Zy_Rect entities;
  if (layout.object_list().get_head() && api_gx_get_entity_list_rect(layout.object_list(), entities))
    add(entities.lt(), entities.rb());
  for (const GX_Layout_Viewport& v : layout.viewports())
    add(Zy_Pt(v.centre.x - v.width / 2, v.centre.y - v.height / 2),
        Zy_Pt(v.centre.x + v.width / 2, v.centre.y + v.height / 2));
  if (!any) return false;
  // Paper y grows upwards, so the left-top corner takes the larger y. gx_layout_frame counts on
  // this for a height that is not negative.
  r = Zy_Rect(Zy_Pt(lo.x, hi.y), Zy_Pt(hi.x, lo.y));
  return true;
}

void gx_draw_layout(HDC dc, GX_Drawing& d, GX_Layout& layout, const Zy_Tran& paper_to_device,
                    GX_System_Setting& settings, COLORREF background, int pen_width,
                    bool print_pens) {
  if (!dc) return;
  Zy_Qdc surface;
  surface.bg_color(background);
  GX_Paper_Background paper(settings, &surface, background);
  GX_Walk_Total walks;
  GX_Pen_Walk::Setup setup;
  setup.print = print_pens;
  setup.dpi = GetDeviceCaps(dc, LOGPIXELSX);
  setup.wide_mm = settings.get_real_val(gx_setting::real_print_line_width);
  setup.screen_pixels = pen_width;
  setup.paper = background;
  setup.background = &paper;
  for (const GX_Layout_Viewport& v : layout.viewports()) {
    Zy_Tran to_paper;
    // Written as negated comparisons so that a NaN size is refused too. A viewport skipped here
    // does not stop the others or the paper entities.
    if (!(v.width > 0) || !(v.height > 0) || !gx_model_to_paper(v, to_paper)) continue;
    // Clipped to the viewport's rectangle on the page, within the clip the device has.
    const Zy_Pt corners[4] = {Zy_Pt(v.centre.x - v.width / 2, v.centre.y - v.height / 2),
                              Zy_Pt(v.centre.x + v.width / 2, v.centre.y - v.height / 2),
                              Zy_Pt(v.centre.x + v.width / 2, v.centre.y + v.height / 2),
                              Zy_Pt(v.centre.x - v.width / 2, v.centre.y + v.height / 2)};
    POINT px[4];
    for (int i = 0; i < 4; ++i) {
      const Zy_Pt p = corners[i] * paper_to_device;
      px[i] = POINT{LONG(std::lround(p.x)), LONG(std::lround(p.y))};
    }
    // Decided on the rounded pixels. It depends on the page's transform alone, not on the
    // viewport's twist; a page turned by a quarter has px[0].y != px[1].y and takes the polygon.
    const bool upright = px[0].y == px[1].y && px[2].y == px[3].y && px[0].x == px[3].x &&
                         px[1].x == px[2].x;
    // Saved for each viewport, so that its clip is gone before the next one and before the paper
    // entities.
    const int saved = SaveDC(dc);
    HRGN clip = nullptr;
    if (upright) {
      IntersectClipRect(dc, std::min(px[0].x, px[1].x), std::min(px[0].y, px[2].y),
                        std::max(px[0].x, px[1].x), std::max(px[0].y, px[2].y));
    } else {
      clip = CreatePolygonRgn(px, 4, ALTERNATE);
      SelectClipRgn(dc, clip);
    }
    {
      // Its pens go before the device context's state comes back.
      GX_Pen_Walk walk(dc, surface, setup);
      walk.leave_out(&v.frozen_layers);
      draw_list(d.object_list(), to_paper * paper_to_device, walk);
    }
    RestoreDC(dc, saved > 0 ? saved : -1);
    // Selecting a clip region copies it, so the handle is still ours to delete.
    if (clip) DeleteObject(clip);
  }
  // Paper entities come last and unclipped, so they lie over the model space seen through the
  // viewports.
  GX_Pen_Walk walk(dc, surface, setup);
  draw_list(layout.object_list(), paper_to_device, walk);
}

bool gx_layout_frame(GX_Layout& layout, Zy_Pt& lt, Zy_Pt& rb) {
  constexpr double kMargin = 0.02;
  Zy_Rect e;
  if (!gx_layout_extents(layout, e)) return false;
  // A layout of one horizontal (or upright) line has no height (or width) to scale: a side
  // that thin takes the long side's room.
  const double w = e.rb().x - e.lt().x, h = e.lt().y - e.rb().y;
  // An extent of 100 by 50 gets 2 and 1 of room. A horizontal line of 100 by 0 gets 2 on both
  // sides, since 0 < 100 * 0.02, and so a frame of 104 by 4 that can be scaled.
  const double dx = (w < h * kMargin ? h : w) * kMargin;
  const double dy = (h < w * kMargin ? w : h) * kMargin;
  lt = Zy_Pt(e.lt().x - dx, e.lt().y + dy, 0);
  rb = Zy_Pt(e.rb().x + dx, e.rb().y - dy, 0);
  return true;
}

bool gx_export_layout_image(HWND wnd, GX_Drawing& d, GX_Layout& layout,
                            GX_System_Setting& settings, const char* path, int height,
                            COLORREF background) {
  Zy_Pt lt, rb;
  if (!path || !gx_export_image_path_error(path).empty() || !gx_layout_frame(layout, lt, rb))
    return false;
  const double rw = rb.x - lt.x, rh = lt.y - rb.y;
  if (!(rw >= 0.001) || !(rh >= 0.001) || height <= 1) return false;
  // The height is given and the width follows the frame's shape, cut to whole pixels: a 104 by 54
  // frame at height 1000 is 1925 wide. The products stay in double, so a huge size cannot overflow
  // before it meets the limits.
  const double w = std::trunc(height * rw / rh), h = height;
  if (!(w > 1) || w > CxImage::kMaxDimension || h > CxImage::kMaxDimension ||
      w * h > double(g_export_image_max_pixels))
    return false;
  // The cut width can make the horizontal scale the smaller one, here 1925 / 104 against 1000 /
  // 54; taking the minimum keeps the whole frame inside the bitmap.
  const double k = std::min(h / rh, w / rw);
  const Zy_Pt c((lt.x + rb.x) / 2, (lt.y + rb.y) / 2, 0);
  const Zy_Tran paper_to_device = translate_transf(Zy_Vec(-c.x, -c.y, 0)) * scale_transf(k) *
                                  reflect_transf(Zy_Vec(0.0, 1.0, 0.0)) *
                                  translate_transf(Zy_Vec(w / 2, h / 2, 0.0));
  HDC wdc = GetDC(wnd);
  HDC mem = wdc ? CreateCompatibleDC(wdc) : nullptr;
  HBITMAP bmp = mem ? CreateCompatibleBitmap(wdc, int(w), int(h)) : nullptr;
  bool ok = false;
  if (bmp) {
    HGDIOBJ old = SelectObject(mem, bmp);
    RECT all{0, 0, int(w), int(h)};
    HBRUSH brush = CreateSolidBrush(background & 0xFFFFFF);
    FillRect(mem, &all, brush);
    DeleteObject(brush);
    gx_draw_layout(mem, d, layout, paper_to_device, settings, background & 0xFFFFFF, 0);
    // The bitmap has to leave the context before its pixels are read and before it is deleted.
    SelectObject(mem, old);
    CxImage image;
    image.SetXDPI(72);
    image.SetYDPI(72);
    const uint32_t format = gx_export_image_format(path);
    const bool direct = format == CXIMAGE_FORMAT_PNG || format == CXIMAGE_FORMAT_JPG ||
                        format == CXIMAGE_FORMAT_TIF;
    // PNG, JPG and TIF are saved from the bitmap's pixels directly. Other formats, or a null view,
    // go through a CxImage copy. Both routes must finish before DeleteObject.
    QImage pixels = direct ? zy_bitmap_view(bmp) : QImage();
    if (!pixels.isNull()) ok = image.SavePixels(std::move(pixels), path, format);
    else if (image.CreateFromHBITMAP(bmp)) ok = image.Save(path, format);
    DeleteObject(bmp);
  }
  if (mem) DeleteDC(mem);
  if (wdc) ReleaseDC(wnd, wdc);
  return ok;
}
