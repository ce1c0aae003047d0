/*
 * Paints sets of points in two ways, through a Zy_Qdc or directly on an HDC. Open sets are drawn
 * as polylines and a single point as one pixel; closed sets are gathered into one path by
 * fill_path, which strokes and fills them together, with a hatch when the owner is selected. Both
 * draw methods walk one flat point array, where the set counts mark the start of each set.
 */
#include "kernel/core/gx_draw_lines_sets.h"

#include <vector>

#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_paint_scope.h"
#include "kernel/core/gx_pixel.h"
#include "platform/gdi/gdi.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"

namespace {

COLORREF background() {
  return COLORREF(gx_context::settings().get_long_val(gx_setting::long_background_colour)) &
         0xFFFFFF;
}
COLORREF selection_colour() {
  return COLORREF(gx_context::settings().get_long_val(gx_setting::long_selection_colour)) &
         0xFFFFFF;
}
// Only an exact match is changed: white on white, 0xFFFFFF, becomes 0x000000.
COLORREF contrast(COLORREF c, COLORREF bg) { return c == bg ? (~c & 0xFFFFFF) : c; }
bool owner_selected(const GX_Draw_Node& n) { return n.drawable() && n.drawable()->is_selected(); }

// The outlines body draws, taken as one path, stroked with pen and filled with brush by the
// winding rule; both are deleted afterwards.
template <class Body>
void fill_path(HDC dc, HPEN pen, HBRUSH brush, Body body) {
  GX_Paint_Scope paint(dc, pen, brush);
  // Under the winding rule, sets running the same way merge where they overlap, while a set
  // running the other way inside another leaves a hole; this needs them all in one path.
  const int old_fill = SetPolyFillMode(dc, WINDING);
  BeginPath(dc);
  body();
  EndPath(dc);
  StrokeAndFillPath(dc);
  SetPolyFillMode(dc, old_fill);
}

// A selected owner's fill is hatched in the selection colour.
HBRUSH fill_brush(bool selected, COLORREF c) {
  return selected ? CreateHatchBrush(HS_BDIAGONAL, selection_colour()) : CreateSolidBrush(c);
}

}  // namespace

GX_Draw_Lines_Sets::GX_Draw_Lines_Sets(COLORREF color, GX_Drawable* owner) {
  drawable(owner);
  this->color(color);
}

GX_Draw_Lines_Sets::GX_Draw_Lines_Sets(const Zy_Pt* pts, int n, COLORREF color, double scale,
                                       GX_Line_Type* type, GX_Drawable* owner, bool limit) {
  drawable(owner);
  if (type) {
    type->render_line_type(pts, n, scale, *this, limit, true);
  } else if (pts && n > 0) {
    // With no line type the points become one set; null points or an n of 0 add no set.
    const int counts[1] = {n};
    init(1, counts, pts, false);
  }
  this->color(color);
}

void GX_Draw_Lines_Sets::draw(Zy_Qdc& qdc, const Zy_Tran& t, RECT*) {
  HDC dc = qdc.GetDC();
  if (!dc) return;
  const bool selected = owner_selected(*this);
  COLORREF c = contrast(color() & 0xFFFFFF, qdc.bg_color());
  if (closed() && selected) c = selection_colour();
  auto draw_sets = [&] {
    qdc.SetColor(selected ? selection_colour() : c, false);
    std::vector<POINT> px;
    // A running pointer: looking each set up by index would make many sets quadratic.
    const Zy_Pt* sp = points();
    // The step adds count(s) before s moves on, so with counts 3 and 2 the second set starts at
    // point 3.
    for (int s = 0; s < set_count(); sp += count(s), ++s) {
      const int n = count(s);
      if (n == 1) {
        const POINT p = gx_pixel::map(sp[0], t);
        SetPixel(dc, p.x, p.y, c);
      } else if (n > 1) {
        if (closed() && n > 2) {
          gx_pixel::map_all(sp, n, t, px);
          Polyline(dc, px.data(), n);
        } else {
          qdc.Polyline(sp, n, t, nullptr);
        }
      }
    }
  };
  if (closed())
    fill_path(dc, CreatePen(PS_SOLID, 0, c), fill_brush(selected, c), draw_sets);
  else
    draw_sets();
}

void GX_Draw_Lines_Sets::draw(HDC hdc, const Zy_Tran& t, RECT*) {
  if (!hdc) return;
  const COLORREF own = color() & 0xFFFFFF;
  const COLORREF c = contrast(own, background());
  std::vector<POINT> px;
  auto draw_sets = [&](bool outline_pass) {
    const Zy_Pt* sp = points();
    for (int s = 0; s < set_count(); sp += count(s), ++s) {
      const int n = count(s);
      if (n == 1) {
        if (outline_pass) {
          const POINT p = gx_pixel::map(sp[0], t);
          SetPixel(hdc, p.x, p.y, c);
        } else {
          // One pixel drawn as a line to the next pixel, as the pen would draw it.
          const Zy_Pt q = sp[0] * t;
          const POINT p = gx_pixel::map(sp[0], t);
          MoveToEx(hdc, p.x, p.y, nullptr);
          // LineTo leaves out its end point, so ending one column further paints just the starting
          // pixel.
          LineTo(hdc, zy_saturate_pixel(q.x + 1.0), p.y);
        }
      } else if (n > 1) {
        if (closed()) {
          gx_pixel::map_all(sp, n, t, px);
          Polyline(hdc, px.data(), n);
        } else {
          gx_pixel::polyline(hdc, sp, n, t);
        }
      }
    }
  };
  // Open sets use the pen already selected in hdc; neither own nor c reaches them.
  if (!closed()) {
    draw_sets(false);
    return;
  }
  // The path is stroked in the uncontrasted colour but filled in the contrasted one, unless the
  // selection hatch replaces it.
  fill_path(hdc, CreatePen(PS_SOLID, 0, own), fill_brush(owner_selected(*this), c),
            [&] { draw_sets(false); });
  // The outline once more in the contrasted colour.
  GX_Paint_Scope outline(hdc, PS_SOLID, 0, c);
  draw_sets(true);
}

void GX_Draw_Lines_Sets::build_rect() {
  clear_rect();
  Zy_Rect r;
  // With no sets, or when the base call fails, the rectangle stays cleared rather than keeping old
  // bounds.
  if (set_count() > 0 && Zy_Pt_Sets::build_rect(r)) set_rect(r);
}

bool GX_Draw_Lines_Sets::pick(const Zy_Pt& p, Zy_Pt& out, double tol) {
  return snap(p, out, Zy_Tran(), tol);
}
