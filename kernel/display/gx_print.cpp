// Printing a drawing: print_direct opens the default printer (the platform's printer DC
// takes the profile's "windows"/"device" entry, else the print system's default queue) and
// prints one page; print_drawing draws the model-space entities on any printer DC with the
// pen rule's print pens.

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_rect.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_drawable_of.h"
#include "kernel/core/gx_walk_total.h"
#include "kernel/display/gx_operation.h"
#include "kernel/display/gx_print.h"
#include "kernel/display/gx_paper_background.h"
#include "kernel/display/gx_pen_rule.h"
#include "platform/codec.h"
#include "platform/gdi/gdi.h"
#include "platform/ui_service.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_qdc.h"

namespace {

constexpr char kNoPrinter[] = "没有默认打印机,或者没有安装打印机!";
// Longest document name handed to the print system; longer file names are cut.
constexpr size_t kDocNameMax = 255;
constexpr double kInchPerMm = 0.03937;

// The file part of a drawing's path name, whichever separator stored data uses; "printer"
// when the name holds no directory.
std::string document_name(const GX_Drawing& d) {
  const char* raw = d.filename().ascii();
  std::string_view name(raw ? raw : "");
  const size_t cut = name.find_last_of("/\\");
  if (cut == std::string_view::npos) return "printer";
  return std::string(name.substr(cut + 1, kDocNameMax));
}

}  // namespace

bool GX_Operation::print_direct(GX_Drawing* d, double scale) {
  if (!d) d = drawing_.get();
  if (!d) return false;
  const std::string doc_name = document_name(*d);
  HDC dc = CreateDCA(nullptr, nullptr, nullptr, nullptr);
  if (!dc) {
    MessageBoxA(nullptr, zy::utf8_to_cp936(kNoPrinter).c_str(), get_app_title(), MB_ICONHAND);
    return false;
  }
  DOCINFOA doc;
  doc.lpszDocName = doc_name.c_str();
  bool ok = false;
  if (StartDocA(dc, &doc) > 0) {
    if (StartPage(dc) > 0) {
      const int saved = SaveDC(dc);
      ok = print_drawing(dc, d, scale);
      RestoreDC(dc, saved > 0 ? saved : -1);
      ok = EndPage(dc) > 0 && ok;
    }
    // An empty page is not a print: drop the job instead of handing out a blank sheet.
    if (ok) ok = EndDoc(dc) > 0;
    else AbortDoc(dc);
  }
  DeleteDC(dc);
  return ok;
}

bool GX_Operation::print_drawing(HDC dc, GX_Drawing* d, double scale) {
  if (!d) d = drawing_.get();
  if (!dc || !d) return false;
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  const double W = GetDeviceCaps(dc, HORZRES);
  const double H = GetDeviceCaps(dc, VERTRES);
  if (dpi <= 0 || W <= 0 || H <= 0) return false;

  // The extents exist only for a list with entities: test that before using them.
  GX_Object_List& list = d->object_list();
  Zy_Rect r;
  if (!list.get_head() || !api_gx_get_entity_list_rect(list, r)) return false;
  return gx_print_within(dc, *d, *this, r, scale);
}

bool gx_print_within(HDC dc, GX_Drawing& d, GX_Operation& op, const Zy_Rect& r, double scale) {
  if (!dc) return false;
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  const double W = GetDeviceCaps(dc, HORZRES);
  const double H = GetDeviceCaps(dc, VERTRES);
  if (dpi <= 0 || W <= 0 || H <= 0) return false;
  GX_Object_List& list = d.object_list();
  Zy_Pt lt = r.lt(), rb = r.rb();
  if (lt.y - rb.y == 0.0) lt.y += 1.0;
  if (rb.x - lt.x == 0.0) rb.x += 1.0;
  double s = std::min(W / std::abs(rb.x - lt.x), H / std::abs(lt.y - rb.y));
  if (scale > 0) s = dpi * scale * kInchPerMm;
  if (!std::isfinite(s) || s <= 0) return false;

  const Zy_Tran mirror = reflect_transf(Zy_Vec(0.0, 1.0, 0.0));
  Zy_Tran t;
  if (scale > 0) {
    const Zy_Pt pc = lt + (rb - lt) / 2.0;
    t = translate_transf(Zy_Vec(-pc.x, -pc.y, -pc.z)) * scale_transf(s) *
        translate_transf(Zy_Vec(W * 0.5, -(H * 0.5), 0.0)) * mirror;
  } else {
    t = translate_transf(Zy_Vec(-lt.x, -lt.y, -lt.z)) * scale_transf(s) * mirror;
  }

  Zy_Qdc surface;
  surface.bg_color(0xFFFFFF);
  {
    GX_Paper_Background white(op.system_setting(), &surface, 0xFFFFFF);
    GX_Walk_Total walks;
    GX_Pen_Walk::Setup pens;
    pens.dpi = dpi;
    pens.wide_mm = op.system_setting().get_real_val(gx_setting::real_print_line_width);
    pens.background = &white;
    GX_Pen_Walk walk(dc, surface, pens);
    GX_Drawable_Of drawable;
    for (GX_Object* o = list.get_head(); o; o = o->next())
      if (GX_Drawable* e = drawable(o)) walk.draw(*e, t);
  }
  if (GX_Draw_Render* view = op.draw_render()) view->invalidate();
  return true;
}
