#pragma once

// GX_Ellipse_Arc: an ellipse piece between a start and an end angle measured from the major
// axis (0 and 2pi by default: the whole ellipse). Building the display normalises the stored
// angles to start in [0, 2pi) and end in (0, 2pi].

#include "kernel/entities/gx_ellipse.h"

class ZYKERN_API GX_Ellipse_Arc : public GX_Ellipse {
 public:
  GX_Ellipse_Arc();
  GX_Ellipse_Arc(const Zy_Pt& centre, double major, double minor, double angle, double start,
                 double end)
      : GX_Ellipse(centre, major, minor, angle), start_angle_(start), end_angle_(end) {}
  GX_Ellipse_Arc(const Zy_Pt& centre, const Zy_Pt& axis, double ratio, double start, double end)
      : GX_Ellipse(centre, axis, ratio), start_angle_(start), end_angle_(end) {}

  GX_ID object_id() const override { return gx_id::id_ellipse_arc; }
  // The ellipse's fields under 'O', then start and end angle.
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  // Into an existing elliptic arc, or a new one; false for another kind of target.
  bool copy_to(GX_Object*& target) override;
  // -1 / -2: the points at the stored angles taken as parameters.
  Zy_Pt get_point(int n, int sub) const override;
  double get_real(int n, int sub) const override;
  void build_draw() override;
  void draw_key_point(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view) override;

  double start_angle() const { return start_angle_; }
  double end_angle() const { return end_angle_; }
  void start_angle(double a) { start_angle_ = a; }
  void end_angle(double a) { end_angle_ = a; }

 protected:
  void mirrored() override;

 private:
  // The parameter of the point seen at polar angle s in the ellipse's own frame.
  double param_of(double s) const;

  double start_angle_ = 0.0;
  double end_angle_;
};
