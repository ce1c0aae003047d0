#pragma once

// GX_Line: the straight segment between a start and an end point, the commonest entity. Its
// parameter is the distance from the start along the line. Rays and construction lines
// derive from it and keep its two points.

#include "kernel/entities/gx_geom.h"

class ZYKERN_API GX_Line : public GX_Geom {
 public:
  GX_Line() = default;
  GX_Line(const Zy_Pt& start, const Zy_Pt& end) : start_(start), end_(end) {}
  // Each argument points to three doubles x, y, z.
  GX_Line(const double* start, const double* end);

  GX_ID object_id() const override { return gx_id::id_line; }
  // Attribute records, 'L', extension block, start and end as relative positions.
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  // Into an existing line (or ray) through its point setters, or a new GX_Line; false for a
  // target of another kind.
  bool copy_to(GX_Object*& target) override;
  Zy_Pt get_point(int n, int sub) const override;
  double get_real(int n, int sub) const override;
  int32_t get_int(int n, int sub) const override;
  void set_real(int32_t n, double value, int32_t sub) override;
  void set_point(int32_t n, const Zy_Pt& value, int32_t sub) override;
  // Codes gx_snap::snap_start or snap_end (within tol), snap_middle (closer than tol), else
  // snap_near_line for a point on the segment; a view other than plan is tested in the
  // renderer's view space.
  bool pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
            int& index, GX_Mouse_Tool* tool) override;
  void build_draw() override;
  void draw_key_point(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view) override;
  void translate(const Zy_Tran& t, int16_t mode) override;
  // Appends start and end; false.
  bool get_pt_list(Zy_Pt_List& out, int flag) override;
  // The straight distance of p from the start (p is not projected).
  double get_param(const Zy_Pt& p) override;
  Zy_Pt get_point_by_param(double t) override;
  // A new GX_Line (whatever this kind) when out is null, then its points at t0 and t1.
  bool build_by_param(GX_Geom*& out, double t0, double t1) override;

  const Zy_Pt& start() const { return start_; }
  const Zy_Pt& end() const { return end_; }
  // Through set_point -1 / -2, so the old value is recorded for undo.
  void start(const Zy_Pt& p) { set_point(gx_prop::prop_start, p, 0); }
  void end(const Zy_Pt& p) { set_point(gx_prop::prop_end, p, 0); }
  const Zy_Pt* points() const { return &start_; }

 protected:
  // The direction from start to end; +x for a line without length.
  Zy_Vec direction() const;
  // For rays (one way) and construction lines (both ways): draws the piece the surface
  // shows, cut at the clip box, dashes counted from the start point so they stay put while
  // the view moves; and picks the base point (as `base_code`) or a point on the line.
  void draw_unbounded(HDC dc, Zy_Qdc& qdc, Zy_Tran& view, bool both_ways);
  bool pick_unbounded(const Zy_Pt& p, double tol, Zy_Pt& snapped, int& code, GX_Mouse_Tool* tool,
                      bool both_ways, int base_code) const;

 private:
  // The turned-view test: the ends and p are mapped by `view` and compared in x and y.
  bool pick_in_view(const Zy_Pt& p, double tol, const Zy_Tran& view, Zy_Pt& snapped,
                    int& code) const;
  Zy_Pt start_;
  Zy_Pt end_;
};
