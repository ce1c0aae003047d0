/*
 * Evaluates an ellipse from its centre, two radii and axis angle. get_para_pos turns a parameter
 * into a point, build_draw samples it into the closed display polyline, and pick searches that
 * polyline after trying the centre. The property setters report a change before making it, while
 * reading and translate write the fields directly. Several methods are also used by the elliptic
 * arc, so changes here reach it too.
 */
#include "kernel/entities/gx_ellipse.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/entities/gx_entity_io.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_tran.h"

namespace {
// The letter must match the one serialize writes for a plain ellipse.
GX_Krx_Registration reg_ellipse('E', &gx_krx_make<GX_Ellipse>);
constexpr double kPi = 3.141592653589793;
const Zy_Vec kX(1.0, 0.0, 0.0);
const Zy_Vec kZ(0.0, 0.0, 1.0);
}  // namespace

GX_Ellipse::GX_Ellipse(const Zy_Pt& centre, const Zy_Pt& axis, double ratio) : centre_(centre) {
  // An axis of (3, 4) with ratio 0.5 gives major 5, minor 2.5 and an angle of about 0.927.
  const Zy_Vec a(axis);
  major_ = a.len();
  minor_ = major_ * ratio;
  angle_ = angle_between(kX, Zy_Uvec(a), kZ);
}

Zy_Pt GX_Ellipse::get_para_pos(double t) const {
  const double c = std::cos(angle_), s = std::sin(angle_);
  // Finds the point in the ellipse's own frame, then rotates it by the angle. With major 4, minor
  // 2, angle pi/2 and t 0 the local point (4, 0) ends up at the centre plus (0, 4).
  const double x = major_ * std::cos(t), y = minor_ * std::sin(t);
  return Zy_Pt(centre_.x + x * c - y * s, centre_.y + x * s + y * c, 0.0);
}

Zy_Vec GX_Ellipse::get_major_vector() const {
  return Zy_Vec(std::cos(angle_), std::sin(angle_), 0.0) * major_;
}

Zy_Vec GX_Ellipse::get_minor_vector() const {
  // A quarter turn ahead of the major axis, which makes it the offset from the centre to the point
  // at parameter pi/2.
  return Zy_Vec(std::cos(angle_ + kPi / 2), std::sin(angle_ + kPi / 2), 0.0) * minor_;
}

GX_Result GX_Ellipse::serialize(GX_File_IO& io) const {
  GX_TRY(general().serialize(io));
  // The elliptic arc calls this method too, so the letter follows the object's real type.
  GX_TRY(io.write(uint8_t(object_id() == gx_id::id_ellipse ? 'E' : 'O')));
  GX_TRY(const_cast<GX_Ellipse*>(this)->save_xdata(io));
  GX_TRY(io.write_position(centre_));
  GX_TRY(io.write_double(major_));
  GX_TRY(io.write_double(minor_));
  return io.write_double(angle_);
}

GX_Result GX_Ellipse::materialize(const GX_Opcode& op, GX_File_IO& io) {
  // Reads in the order serialize writes after the letter. A failure part way leaves the fields
  // read so far changed.
  GX_TRY(read_xdata(op, io));
  GX_TRY(gx_entity_io::read_position(io, centre_));
  for (double* v : {&major_, &minor_, &angle_})
    GX_TRY(gx_entity_io::read_finite(io, *v));
  return general().materialize(op, io);
}

bool GX_Ellipse::copy_to(GX_Object*& target) {
  if (!target) {
    target = new GX_Ellipse(centre_, major_, minor_, angle_);
  } else {
    if (!dynamic_cast<GX_Ellipse*>(target)) return false;
    target->set_point(gx_prop::prop_centre, centre_, 0);
    target->set_real(gx_prop::prop_major_axis, major_, 0);
    target->set_real(gx_prop::prop_radius, minor_, 0);
    target->set_real(gx_prop::prop_angle, angle_, 0);
  }
  return GX_Geom::copy_to(target);
}

Zy_Pt GX_Ellipse::get_point(int n, int sub) const {
  return n == gx_prop::prop_centre ? centre_ : GX_Geom::get_point(n, sub);
}

double GX_Ellipse::get_real(int n, int sub) const {
  switch (n) {
    // An approximation of the perimeter, exact when both radii are equal. Radii 3 and 1 give about
    // 12.57, where the true length is about 13.36.
    case gx_prop::prop_length: return kPi * (major_ + minor_);
    case gx_prop::prop_area: return kPi * major_ * minor_;
    case gx_prop::prop_angle: return angle_;
    case gx_prop::prop_radius: return minor_;
    case gx_prop::prop_major_axis: return major_;
    default:
      return GX_Geom::get_real(n, sub);
  }
}

void GX_Ellipse::set_real(int32_t n, double value, int32_t sub) {
  // The radius property stands for the minor radius here, as it does in get_real.
  double* field = n == gx_prop::prop_angle        ? &angle_
                  : n == gx_prop::prop_radius     ? &minor_
                  : n == gx_prop::prop_major_axis ? &major_
                                                  : nullptr;
  if (!field) return GX_Geom::set_real(n, value, sub);
  // A non-finite value is dropped before modify_real, so it leaves neither a change nor a record
  // of one.
  if (!std::isfinite(value)) return;
  modify_real(n, value);
  *field = value;
}

void GX_Ellipse::set_point(int32_t n, const Zy_Pt& value, int32_t sub) {
  if (n != gx_prop::prop_centre) return GX_Geom::set_point(n, value, sub);
  modify_point(n, value);
  centre_ = value;
}

bool GX_Ellipse::pick(const Zy_Pt& p, Zy_Pt_List&, double tol, Zy_Pt& snapped, int& code, int&,
                      GX_Mouse_Tool*) {
  if ((p - centre_).len() < tol) {
    snapped = centre_;
    code = gx_snap::snap_centre;
    return true;
  }
  // Searches the chords of the display, so the snapped point can lie slightly inside the true
  // curve.
  if (segment_set().snap_lines(p, tol, snapped) < 0) return false;
  code = gx_snap::snap_near_ellipse;
  return true;
}

int GX_Ellipse::segment_count(double by_length) const {
  return gx_curve::clamp_count(std::max(by_length, double(get_draw_precision())), 2);
}

void GX_Ellipse::build_draw() {
  const double len = gx_context::settings().get_real_val(gx_setting::real_curve_segment_length);
  // Radii 3 and 2 with a segment length of 0.5 give 31 chords, unless the draw precision asks for
  // more. A length of zero or less leaves the count to the precision.
  const int n = segment_count(len > 0.0 ? std::trunc((major_ + minor_) * kPi / len) : 0.0);
  std::vector<Zy_Pt> pts(static_cast<size_t>(n) + 1);
  const double step = (kPi + kPi) / n;
  for (int i = 0; i < n; ++i) pts[size_t(i)] = get_para_pos(i * step);
  // Copied rather than evaluated at 2pi, so that rounding cannot leave a gap.
  pts[size_t(n)] = pts[0];
  set_display(pts.data(), n + 1);
}

void GX_Ellipse::draw_key_point(HDC dc, Zy_Qdc&, const Zy_Tran& view) {
  if (!dc) return;
  api_gx_draw_point(dc, centre_ * view, 0, 3, 0);
  const Zy_Vec a = get_major_vector(), b = get_minor_vector();
  for (const Zy_Pt& q : {centre_ + a, centre_ - a, centre_ + b, centre_ - b})
    api_gx_draw_point(dc, q * view, 0, 4, 1);
}

void GX_Ellipse::translate(const Zy_Tran& t, int16_t mode) {
  // Both axes must be taken before the assignments below, because they are computed from the old
  // angle and radii.
  const Zy_Vec a = get_major_vector() * t, b = get_minor_vector() * t;
  centre_ *= t;
  // A degenerate axis keeps its direction rather than turning to 0.
  if (a.len() > 0.0) angle_ = angle_between(kX, a, kZ);
  major_ = a.len();
  minor_ = b.len();
  if (t.mirrors()) mirrored();
  GX_Geom::translate(t, mode);
}
