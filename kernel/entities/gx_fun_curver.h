#pragma once

// GX_Fun_Curver: a curve given by expressions x(t), y(t), z(t) over a parameter range. The
// kernel evaluates nothing: the host's hook g_parser_callback fills the display points
// (relative to the base point), and build_draw places them. A KRX file cannot hold it: a save
// leaves it out and says so.

#include <string>

#include "kernel/entities/gx_geom.h"

class GX_Fun_Curver;

// The host's evaluator; null until the host installs one.
ZYKERN_API extern void (*g_parser_callback)(GX_Fun_Curver*);

class ZYKERN_API GX_Fun_Curver : public GX_Geom {
 public:
  // Longest expression kept, in bytes.
  static constexpr size_t kMaxExpression = 255;

  GX_Fun_Curver() = default;

  GX_ID object_id() const override { return gx_id::id_fun_curver; }
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  // Expressions, range, precision, base point, scales and angle into an existing curve or a
  // new one (the points follow at the next rebuild); false for another kind of target.
  bool copy_to(GX_Object*& target) override;
  // No codes of its own: every point, real and integer reads as zero and setters do nothing.
  Zy_Pt get_point(int, int) const override { return Zy_Pt(); }
  double get_real(int, int) const override { return 0.0; }
  int32_t get_int(int, int) const override { return 0; }
  void set_real(int32_t, double, int32_t) override {}
  void set_point(int32_t, const Zy_Pt&, int32_t) override {}
  // A point on a segment of the curve: snap_near_function.
  bool pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
            int& index, GX_Mouse_Tool* tool) override;
  // Asks the hook for the points and moves them to the base point; without a hook the curve
  // stays as it is.
  void build_draw() override;
  void draw_key_point(HDC, Zy_Qdc&, const Zy_Tran&) override {}
  // The base point follows; mode 1 moves the display and bounds as well.
  void translate(const Zy_Tran& t, int16_t mode) override;

  const char* x_express() const { return x_.c_str(); }
  const char* y_express() const { return y_.c_str(); }
  const char* z_express() const { return z_.c_str(); }
  // Copies at most kMaxExpression bytes (null: empty).
  void x_express(const char* s) { x_ = bounded(s); }
  void y_express(const char* s) { y_ = bounded(s); }
  void z_express(const char* s) { z_ = bounded(s); }
  double* para() { return para_; }
  double precision() const { return precision_; }
  void precision(double p) { precision_ = p; }
  const Zy_Pt& base_pos() const { return base_; }
  void base_pos(const Zy_Pt& p) { base_ = p; }
  double* scale() { return scale_; }
  double angle() const { return angle_; }
  void angle(double a) { angle_ = a; }

 private:
  static std::string bounded(const char* s);

  std::string x_, y_, z_;
  double para_[2] = {0.0, 0.0};
  double precision_ = 0.01;
  Zy_Pt base_;
  double scale_[3] = {1.0, 1.0, 0.0};
  double angle_ = 0.0;
};
