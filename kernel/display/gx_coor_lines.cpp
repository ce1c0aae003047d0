/*
 * Draws the coordinate aids of a view: the axis icon and one of two grids. draw() takes the flags
 * from the renderer's operation, or from the kernel context if there is none; the icon has its own
 * flag, and the drawing grid goes before the screen grid when both are set. The icon and the
 * drawing grid are carried from drawing coordinates to pixels by the transform passed in. The
 * screen grid works the other way: it divides the client area and converts pixel positions back to
 * drawing coordinates for its labels.
 */
#include "kernel/display/gx_coor_lines.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/core/gx_kernel_context.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_draw_ttf_text.h"
#include "kernel/display/gx_operation.h"
#include "kernel/core/gx_paint_scope.h"
#include "platform/gdi/gdi.h"
#include "platform/numfmt.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"

namespace {

// The three channels are equal, so the blue-green-red order of a COLORREF makes no difference.
constexpr COLORREF kIconColour = 0xAAAAAA;

GX_System_Setting& settings_of(GX_Draw_Render& r) {
  return r.operation() ? r.operation()->system_setting() : gx_context::settings();
}

HFONT grid_font(int escapement) {
  // Escapement counts in tenths of a degree, so 900 gives text that reads upwards.
  return CreateFontA(16, 0, escapement, 0, 0, 0, 0, 0, DEFAULT_CHARSET, OUT_STROKE_PRECIS,
                     CLIP_STROKE_PRECIS, DRAFT_QUALITY, 0x31, GX_Draw_TTF_Text::default_face());
}

void text_out(HDC dc, int x, int y, const char* s) { TextOutA(dc, x, y, s, int(std::strlen(s))); }

// Pen, brush and font of one grid pass; restored and deleted at the end.
class Grid_Tools {
 public:
  Grid_Tools(HDC dc, COLORREF c, int escapement) : paint_(dc, PS_SOLID, 0, c), dc_(dc) {
    font(c, escapement);
  }
  void font(COLORREF c, int escapement) {
    HFONT f = grid_font(escapement);
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, c);
    // The new font is selected before the former one is deleted, because GDI must not delete a
    // font still selected in a DC. Only the first call keeps what it replaced, the DC's own font;
    // on later calls that is a font made here.
    HGDIOBJ old = SelectObject(dc_, f);
    if (font_) DeleteObject(font_); else old_font_ = old;
    font_ = f;
  }
  ~Grid_Tools() {
    // The DC's own font goes back first, so that font_ is no longer selected when it is deleted.
    SelectObject(dc_, old_font_);
    DeleteObject(font_);
  }
  // A copy would delete the same font twice.
  Grid_Tools(const Grid_Tools&) = delete;
  Grid_Tools& operator=(const Grid_Tools&) = delete;

 private:
  GX_Paint_Scope paint_;  // put back after the font
  HDC dc_;
  HFONT font_ = nullptr;
  HGDIOBJ old_font_ = nullptr;
};

// Guards the divisions by a scale: zero, infinity and NaN are all refused.
bool usable(double v) { return std::isfinite(v) && v != 0.0; }

}  // namespace

// The 28 points form seven polylines, whose lengths in counts_ add up to 28: an arrow along y, an
// arrow along x, two strokes for the X, two lines for the Y and one for a W. Points and counts
// must be changed together.
GX_Coor_Lines::GX_Coor_Lines()
    : points_{{{0, 0},          {0, 41.74},       {-3.8, 41.74},    {8.23, 53.76},
               {20.8, 41.74},   {16.46, 41.74},   {16.46, 0},       {0, 16.46},
               {41.74, 16.46},  {41.74, 20.26},   {53.76, 8.23},    {41.74, -4.43},
               {41.74, 0},      {0, 0},           {42.24, 12.0},    {34.83, 4.4},
               {43.04, 4.4},    {36.0, 12.0},     {5.68, 45.4},     {8.61, 42.45},
               {12.13, 45.38},  {8.61, 37.77},    {8.61, 42.45},    {5.135, 26.52},
               {5.14, 18.09},   {8.77, 21.92},    {13.15, 19.0},    {13.15, 26.62}}},
      counts_{{7, 7, 2, 2, 3, 2, 5}} {}

GX_Coor_Lines::~GX_Coor_Lines() = default;

void GX_Coor_Lines::draw(HDC dc, const Zy_Tran& t, GX_Draw_Render& r) {
  if (!dc) return;
  const GX_System_Setting& s = settings_of(r);
  if (s.get_bool_val(gx_setting::flag_draw_axes)) draw_coor(dc, t, r);
  if (s.get_bool_val(gx_setting::flag_draw_grid)) draw_grid(dc, t, r);
  else if (s.get_bool_val(gx_setting::flag_screen_grid)) draw_grid_screen(dc, r);
}

void GX_Coor_Lines::draw_coor(HDC dc, const Zy_Tran& t, GX_Draw_Render& r) {
  if (lines_ <= 0) return;
  const double c = t.scaling();
  bool ok = usable(c);
  const Zy_Tran inv = ok ? t.inverse(&ok) : Zy_Tran();
  if (!ok || !usable(inv.scaling())) return;
  // Cancels the view scale, so one icon unit is 2 pixels at any zoom. With c = 0.5 the factor is
  // 4, and the arrow tip at 53.76 lands 107.52 pixels from the origin.
  Zy_Tran d = scale_transf(20.0 / (c * 10.0));
  // The view of this frame, not of the previous one: the icon follows a zoom at once.
  Zy_Rect v;
  v.build_by_RECT(r.quick_dc().client_rect(), inv);
  // The icon sits at the drawing origin as long as that point is in view.
  const bool in_x = v.lt().x <= 0 && 0 <= v.rb().x;
  const bool in_y = g_y_dir ? (v.rb().y <= 0 && 0 <= v.lt().y)
                            : (std::min(v.lt().y, v.rb().y) <= 0 &&
                               0 <= std::max(v.lt().y, v.rb().y));
  if (!(in_x && in_y)) {
    const double f = inv.scaling();
    // Otherwise it moves 10 pixels in from the corner at lt().x and rb().y. f is drawing units per
    // pixel: at c = 0.5 it is 2, so the shift is 20 units. Translating after the scaling keeps the
    // shift itself unscaled.
    d = d * translate_transf(Zy_Vec(v.lt().x + 10 * f, v.rb().y + 10 * f, v.lt().z));
  }
  d = d * t;
  GX_Paint_Scope paint(dc, PS_SOLID, 0, kIconColour);
  int at = 0;
  for (int i = 0; i < lines_; ++i) {
    std::vector<POINT> px;
    // at runs on from one polyline to the next, and the check against kIconPoints keeps the counts
    // from reading past the table.
    for (int k = 0; k < counts_[size_t(i)] && at < kIconPoints; ++k, ++at) {
      const Zy_Pt p = points_[size_t(at)] * d;
      px.push_back(POINT{zy_saturate_pixel(p.x), zy_saturate_pixel(p.y)});
    }
    Polyline(dc, px.data(), int(px.size()));
  }
}

void GX_Coor_Lines::draw_grid(HDC dc, const Zy_Tran& t, GX_Draw_Render& r) {
  const COLORREF colour =
      COLORREF(settings_of(r).get_long_val(gx_setting::long_grid_colour)) & 0xFFFFFF;
  const double w = rows_ * row_spacing_, l = columns_ * column_spacing_;
  Grid_Tools tools(dc, colour, 0);
  char label[32];
  SetTextAlign(dc, TA_RIGHT);
  // One more line than rows: 4 rows of 10 give lines at 0 to 40, with labels at 0, 20 and 40.
  // Labels drop the fraction, so 7.5 shows as 7.
  for (int i = 0; i <= rows_; ++i) {
    const double y = i * row_spacing_;
    const Zy_Pt p = Zy_Pt(0, y) * t, q = Zy_Pt(l, y) * t;
    std::snprintf(label, sizeof label, "%d", int(y));
    if (i % 2 == 0) text_out(dc, zy_saturate_pixel(p.x), zy_saturate_pixel(p.y) - 5, label);
    api_gx_draw_line(dc, p, q);
  }
  SetTextAlign(dc, TA_LEFT);
  // The far ends get their labels in a second pass, so the alignment is switched once and not for
  // each line.
  for (int i = 0; i <= rows_; i += 2) {
    const double y = i * row_spacing_;
    const Zy_Pt q = Zy_Pt(l, y) * t;
    std::snprintf(label, sizeof label, "%d", int(y));
    text_out(dc, zy_saturate_pixel(q.x), zy_saturate_pixel(q.y) - 5, label);
  }
  tools.font(colour, 900);
  for (int j = 0; j <= columns_; ++j) {
    const double x = j * column_spacing_;
    const Zy_Pt p = Zy_Pt(x, 0) * t, q = Zy_Pt(x, w) * t;
    std::snprintf(label, sizeof label, "%d", int(x));
    if (j % 2 == 0) {
      text_out(dc, zy_saturate_pixel(p.x) + 5, zy_saturate_pixel(p.y), label);
      text_out(dc, zy_saturate_pixel(q.x) + 5, zy_saturate_pixel(q.y), label);
    }
    api_gx_draw_line(dc, p, q);
  }
}

void GX_Coor_Lines::draw_grid_screen(HDC dc, GX_Draw_Render& r) {
  const COLORREF colour =
      COLORREF(settings_of(r).get_long_val(gx_setting::long_grid_colour)) & 0xFFFFFF;
  // This view's own transform and client area.
  const Zy_Tran s = r.screen_to_drawing();
  const RECT& c = r.quick_dc().client_rect();
  const double wc = std::fabs(double(c.right) - c.left);
  const double hc = std::fabs(double(c.top) - c.bottom);
  Grid_Tools tools(dc, colour, 900);
  char label[64];
  for (int k = 0; k <= 4; ++k) {
    // The label below is worked out from this truncated x, so it gives the position of the line as
    // drawn.
    const int x = int(k * wc / 4);
    api_gx_draw_line(dc, x, 0, x, int(hc));
    zy::snprintf_c(label, sizeof label, "%.2f", (Zy_Pt(x, 0) * s).x);
    // The text is turned upwards, so bottom alignment puts it to the left of the last line, inside
    // the client area.
    SetTextAlign(dc, k == 4 ? TA_LEFT | TA_BOTTOM : TA_LEFT);
    text_out(dc, x, int(hc), label);
    SetTextAlign(dc, k == 4 ? TA_RIGHT | TA_BOTTOM : TA_RIGHT);
    text_out(dc, x, 0, label);
  }
  tools.font(colour, 0);
  for (int k = 0; k <= 4; ++k) {
    const double y = k * hc / 4;
    zy::snprintf_c(label, sizeof label, "%.2f", (Zy_Pt(0, y) * s).y);
    const bool edge = k == 0 || k == 4;
    SetTextAlign(dc, k == 4 ? TA_LEFT | TA_BOTTOM : TA_LEFT);
    // The first and last labels move in by 18 pixels to clear the upright labels, 16 high, in the
    // corners.
    text_out(dc, edge ? 18 : 0, int(y), label);
    SetTextAlign(dc, k == 4 ? TA_RIGHT | TA_BOTTOM : TA_RIGHT);
    text_out(dc, edge ? int(wc - 18.0) : int(wc), int(y), label);
    api_gx_draw_line(dc, Zy_Pt(0, y), Zy_Pt(wc, y));
  }
}
