/*
 * Shows a drawing's entities through a rectangular window on the paper, and lets that window be
 * picked, moved and copied. The paper centre, width and height are the source: draw() works out
 * its corners from them each time, while pick() tests the entity rectangle that build_draw()
 * derives from them. After a change of centre or size, build_draw() has to run before pick() sees
 * it. draw() maps entities with model_to_paper() alone; rotate_tran() is a separate answer for
 * callers.
 */
#include "kernel/core/db/gx_named_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_paint_scope.h"
#include "platform/gdi/gdi.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_qdc.h"

GX_Named_View::GX_Named_View() = default;
GX_Named_View::~GX_Named_View() = default;

bool GX_Named_View::copy_to(GX_Object*& target) {
  auto* v = gx_copy_target<GX_Named_View>(target);
  // Copying a view onto itself counts as success and changes nothing.
  if (!v || v == this) return v != nullptr;
  GX_Object* t = v;
  GX_Drawable::copy_to(t);
  v->lt_ = lt_;
  v->rb_ = rb_;
  v->name_ = name_;
  // Only the pointer is copied, so both views then borrow the same list.
  v->obj_list_ = obj_list_;
  v->paper_center_ = paper_center_;
  v->model_center_ = model_center_;
  v->target_ = target_;
  v->paper_width_ = paper_width_;
  v->paper_height_ = paper_height_;
  v->scale_ = scale_;
  v->display_ = display_;
  v->locked_ = locked_;
  v->twist_ = twist_;
  v->z_dir_ = z_dir_;
  v->y_dir_ = y_dir_;
  v->x_dir_ = x_dir_;
  return true;
}

void GX_Named_View::build_draw() {
  // The left-top corner has the larger y: centre (100, 50), width 40 and height 20 give (80, 60)
  // and (120, 40).
  rect().set_rect(Zy_Pt(paper_center_.x - paper_width_ / 2, paper_center_.y + paper_height_ / 2,
                        paper_center_.z),
                  Zy_Pt(paper_center_.x + paper_width_ / 2, paper_center_.y - paper_height_ / 2,
                        paper_center_.z));
}

void GX_Named_View::draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) {
  HDC target = dc ? dc : qdc.GetDC();
  if (!target) return;
  // The paper as the active view shows it; the given transform stands in without one.
  Zy_Tran shown = view;
  if (GX_Kernel_Context* context = gx_context::active()) context->view_transform(shown);
  const double hw = paper_width_ / 2.0, hh = paper_height_ / 2.0;
  const Zy_Pt a = Zy_Pt(paper_center_.x - hw, paper_center_.y + hh, paper_center_.z) * shown;
  const Zy_Pt b = Zy_Pt(paper_center_.x + hw, paper_center_.y - hh, paper_center_.z) * shown;
  const LONG ax = zy_saturate_pixel(a.x + 0.5), ay = zy_saturate_pixel(a.y + 0.5);
  const LONG bx = zy_saturate_pixel(b.x + 0.5), by = zy_saturate_pixel(b.y + 0.5);

  GX_Drawing* drawing = gx_context::drawing();
  if (drawing) {
    const int saved = SaveDC(target);
    // The corners are sorted because the transform may flip y. The clip leaves out its right and
    // bottom edges, so the frame is drawn only after it is lifted.
    IntersectClipRect(target, std::min(ax, bx), std::min(ay, by), std::max(ax, bx),
                      std::max(ay, by));
    Zy_Tran through = model_to_paper() * view;
    const COLORREF bg =
        COLORREF(gx_context::settings().get_long_val(gx_setting::long_background_colour)) &
        0xFFFFFF;
    for (GX_Object* o = drawing->object_list().get_head(); o; o = o->next()) {
      auto* e = dynamic_cast<GX_Drawable*>(o);
      // A view among the entities would draw the drawing inside itself without end.
      if (!e || e == this || e->object_id() == gx_id::id_named_view) continue;
      COLORREF c = COLORREF(e->general().color()) & 0xFFFFFF;
      // An entity in the background colour would vanish, so it is inverted: white on white is
      // drawn black.
      if (c == bg) c = ~c & 0xFFFFFF;
      GX_Paint_Scope paint(target, PS_SOLID, 0, c);
      e->draw(dc, qdc, through);
    }
    // SaveDC gives 0 on failure; with no state to return to, the clip is removed altogether.
    if (saved > 0)
      RestoreDC(target, saved);
    else
      SelectClipRgn(target, nullptr);
  }
  const LONG x0 = zy_saturate_pixel(a.x), y0 = zy_saturate_pixel(a.y);
  const LONG x1 = zy_saturate_pixel(b.x), y1 = zy_saturate_pixel(b.y);
  const LONG edges[4][4] = {{x0, y0, x1, y0}, {x1, y0, x1, y1}, {x1, y1, x0, y1}, {x0, y1, x0, y0}};
  for (const auto& e : edges) {
    // On the view's surface in its current colour; a device context of the caller's (a
    // printer, an image) gets the edges too, in the pen it has selected.
    if (dc)
      api_gx_draw_line(dc, e[0], e[1], e[2], e[3]);
    else
      qdc.Line(e[0], e[1], e[2], e[3]);
  }
}

bool GX_Named_View::pick(const Zy_Pt& p, Zy_Pt_List&, double tol, Zy_Pt& snapped, int& code,
                         int& index, GX_Mouse_Tool*) {
  const Zy_Pt& a = rect().lt();
  const Zy_Pt& b = rect().rb();
  Zy_Pt centre = a + (b - a) / 2.0;
  // The centre is tested before the corner, so it wins where both are within tol. Only this hit
  // sets index; a hit on the inside sets neither code nor index.
  if ((p - centre).len() <= tol) {
    snapped = centre;
    code = kPickView;
    index = kPickCentre;
    return true;
  }
  if ((p - b).len() <= tol) {
    snapped = b;
    code = kPickView;
    return true;
  }
  if (p.x < a.x - tol || p.x > b.x + tol) return false;
  double lo, hi;
  if (!g_y_dir) {
    lo = std::min(a.y, b.y) - tol;
    hi = std::max(a.y, b.y) + tol;
  } else {
    // Relies on a being the upper corner, as build_draw() leaves it.
    lo = b.y - tol;
    hi = a.y + tol;
  }
  if (p.y < lo || p.y > hi) return false;
  snapped = p;
  return true;
}

void GX_Named_View::translate(const Zy_Tran& t, int16_t mode) {
  bakup();
  paper_center_ = paper_center_ * t;
  // In other modes the rectangle keeps its old place until build_draw() runs.
  if (mode == 1) rect().translate(t);
}

Zy_Tran GX_Named_View::model_to_paper() const {
  // Factors apply from left to right. With model centre (10, 0), scale 2 and paper centre (100,
  // 50), the point (15, 5) becomes (5, 5), (10, 10), then (110, 60).
  return translate_transf(Zy_Pt() - model_center_) * scale_transf(scale_) *
         translate_transf(paper_center_ - Zy_Pt());
}

Zy_Tran GX_Named_View::rotate_tran() const {
  // A view whose direction was never set looks straight down: plan view.
  if (z_dir_.is_zero(resabs)) return Zy_Tran();
  if (std::fabs(z_dir_.z - 1.0) < resabs && std::fabs(x_dir_.x - 1.0) < resabs &&
      std::fabs(y_dir_.y - 1.0) < resabs)
    return Zy_Tran();
  const Zy_Vec z = z_dir_ / z_dir_.len();
  const Zy_Vec up(0.0, 0.0, 1.0);
  // The rotation axis lies in the xy plane at right angles to the view direction, so that
  // one turn about it brings the direction onto the z axis.
  Zy_Vec axis(z.y, -z.x, 0.0);
  // A vertical direction leaves no axis to normalise; y serves, and looking from below then takes
  // a half turn.
  if (axis.is_zero(resabs))
    axis = Zy_Vec(0.0, 1.0, 0.0);
  else
    axis = axis / axis.len();
  // The angle comes from the chord between unit vectors: direction (1, 0, 0) gives a chord of
  // 1.414 and so 90 degrees. The min keeps rounding from pushing asin out of its domain.
  double angle = 2.0 * std::asin(std::min(1.0, (up - z).len() / 2.0));
  if (!same_vector(z * rotate_transf(angle, axis), up, 1e-9))
    angle = 2.0 * std::numbers::pi - angle;
  Zy_Tran r = rotate_transf(angle, axis);
  // With the direction upright, the x direction's remaining angle in the plane is turned back: at
  // 30 degrees, a further 330 brings it onto the x axis.
  double e = x_dir_.is_zero(resabs) ? 0.0 : (x_dir_ * r).angle2D();
  if (e == 0.0) return r;
  return r * rotate_transf(2.0 * std::numbers::pi - e, up);
}
