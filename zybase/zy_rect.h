#pragma once

#include <algorithm>

#include "platform/win_types.h"
#include "zybase/zy_pt.h"
#include "zybase/zybase_export.h"

class Zy_Tran;

// Axis-aligned box kept as two corners: lt holds the smallest x, the largest y and the
// smallest z; rb the largest x, the smallest y and the largest z (y grows upward).
// Every setter normalises the corners. A value type.
class ZYBASE_API Zy_Rect {
public:
  Zy_Rect() = default;
  // The box spanned by any two opposite corners.
  Zy_Rect(const Zy_Pt& a, const Zy_Pt& b) { set_rect(a, b); }

  Zy_Pt& lt() { return lt_; }
  Zy_Pt& rb() { return rb_; }
  const Zy_Pt& lt() const { return lt_; }
  const Zy_Pt& rb() const { return rb_; }
  // The other two corners at lt's z: (lt.x, rb.y) and (rb.x, lt.y).
  Zy_Pt lb() const { return Zy_Pt(lt_.x, rb_.y, lt_.z); }
  Zy_Pt rt() const { return Zy_Pt(rb_.x, lt_.y, lt_.z); }
  Zy_Pt center() const;
  double width() const { return rb_.x - lt_.x; }
  double height() const { return lt_.y - rb_.y; }
  // The same; the kernel's callers know it by this name.
  double heigh() const { return height(); }
  // Length of the diagonal.
  double diagonal() const;

  // Sets the box spanned by two opposite corners (in any order).
  void set_rect(const Zy_Pt& a, const Zy_Pt& b);
  // The bounding box of n points; false (box unchanged) when pts is null or n < 1.
  bool init_by_pts(const Zy_Pt* pts, int n);
  // Grows the box to take in p. Inline: the box of many points calls it for each.
  void add_pt(const Zy_Pt& p) {
    lt_.x = std::min(lt_.x, p.x);
    lt_.y = std::max(lt_.y, p.y);
    lt_.z = std::min(lt_.z, p.z);
    rb_.x = std::max(rb_.x, p.x);
    rb_.y = std::min(rb_.y, p.y);
    rb_.z = std::max(rb_.z, p.z);
  }
  // Grows the box to take in r.
  void add_rect(const Zy_Rect& r);
  // Maps the box through t: the result bounds all four mapped corners (each at both z
  // levels), so a rotated or mirrored box stays a true bounding box.
  void translate(const Zy_Tran& t);
  // The box of a pixel rectangle mapped through t (e.g. screen to drawing).
  void build_by_RECT(const RECT& r, const Zy_Tran& t);

  // True when p lies within the box grown by tol in x and y (edges included); z is ignored.
  bool pt_in_rect(const Zy_Pt& p, double tol = 0.0) const;
  // True when the two boxes overlap or touch in x and y.
  bool intersect_rect(const Zy_Rect& other) const;
  // True when other lies wholly inside this box (edges included) in x and y.
  bool rect_in_rect(const Zy_Rect& other) const;

private:
  Zy_Pt lt_;
  Zy_Pt rb_;
};

// Integer centre of a pixel rectangle: the halves of left + right and top + bottom,
// rounded toward minus infinity.
ZYBASE_API void api_gx_get_rect_center(int& x, int& y, const RECT& r);
