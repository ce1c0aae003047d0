/*
 * Each entity fixes its geometry in the constructor, which also fills the extent held in rect().
 * Line and circle pick in two stages: exact points are tried in a fixed order and the first within
 * tolerance wins, then the nearest point on the curve is tried. A hit writes the position and the
 * kind; a miss returns false and leaves both as they were. Point lists are appended to the
 * caller's list for flag 0 only.
 */
#pragma once

// Small entities for the snapping tests, until the entity layer has its own: a line and a
// circle that pick their key points the way the entity kinds do, and give their display
// points for crossings. They draw nothing.

#include <cmath>
#include <utility>
#include <vector>

#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_object_id.h"
#include "zybase/zy_pt_list.h"

class Snap_Entity : public GX_Drawable {
 public:
  GX_Type object_type() const override { return gx_id::type_geometry; }
  GX_Result serialize(GX_File_IO&) const override { return gx_result::ok; }
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  void draw(HDC, Zy_Qdc&, Zy_Tran&) override {}

 protected:
  static double dist(const Zy_Pt& a, const Zy_Pt& b) { return std::hypot(a.x - b.x, a.y - b.y); }
};

// Start, end or middle, else the nearest point on the line.
class Snap_Line : public Snap_Entity {
 public:
  Snap_Line(const Zy_Pt& a, const Zy_Pt& b) : a_(a), b_(b) { rect().set_rect(a, b); }
  GX_ID object_id() const override { return gx_id::id_line; }
  bool get_pt_list(Zy_Pt_List& out, int flag) override {
    if (flag != 0) return false;
    out.add_tail(a_);
    out.add_tail(b_);
    return true;
  }
  bool pick(const Zy_Pt& p, Zy_Pt_List&, double tol, Zy_Pt& at, int& code, int&,
            GX_Mouse_Tool*) override {
    const Zy_Pt mid((a_.x + b_.x) / 2, (a_.y + b_.y) / 2);
    // Order decides, not distance: on a line from (0, 0) to (2, 0) with tolerance 4, a cursor at
    // (2, 0) yields the start.
    for (auto [q, kind] :
         {std::pair{a_, gx_snap::snap_start}, {b_, gx_snap::snap_end}, {mid, gx_snap::snap_middle}})
      if (dist(p, q) <= tol) {
        at = q;
        code = kind;
        return true;
      }
    const double dx = b_.x - a_.x, dy = b_.y - a_.y, len2 = dx * dx + dy * dy;
    // A zero-length line has no direction and would divide by zero below; it can still be hit
    // through its start above.
    if (len2 == 0) return false;
    // The clamp keeps the foot of the perpendicular on the segment. For (20, 100)-(120, 100) and
    // cursor (45, 102), k is 2500 / 10000 = 0.25, giving (45, 100).
    const double k = std::clamp(((p.x - a_.x) * dx + (p.y - a_.y) * dy) / len2, 0.0, 1.0);
    const Zy_Pt n(a_.x + dx * k, a_.y + dy * k);
    if (dist(p, n) > tol) return false;
    at = n;
    code = gx_snap::snap_near_line;
    return true;
  }

 private:
  Zy_Pt a_, b_;
};

// A multi-segment line through its vertices; picks nothing.
class Snap_Lines : public Snap_Entity {
 public:
  explicit Snap_Lines(std::vector<Zy_Pt> v) : v_(std::move(v)) {
    // Must read v_, since the parameter v has already been moved from.
    for (const Zy_Pt& p : v_) rect().add_pt(p);
  }
  GX_ID object_id() const override { return gx_id::id_lines; }
  bool get_pt_list(Zy_Pt_List& out, int flag) override {
    if (flag != 0) return false;
    for (const Zy_Pt& p : v_) out.add_tail(p);
    return true;
  }

 private:
  std::vector<Zy_Pt> v_;
};

// Centre, quadrant points, else the nearest point on the circle.
class Snap_Circle : public Snap_Entity {
 public:
  Snap_Circle(const Zy_Pt& c, double r) : c_(c), r_(r) {
    rect().set_rect(Zy_Pt(c.x - r, c.y - r), Zy_Pt(c.x + r, c.y + r));
  }
  GX_ID object_id() const override { return gx_id::id_circle; }
  bool get_pt_list(Zy_Pt_List& out, int flag) override {
    if (flag != 0) return false;
    // Runs to 64 inclusive, so the last of the 65 points returns to the first and closes the
    // polyline.
    for (int i = 0; i <= 64; ++i) {
      const double t = 2 * 3.14159265358979323846 * i / 64;
      out.add_tail(Zy_Pt(c_.x + r_ * std::cos(t), c_.y + r_ * std::sin(t)));
    }
    return true;
  }
  bool pick(const Zy_Pt& p, Zy_Pt_List&, double tol, Zy_Pt& at, int& code, int&,
            GX_Mouse_Tool*) override {
    if (dist(p, c_) <= tol) {
      at = c_;
      code = gx_snap::snap_centre;
      return true;
    }
    for (const Zy_Pt& q : {Zy_Pt(c_.x + r_, c_.y), Zy_Pt(c_.x, c_.y + r_), Zy_Pt(c_.x - r_, c_.y),
                           Zy_Pt(c_.x, c_.y - r_)})
      if (dist(p, q) <= tol) {
        at = q;
        code = gx_snap::snap_key_point;
        return true;
      }
    const double d = dist(p, c_);
    // Measures the gap to the rim from inside or outside; d must be non-zero for the division
    // below.
    if (d == 0 || std::abs(d - r_) > tol) return false;
    // Scales the vector from the centre to length r_: centre (250, 150), radius 40 and cursor
    // (250, 192) give d = 42 and the point (250, 190).
    at = Zy_Pt(c_.x + (p.x - c_.x) * r_ / d, c_.y + (p.y - c_.y) * r_ / d);
    code = gx_snap::snap_near_circle;
    return true;
  }

 private:
  Zy_Pt c_;
  double r_;
};
