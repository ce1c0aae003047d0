/*
 * Draws, bounds and hit-tests the basic draw nodes. Geometry stays in drawing units, and each draw
 * maps it through the transform it is handed, so no pixel positions are kept between frames.
 * Bounds are worked out by build_rect and stored in the node. A missing child or image, or a
 * polygon of fewer than three points, draws nothing.
 */
#include "kernel/display/gx_draw_node_kinds.h"

#include <cmath>
#include <vector>

#include "kernel/core/gx_pixel.h"
#include "platform/gdi/gdi.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_rect.h"
#include "zyimage/cx_image.h"

// ---------------------------------------------------------------------------------------
// GX_Draw_Pt_Set_Node

GX_Draw_Pt_Set_Node::GX_Draw_Pt_Set_Node(const Zy_Pt* pts, int n, COLORREF color,
                                         GX_Drawable* owner)
    : Zy_Pt_Set(pts, n) {
  drawable(owner);
  this->color(color);
}

void GX_Draw_Pt_Set_Node::build_rect() {
  // Clearing first leaves a set that yields no box without bounds, instead of with its former
  // ones.
  clear_rect();
  Zy_Rect r;
  if (Zy_Pt_Set::build_rect(r)) set_rect(r);
}

// ---------------------------------------------------------------------------------------
// GX_Draw_Lines_Set

void GX_Draw_Lines_Set::draw(Zy_Qdc& qdc, const Zy_Tran& t, RECT*) {
  qdc.Polyline(points(), count(), t, nullptr);
}

void GX_Draw_Lines_Set::draw(HDC hdc, const Zy_Tran& t, RECT*) {
  if (hdc) gx_pixel::polyline(hdc, points(), count(), t);
}

bool GX_Draw_Lines_Set::pick(const Zy_Pt& p, Zy_Pt& out, double tol) {
  const int n = count();
  if (n < 2) return false;
  const Zy_Pt* pts = points();
  for (int i = 0; i + 1 < n; ++i) {
    const Zy_Pt& a = pts[i];
    const Zy_Pt& b = pts[i + 1];
    const Zy_Rect box(a, b);
    // lt holds the larger y and rb the smaller, so tol is added above lt and taken off below rb.
    if (p.x < box.lt().x - tol || p.x > box.rb().x + tol || p.y < box.rb().y - tol ||
        p.y > box.lt().y + tol)
      continue;
    // Ends are tested before the line, so a point near a vertex snaps to the vertex exactly.
    if ((p - a).len() < tol) {
      out = a;
      return true;
    }
    if ((p - b).len() < tol) {
      out = b;
      return true;
    }
    // A segment of no length has no direction to project on.
    Zy_Vec dir = a - b;
    if (dir.len() < resabs) continue;
    dir.normalise();
    // The dot product with the unit direction is the signed distance from a. With a (0,0), b
    // (10,0), p (4,0.5) and tol 1, dir is (-1,0), the product -4 and foot (4,0), which is 0.5 away
    // and so picked.
    const Zy_Pt foot = a + dir * ((p - a) % dir);
    if ((p - foot).len() < tol) {
      out = foot;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// GX_Draw_Solid

void GX_Draw_Solid::draw(Zy_Qdc& qdc, const Zy_Tran& t, RECT*) {
  const int n = count();
  if (n < 3) return;
  std::vector<POINT> ring;
  gx_pixel::map_all(points(), n, t, ring);
  // Repeating the first point closes the ring: three points are passed as four.
  ring.push_back(ring.front());
  qdc.Polygon(ring.data(), n + 1, 1, qdc.cur_color());
}

void GX_Draw_Solid::draw(HDC hdc, const Zy_Tran& t, RECT*) {
  const int n = count();
  if (!hdc || n < 3) return;
  std::vector<POINT> ring;
  gx_pixel::map_all(points(), n, t, ring);
  ring.push_back(ring.front());
  // Inside the path bracket Polyline only records the ring. StrokeAndFillPath paints it with the
  // DC's pen and brush and discards the path, so the last Polyline draws from the points again.
  BeginPath(hdc);
  Polyline(hdc, ring.data(), n + 1);
  EndPath(hdc);
  StrokeAndFillPath(hdc);
  Polyline(hdc, ring.data(), n + 1);
}


bool GX_Draw_Solid::pick(const Zy_Pt& p, Zy_Pt&, double) {
  return is_pos_in_region(p, points(), count());
}

// ---------------------------------------------------------------------------------------
// GX_Draw_Trans

GX_Draw_Trans::GX_Draw_Trans(const Zy_Tran& t, GX_Draw_Node* child, COLORREF color,
                             GX_Drawable* owner)
    : tran_(t), child_(child) {
  drawable(owner);
  this->color(color);
}

void GX_Draw_Trans::draw(Zy_Qdc& qdc, const Zy_Tran& t, RECT*) {
  // Points multiply from the left, so the node's own transform acts first and the view's second.
  if (child_) child_->draw(qdc, tran_ * t, nullptr);
}

void GX_Draw_Trans::draw(HDC hdc, const Zy_Tran& t, RECT*) {
  if (child_) child_->draw(hdc, tran_ * t, nullptr);
}

void GX_Draw_Trans::build_rect() {
  clear_rect();
  if (!child_ || !child_->rect()) return;
  Zy_Rect r = *child_->rect();
  r.translate(tran_);
  set_rect(r);
}

// ---------------------------------------------------------------------------------------
// GX_Draw_Image

GX_Draw_Image::GX_Draw_Image(CxImage* image, const Zy_Pt& centre, double height, double width,
                             double extra, GX_Drawable* owner)
    : image_(image), centre_(centre), height_(height), width_(width), extra_(extra) {
  drawable(owner);
}

void GX_Draw_Image::draw(HDC hdc, const Zy_Tran& t, RECT*) {
  if (!hdc || !image_) return;
  const Zy_Pt c = centre_ * t;
  const double k = t.scaling();
  // Only the scale reaches the extents, so the target stays an upright rectangle under a turned
  // view. At scale 2 a width of 30 centred on pixel 100 spans 70 to 130.
  const RECT r{zy_saturate_pixel(c.x - k * width_ / 2), zy_saturate_pixel(c.y - k * height_ / 2),
               zy_saturate_pixel(c.x + k * width_ / 2), zy_saturate_pixel(c.y + k * height_ / 2)};
  image_->Draw(hdc, r, nullptr, false);
}

void GX_Draw_Image::draw(Zy_Qdc& qdc, const Zy_Tran& t, RECT* clip) { draw(qdc.GetDC(), t, clip); }

void GX_Draw_Image::build_rect() {
  set_rect(Zy_Rect(Zy_Pt(centre_.x - width_ / 2, centre_.y + height_ / 2, 0),
                   Zy_Pt(centre_.x + width_ / 2, centre_.y - height_ / 2, 0)));
}
