#pragma once

// GX_Bspline: a spline through fit points (with optional end tangents) or given by control
// points, a degree and a knot vector, or both. The base library's generators compute the
// curve; cubic Bezier groups and the bare points are the fall-backs.
//
// Ownership: owns both point sets and the knots.

#include <vector>

#include "kernel/entities/gx_geom.h"
#include "zybase/zy_pt_set.h"

class ZYKERN_API GX_Bspline : public GX_Geom {
 public:
  // More fit points than this are shown as their polygon.
  static constexpr int kMaxFitPoints = 1500;

  GX_Bspline() = default;
  // That many control points and fit points at the origin; fit tolerance 1e-5.
  GX_Bspline(int control_count, int fit_count);

  GX_ID object_id() const override { return gx_id::id_bspline; }
  // Attribute records, 'W', fit points, control points, tangents (without z), fit tolerance,
  // weight, degree, flag, knots. The record has no extension block.
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  // Every field; false for a target of another kind.
  bool copy_to(GX_Object*& target) override;
  // Index with selector 0 / -18: fit point; -17: control point; -19: display point; -15 and
  // -16: the tangents.
  Zy_Pt get_point(int n, int sub) const override;
  double get_real(int n, int sub) const override;
  int32_t get_int(int n, int sub) const override;
  void set_point(int32_t n, const Zy_Pt& value, int32_t sub) override;
  // Fit points, then control points (snap_start first, snap_end last, snap_key_point others), then
  // the curve snap_near_spline.
  bool pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
            int& index, GX_Mouse_Tool* tool) override;
  void build_draw() override;
  void draw_key_point(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view) override;
  // Fit and control points mapped; the tangents turn with them.
  void translate(const Zy_Tran& t, int16_t mode) override;
  // Kind 1: the control points (true); kind 2: the fit points (false).
  bool get_pt_list(Zy_Pt_List& out, int kind) override;
  // The display points after the first whose distance along the display lies in [t0, t1].
  bool get_ptlist_by_params(double t0, double t1, Zy_Pt_List& out) override;

  Zy_Pt_Set& ctlpts() { return ctl_; }
  Zy_Pt_Set& fitpts() { return fit_; }
  const Zy_Uvec& starttangent() const { return start_tangent_; }
  const Zy_Uvec& endtangent() const { return end_tangent_; }
  void starttangent(const Zy_Uvec& t) { start_tangent_ = t; }
  void endtangent(const Zy_Uvec& t) { end_tangent_ = t; }
  // Through set_point -15 / -16, so the old value is recorded for undo.
  void starttangent(double x, double y, double z) {
    set_point(gx_prop::prop_start_tangent, Zy_Pt(x, y, z), 0);
  }
  void endtangent(double x, double y, double z) {
    set_point(gx_prop::prop_end_tangent, Zy_Pt(x, y, z), 0);
  }
  int16_t degree() const { return degree_; }
  void degree(int16_t d) { degree_ = d; }
  int16_t spline_flag() const { return flag_; }
  void spline_flag(int16_t f) { flag_ = f; }
  double fittol() const { return fittol_; }
  void fittol(double t) { fittol_ = t; }
  double weight() const { return weight_; }
  void weight(double w) { weight_ = w; }
  double* knot() { return knots_.empty() ? nullptr : knots_.data(); }
  uint32_t knot_number() const { return uint32_t(knots_.size()); }
  // The knot array always holds knot_number() values: a new count resizes it (new knots 0).
  void knot_number(uint32_t n) { knots_.resize(n, 0.0); }
  void create_kont_array(uint32_t n) { knots_.assign(n, 0.0); }

 private:
  Zy_Pt_Set ctl_;
  Zy_Pt_Set fit_;
  Zy_Uvec start_tangent_;
  Zy_Uvec end_tangent_;
  double fittol_ = 0.0;
  int16_t degree_ = 3;
  int16_t flag_ = 0;
  std::vector<double> knots_;
  double weight_ = 1.0;
};
