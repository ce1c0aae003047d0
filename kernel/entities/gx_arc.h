#pragma once

// GX_Arc: a circle piece from a start to an end angle (radians, counter-clockwise, stored as
// given: no wrapping, and the end may be below the start). It caches its two end points,
// which translate and the three-point forms set first and derive the angles from.

#include "kernel/entities/gx_circle.h"

class ZYKERN_API GX_Arc : public GX_Circle {
 public:
  GX_Arc() = default;
  GX_Arc(const Zy_Pt& centre, double radius, double start_angle, double end_angle);
  // Centre, start point and end point (the end point is kept as given).
  GX_Arc(const Zy_Pt& centre, const Zy_Pt& start, const Zy_Pt& end);

  GX_ID object_id() const override { return gx_id::id_arc; }
  // Attribute records, 0x01, extension block, centre, radius, fill byte, both angles.
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  bool copy_to(GX_Object*& target) override;
  Zy_Pt get_point(int n, int sub) const override;
  double get_real(int n, int sub) const override;
  void set_real(int32_t n, double value, int32_t sub) override;
  void set_point(int32_t n, const Zy_Pt& value, int32_t sub) override;
  // Centre snap_centre, start snap_start, end snap_end, midpoint snap_middle (closer than tol),
  // else a point of the display snap_near_arc.
  bool pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
            int& index, GX_Mouse_Tool* tool) override;
  void build_draw() override;
  void draw_key_point(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view) override;
  // End points and centre mapped, radius scaled, ends exchanged by a mirror, angles derived.
  void translate(const Zy_Tran& t, int16_t mode) override;
  // Start, midpoint (flag 1: not a vertex), end; false.
  bool get_pt_list(Zy_Pt_List& out, int flag) override;

  double start_angle() const { return start_angle_; }
  double end_angle() const { return end_angle_; }
  void start_angle(double a) { set_real(gx_prop::prop_start_angle, a, 0); }
  void end_angle(double a) { set_real(gx_prop::prop_end_angle, a, 0); }
  const Zy_Pt& start() const { return start_pt_; }
  const Zy_Pt& end() const { return end_pt_; }
  void build_start_end_pos();
  // End angle minus start angle, unwrapped.
  double get_arc_ang() const { return end_angle_ - start_angle_; }
  // The arc through p1 and p3 on the circle through all three points; false (unchanged)
  // when there is no such circle.
  bool build_by_3pt(const Zy_Pt& p1, const Zy_Pt& p2, const Zy_Pt& p3);

 protected:
  double drawn_sweep() const override { return sweep(); }
  void flatten(int n, Zy_Pt* out) const override;

 private:
  Zy_Pt on_circle(double angle) const;
  void angles_from_points();
  double sweep() const;

  double start_angle_ = 0.0;
  double end_angle_ = 0.0;
  Zy_Pt start_pt_;
  Zy_Pt end_pt_;
};
