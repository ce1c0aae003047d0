/*
 * Adds a start and an end angle to the ellipse and draws only the piece between them, in the
 * direction of growing parameter. build_draw first normalises the stored angles in place, then
 * converts them to parameters through param_of and samples the curve. Building therefore changes
 * what the getters and serialize give afterwards.
 */
#include "kernel/entities/gx_ellipse_arc.h"

#include <cmath>
#include <vector>

#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/entities/gx_entity_io.h"
#include "zybase/zy_draw.h"

namespace {
GX_Krx_Registration reg_ellipse_arc('O', &gx_krx_make<GX_Ellipse_Arc>);
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = kPi + kPi;
}  // namespace

GX_Ellipse_Arc::GX_Ellipse_Arc() : end_angle_(kTwoPi) {}

GX_Result GX_Ellipse_Arc::serialize(GX_File_IO& io) const {
  GX_TRY(GX_Ellipse::serialize(io));
  GX_TRY(io.write_double(start_angle_));
  return io.write_double(end_angle_);
}

// The ellipse's version cannot be reused, as it goes on to the general attributes after three
// reals, while the two angles still follow here.
GX_Result GX_Ellipse_Arc::materialize(const GX_Opcode& op, GX_File_IO& io) {
  GX_TRY(read_xdata(op, io));
  GX_TRY(gx_entity_io::read_position(io, centre_));
  for (double* v : {&major_, &minor_, &angle_, &start_angle_, &end_angle_})
    GX_TRY(gx_entity_io::read_finite(io, *v));
  return general().materialize(op, io);
}

bool GX_Ellipse_Arc::copy_to(GX_Object*& target) {
  if (!target) {
    target = new GX_Ellipse_Arc(centre_, major_, minor_, angle_, start_angle_, end_angle_);
    return GX_Geom::copy_to(target);
  }
  auto* a = dynamic_cast<GX_Ellipse_Arc*>(target);
  // Checked first, because the ellipse's copy_to would accept a plain ellipse and change it.
  if (!a) return false;
  if (!GX_Ellipse::copy_to(target)) return false;
  a->start_angle_ = start_angle_;
  a->end_angle_ = end_angle_;
  return true;
}

Zy_Pt GX_Ellipse_Arc::get_point(int n, int sub) const {
  if (n == gx_prop::prop_start) return get_para_pos(start_angle_);
  if (n == gx_prop::prop_end) return get_para_pos(end_angle_);
  return GX_Ellipse::get_point(n, sub);
}

double GX_Ellipse_Arc::get_real(int n, int sub) const {
  switch (n) {
    case gx_prop::prop_length:
    // Bypasses the ellipse's formulas, which are for the whole curve.
    case gx_prop::prop_area: return GX_Geom::get_real(n, sub);
    case gx_prop::prop_start_angle: return start_angle_;
    case gx_prop::prop_end_angle: return end_angle_;
    default:
      return GX_Ellipse::get_real(n, sub);
  }
}

double GX_Ellipse_Arc::param_of(double s) const {
  // At these angles parameter and polar angle agree, so they are returned without rounding.
  // Elsewhere they differ: with major 2 and minor 1, pi/4 becomes atan2(1.414, 0.707), about
  // 1.107.
  if (s == 0.0 || s == kPi * 0.5 || s == kPi || s == kPi * 1.5) return s;
  // atan(tan(s) major / minor) in the quadrant of s, without dividing by a zero minor.
  double t = std::atan2(std::sin(s) * major_, std::cos(s) * minor_);
  if (t < 0.0) t += kTwoPi;
  return t;
}

void GX_Ellipse_Arc::build_draw() {
  const double len = gx_context::settings().get_real_val(gx_setting::real_curve_segment_length);
  double by_length = 0.0;
  if (len > 0.0) {
    const double whole = std::trunc(end_angle_ - start_angle_);
    by_length = std::trunc(whole * std::trunc((major_ + minor_) * kPi / len) / kTwoPi);
  }
  const int n = segment_count(by_length);
  // Start into [0, 2pi), end into (0, 2pi], by remainder rather than by repeated steps.
  start_angle_ = std::fmod(start_angle_, kTwoPi);
  if (start_angle_ < 0.0) start_angle_ += kTwoPi;
  // Adding 2pi to a tiny negative angle can round to 2pi itself, which lies outside the range.
  if (start_angle_ >= kTwoPi) start_angle_ = 0.0;
  end_angle_ = std::fmod(end_angle_, kTwoPi);
  // An end of 0 or 4pi becomes 2pi, so a full turn does not collapse to nothing.
  if (end_angle_ <= 0.0) end_angle_ += kTwoPi;
  double t0 = param_of(start_angle_);
  const double t1 = param_of(end_angle_);
  // Keeps the sweep rising across the major axis: a start of 3pi/2 with an end of pi/2 runs from
  // -pi/2.
  if (t0 > t1) t0 -= kTwoPi;
  // Divides a full turn, so a shorter piece uses fewer points. With n 9 the step is pi/4, and a
  // piece from 0 to pi/2 gets points at 0, pi/4 and pi/2.
  const double step = kTwoPi / (n - 1);
  std::vector<Zy_Pt> pts;
  pts.reserve(static_cast<size_t>(n) + 1);
  for (int i = 0; i < n && t0 + i * step < t1; ++i) pts.push_back(get_para_pos(t0 + i * step));
  pts.push_back(get_para_pos(t1));
  set_display(pts.data(), int(pts.size()));
}

void GX_Ellipse_Arc::draw_key_point(HDC dc, Zy_Qdc&, const Zy_Tran& view) {
  if (dc) api_gx_draw_point(dc, centre_ * view, 0, 4, 1);
}

void GX_Ellipse_Arc::mirrored() {
  // A mirror turns parameter t into -t, so the ends swap and change sign: 0.5 to 2 becomes -2 to
  // -0.5, which build_draw later normalises to about 4.28 and 5.78.
  const double s = start_angle_;
  start_angle_ = -end_angle_;
  end_angle_ = -s;
}
