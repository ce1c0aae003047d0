/*
 * Keeps a box's two corners in normal order while it is built, grown, mapped and tested. set_rect
 * sorts coordinates, init_by_pts seeds the box with one point and grows it, and translate rebuilds
 * through it, so mirroring cannot swap corners. The tests rely on that order.
 */
#include "zybase/zy_rect.h"

#include <algorithm>
#include <cmath>

#include "zybase/zy_tran.h"

Zy_Pt Zy_Rect::center() const { return mid_point(lt_, rb_); }

double Zy_Rect::diagonal() const { return (rb_ - lt_).len(); }

void Zy_Rect::set_rect(const Zy_Pt& a, const Zy_Pt& b) {
  lt_ = Zy_Pt(std::min(a.x, b.x), std::max(a.y, b.y), std::min(a.z, b.z));
  rb_ = Zy_Pt(std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.z, b.z));
}

bool Zy_Rect::init_by_pts(const Zy_Pt* pts, int n) {
  if (!pts || n < 1) return false;
  // Starts from the first point, not the old corners, so nothing of the previous box is kept.
  set_rect(pts[0], pts[0]);
  for (int i = 1; i < n; ++i) add_pt(pts[i]);
  return true;
}

void Zy_Rect::add_rect(const Zy_Rect& r) {
  add_pt(r.lt_);
  add_pt(r.rb_);
}

void Zy_Rect::translate(const Zy_Tran& t) {
  const double xs[2] = {lt_.x, rb_.x};
  const double ys[2] = {lt_.y, rb_.y};
  const double zs[2] = {lt_.z, rb_.z};
  Zy_Pt corners[8];
  int n = 0;
  for (double x : xs)
    for (double y : ys)
      for (double z : zs) corners[n++] = Zy_Pt(x, y, z) * t;
  init_by_pts(corners, n);
}

void Zy_Rect::build_by_RECT(const RECT& r, const Zy_Tran& t) {
  // set_rect sorts by value, so it does not matter that pixel y grows downward.
  set_rect(Zy_Pt(r.left, r.top, 0.0), Zy_Pt(r.right, r.bottom, 0.0));
  translate(t);
}

bool Zy_Rect::pt_in_rect(const Zy_Pt& p, double tol) const {
  return p.x >= lt_.x - tol && p.x <= rb_.x + tol && p.y >= rb_.y - tol && p.y <= lt_.y + tol;
}

bool Zy_Rect::intersect_rect(const Zy_Rect& o) const {
  return !(o.rb_.x < lt_.x || o.lt_.x > rb_.x || o.lt_.y < rb_.y || o.rb_.y > lt_.y);
}

bool Zy_Rect::rect_in_rect(const Zy_Rect& o) const {
  return o.lt_.x >= lt_.x && o.rb_.x <= rb_.x && o.lt_.y <= lt_.y && o.rb_.y >= rb_.y;
}

void api_gx_get_rect_center(int& x, int& y, const RECT& r) {
  // Sum in 64 bits: two large 32-bit coordinates must not overflow.
  const long long sx = static_cast<long long>(r.left) + r.right;
  const long long sy = static_cast<long long>(r.top) + r.bottom;
  // Plain division rounds toward zero; the negative branch rounds down: a sum of -3 gives -((3 +
  // 1) / 2) = -2, not -1.
  x = static_cast<int>(sx >= 0 ? sx / 2 : -((-sx + 1) / 2));
  y = static_cast<int>(sy >= 0 ? sy / 2 : -((-sy + 1) / 2));
}
