#pragma once

// GX_Ellipse: a centre, a major and a minor radius and the rotation of the major axis. The
// point at parameter t is centre + major cos t along the major axis + minor sin t across it
// (z 0). It flattens itself into a closed polyline.

#include "kernel/entities/gx_geom.h"

class ZYKERN_API GX_Ellipse : public GX_Geom {
 public:
  GX_Ellipse() = default;
  GX_Ellipse(const Zy_Pt& centre, double major, double minor, double angle)
      : centre_(centre), major_(major), minor_(minor), angle_(angle) {}
  // axis: the major-axis vector from the centre; minor = major x ratio.
  GX_Ellipse(const Zy_Pt& centre, const Zy_Pt& axis, double ratio);

  GX_ID object_id() const override { return gx_id::id_ellipse; }
  // Attribute records, 'E', extension block, centre, major, minor, angle.
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  // Into an existing ellipse (or elliptic arc) through its setters, or a new ellipse; false
  // for another kind of target.
  bool copy_to(GX_Object*& target) override;
  Zy_Pt get_point(int n, int sub) const override;
  double get_real(int n, int sub) const override;
  void set_real(int32_t n, double value, int32_t sub) override;
  void set_point(int32_t n, const Zy_Pt& value, int32_t sub) override;
  // The centre snap_centre (closer than tol), else a point of the display snap_near_ellipse.
  bool pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
            int& index, GX_Mouse_Tool* tool) override;
  void build_draw() override;
  void draw_key_point(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view) override;
  // The axes are mapped with the centre: rotation turns the angle, a scale scales both
  // radii, and a mirror reverses the sense (an elliptic arc's ends change places).
  void translate(const Zy_Tran& t, int16_t mode) override;

  const Zy_Pt& center() const { return centre_; }
  double major() const { return major_; }
  double minor() const { return minor_; }
  double angle() const { return angle_; }
  // Through the property setters, so the old value is recorded for undo.
  void center(const Zy_Pt& c) { set_point(gx_prop::prop_centre, c, 0); }
  void major(double v) { set_real(gx_prop::prop_major_axis, v, 0); }
  void minor(double v) { set_real(gx_prop::prop_radius, v, 0); }
  void angle(double v) { set_real(gx_prop::prop_angle, v, 0); }
  Zy_Pt get_para_pos(double t) const;
  Zy_Vec get_major_vector() const;
  Zy_Vec get_minor_vector() const;

 protected:
  // The segment count for the length-rule count `by_length`, held to [2, 65535].
  int segment_count(double by_length) const;
  // Called by translate after a mirror.
  virtual void mirrored() {}

  Zy_Pt centre_;
  double major_ = 0.0;
  double minor_ = 0.0;
  double angle_ = 0.0;
};
