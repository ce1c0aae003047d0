// The control's view members: zooms, coordinate conversions, the active tool, and the
// settings tables of the view's operation.

#include <cmath>
#include <filesystem>
#include <memory>

#include "kernel/core/gx_kernel_globals.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_mouse_tool.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_image.h"
#include "kernel/text/gx_text_pieces.h"
#include "kernel/text/gx_text_style.h"
#include "platform/codec.h"
#include "viewer/dialogs/overview_dlgs.h"
#include "zyimage/cx_image.h"
#include "viewer/control/vuelix_ctrl.h"
#include "viewer/view/vuelix_view.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_tran.h"

namespace {

bool finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// Zoom factors a page may ask for; beyond these the transform loses its precision.
bool usable_factor(double f) { return std::isfinite(f) && f > 1e-6 && f < 1e6; }

// Pixels outside this range would not fit the renderer's integer coordinates.
bool usable_pixel(double v) { return std::isfinite(v) && std::fabs(v) < 1e9; }

// The point through one of the renderer's transforms; unchanged without a renderer.
void convert(CVuelixView* v, std::array<double, 2>& pt,
             const Zy_Tran& (GX_Draw_Render::*transform)() const) {
  GX_Draw_Render* r = v ? v->operation().draw_render() : nullptr;
  if (!r || !finite({pt[0], pt[1]})) return;
  const Zy_Pt p = Zy_Pt(pt[0], pt[1], 0) * (r->*transform)();
  pt = {p.x, p.y};
}

}  // namespace

int32_t CVuelixCtrl::ZoomView(double val) {
  if (!m_pView || !usable_factor(val)) return 0;
  m_pView->zoom_about(val, m_pView->width() / 2, m_pView->height() / 2);
  return 1;
}

int32_t CVuelixCtrl::ZoomWindow(double p0x, double p0y, double p1x, double p1y) {
  if (!m_pView || !finite({p0x, p0y, p1x, p1y}) || p0x == p1x || p0y == p1y) return 0;
  m_pView->operation().zoom_window(Zy_Pt(p0x, p0y, 0), Zy_Pt(p1x, p1y, 0));
  m_pView->invalidate();
  return 1;
}

int32_t CVuelixCtrl::PanView(double p0x, double p0y, double p1x, double p1y) {
  if (!m_pView || !finite({p0x, p0y, p1x, p1y, p1x - p0x, p1y - p0y})) return 0;
  m_pView->pan_drawing(Zy_Vec(p1x - p0x, p1y - p0y, 0.0));
  return 1;
}

int32_t CVuelixCtrl::ScaleView(double s, double bx, double by) {
  if (!m_pView || !usable_factor(s) || !usable_pixel(bx) || !usable_pixel(by)) return 0;
  m_pView->zoom_about(s, int(bx), int(by));
  return 0;
}

void CVuelixCtrl::OriginalSize() {
  GX_Draw_Render* r = m_pView ? m_pView->operation().draw_render() : nullptr;
  if (!r) return;
  const double factor = r->drawing_to_screen().scaling();
  if (!usable_factor(factor)) return;
  m_pView->zoom_about(1.0 / factor, m_pView->width() / 2, m_pView->height() / 2);
}

int32_t CVuelixCtrl::DrawingToScreen(std::array<double, 2>& pt) {
  convert(m_pView, pt, &GX_Draw_Render::drawing_to_screen);
  return 0;
}

int32_t CVuelixCtrl::ScreenToDrawing(std::array<double, 2>& pt) {
  convert(m_pView, pt, &GX_Draw_Render::screen_to_drawing);
  return 0;
}

void CVuelixCtrl::GetScreenRect(std::array<double, 4>& pts) {
  GX_Draw_Render* r = m_pView ? m_pView->operation().draw_render() : nullptr;
  if (!r) return;
  const RECT& c = r->quick_dc().client_rect();
  const Zy_Pt a = Zy_Pt(c.left, c.top, 0) * r->screen_to_drawing();
  const Zy_Pt b = Zy_Pt(c.right, c.bottom, 0) * r->screen_to_drawing();
  pts = {a.x, a.y, b.x, b.y};
}

int32_t CVuelixCtrl::GetCurToolID() {
  GX_Mouse_Tool* t = m_pView ? m_pView->operation().get_active_tool() : nullptr;
  return t ? t->id() : 0;
}

std::string CVuelixCtrl::GetCurToolName() {
  GX_Mouse_Tool* t = m_pView ? m_pView->operation().get_active_tool() : nullptr;
  return t ? t->title().to_cp936() : std::string();
}

int32_t CVuelixCtrl::SetActive() {
  if (m_pView) gx_set_active_operation(&m_pView->operation());
  return 0;
}

// A plain kernel tool the page follows through the control's mouse events. -219 and -220
// are refused (the result is 1 all the same).
int32_t CVuelixCtrl::SetCurTool(int32_t id, std::string name) {
  if (!m_pView || id == -219 || id == -220) return 1;
  // The operation owns the tool from here on and disposes of it with its other tools.
  auto* tool = new GX_Mouse_Tool(id, GX_String(name.c_str()), &m_pView->operation(), false);
  tool->is_snap(true);
  return 1;
}

int32_t CVuelixCtrl::HideWindowEx(int32_t wnd, int32_t) {
  if (!m_pView) return 0;
  if (wnd == 0 && m_pView->bird_view()) m_pView->bird_view()->hide();
  if (wnd == 1 && m_pView->eagle_view()) m_pView->eagle_view()->hide();
  return 0;
}

// A file that cannot be read leaves an empty picture, as the image library gives it.
int32_t CVuelixCtrl::SetBackImage(std::string file, int16_t mode, int32_t cx, int32_t cy) {
  GX_Draw_Render* r = m_pView ? m_pView->operation().draw_render() : nullptr;
  if (!r) return 0;
  // Only a plain file is read: a device or a pipe would never end.
  std::error_code ec;
  const bool plain = std::filesystem::is_regular_file(zy::cp936_to_utf8(file), ec);
  auto picture = plain ? std::make_unique<CxImage>(file.c_str(), DWORD(FindImageType(file.c_str())))
                       : std::make_unique<CxImage>();
  r->background_picture(std::move(picture), mode, cx, cy);
  return 0;
}

// The kernel's process-wide default style, made on first use.
int32_t CVuelixCtrl::SetDefaultTextStyle(std::string small_font, std::string big_font, int16_t) {
  gx_set_default_text_fonts(small_font.c_str(), big_font.c_str());
  return 0;
}

// The settings tables check their indexes; an index outside them reads 0 and writes nothing.
int32_t CVuelixCtrl::SetColor(int32_t id, int32_t colour) {
  SetDefaultLong(id, colour);
  return 0;
}
void CVuelixCtrl::SetDefaultLong(int32_t id, int32_t v) {
  if (m_pView) m_pView->operation().system_setting().set_long_val(id, v);
}
int32_t CVuelixCtrl::GetDefaultLong(int32_t id) {
  return m_pView ? m_pView->operation().system_setting().get_long_val(id) : 0;
}
void CVuelixCtrl::SetDefaultReal(int32_t id, double v) {
  if (m_pView && std::isfinite(v)) m_pView->operation().system_setting().set_real_val(id, v);
}
double CVuelixCtrl::GetDefaultReal(int32_t id) {
  return m_pView ? m_pView->operation().system_setting().get_real_val(id) : 0.0;
}
bool CVuelixCtrl::SetDefaultBool(int32_t id, bool v) {
  if (m_pView) m_pView->operation().system_setting().set_bool_val(id, v ? 1 : 0);
  return true;
}
bool CVuelixCtrl::GetDefaultBool(int32_t id) {
  return m_pView ? m_pView->operation().system_setting().get_bool_val(id) != 0 : true;
}
