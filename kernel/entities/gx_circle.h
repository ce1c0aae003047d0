#pragma once

// GX_Circle: a centre and a radius, flattened into a closed polyline whose segment count comes
// from the draw precision and the segment-length setting. Its parameter is the angle in
// radians. A circle is filled when its drawable part carries a fill.

#include "kernel/entities/gx_geom.h"

class ZYKERN_API GX_Circle : public GX_Geom {
 public:
  GX_Circle() = default;
  GX_Circle(const Zy_Pt& centre, double radius) : centre_(centre), radius_(radius) {}
  // xy points to the centre's x and y (z 0).
  GX_Circle(const double* xy, double radius);

  GX_ID object_id() const override { return gx_id::id_circle; }
  // Attribute records, 0x12, extension block, then serialize_ex.
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  // Into an existing circle or arc through its setters, or a new circle; false for another
  // kind of target.
  bool copy_to(GX_Object*& target) override;
  Zy_Pt get_point(int n, int sub) const override;
  double get_real(int n, int sub) const override;
  int32_t get_int(int n, int sub) const override;
  void set_real(int32_t n, double value, int32_t sub) override;
  void set_int(int32_t n, int32_t value, int32_t sub) override;
  void set_point(int32_t n, const Zy_Pt& value, int32_t sub) override;
  // Centre snap_centre, quadrant points snap_key_point (within tol), a point on the circle
  // snap_near_circle, inside a filled circle snap_inside_area.
  bool pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
            int& index, GX_Mouse_Tool* tool) override;
  void build_draw() override;
  // As the display points, unless the view makes the circle so large that their chords
  // would lie more than half a pixel off it: then with as many chords as that needs, for
  // this frame only.
  void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) override;
  void draw_key_point(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view) override;
  // The centre is mapped and the radius scaled by the transform's scale factor.
  void translate(const Zy_Tran& t, int16_t mode) override;
  // centre + r (cos t, sin t, 0), for any angle t.
  Zy_Pt get_point_by_param(double t) override;

  const Zy_Pt& center() const { return centre_; }
  double radius() const { return radius_; }
  // Through set_point -3 and set_real -103, so the old value is recorded for undo.
  void center(const Zy_Pt& c) { set_point(gx_prop::prop_centre, c, 0); }
  void radius(double r) { set_real(gx_prop::prop_radius, r, 0); }
  // A fill in the entity's colour (alpha 100), or none.
  void is_filled(bool on);

  // The geometry part of the record (centre, radius, fill byte), shared with the arc.
  GX_Result serialize_ex(GX_File_IO& io) const;
  // Reads that part; the fill byte only from files newer than version 467.
  GX_Result materialize(GX_File_IO& io);

 protected:
  // The segment count of the display for the length-rule count `by_length`.
  int segment_count(double by_length) const;
  // The angle the display points run through, and n >= 2 points of it at equal steps as
  // build_draw lays them.
  virtual double drawn_sweep() const;
  virtual void flatten(int n, Zy_Pt* out) const;
  // The uniform scale factor of a transform (1 when it has none).
  static double scale_of(const Zy_Tran& t);

  Zy_Pt centre_;
  double radius_ = 0.0;
};
