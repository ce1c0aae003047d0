/*
 * Holds an arc twice over, as two angles and as the two end points they give. Loading, copying and
 * drawing take the angles as the source and derive the points through build_start_end_pos;
 * translate, build_by_3pt and the constructor from points go the other way through
 * angles_from_points. Setting an angle leaves the points as they were until build_start_end_pos
 * runs, which build_draw does before flattening. Length, area and midpoint rest on sweep, which
 * reads the angles as counter-clockwise.
 */
#include "kernel/entities/gx_arc.h"

#include <cmath>
#include <vector>

#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/core/krx/gx_opcode.h"
#include "kernel/entities/gx_entity_io.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"

namespace {
// Must stay the byte that serialize writes and materialize checks.
GX_Krx_Registration reg_arc(0x01, &gx_krx_make<GX_Arc>);
constexpr double kPi = 3.141592653589793;
const Zy_Vec kX(1.0, 0.0, 0.0);
const Zy_Vec kZ(0.0, 0.0, 1.0);
}  // namespace

GX_Arc::GX_Arc(const Zy_Pt& centre, double radius, double start_angle, double end_angle)
    : GX_Circle(centre, radius), start_angle_(start_angle), end_angle_(end_angle) {
  build_start_end_pos();
}

// Only the start point sets the radius. The end point gives just its direction, and
// build_start_end_pos later moves it onto the circle.
GX_Arc::GX_Arc(const Zy_Pt& centre, const Zy_Pt& start, const Zy_Pt& end)
    : GX_Circle(centre, (start - centre).len()), start_pt_(start), end_pt_(end) {
  angles_from_points();
}

Zy_Pt GX_Arc::on_circle(double angle) const {
  return centre_ + Zy_Vec(std::cos(angle), std::sin(angle), 0.0) * radius_;
}

void GX_Arc::build_start_end_pos() {
  start_pt_ = on_circle(start_angle_);
  end_pt_ = on_circle(end_angle_);
}

void GX_Arc::angles_from_points() {
  start_angle_ = angle_between(kX, Zy_Uvec(start_pt_ - centre_), kZ);
  end_angle_ = angle_between(kX, Zy_Uvec(end_pt_ - centre_), kZ);
}

double GX_Arc::sweep() const {
  const double s = end_angle_ - start_angle_;
  // From 3π/2 to π/2 the difference is -π, and one added turn makes it π. Equal angles give 0, not
  // a full circle.
  return end_angle_ < start_angle_ ? s + (kPi + kPi) : s;
}

GX_Result GX_Arc::serialize(GX_File_IO& io) const {
  GX_TRY(general().serialize(io));
  GX_TRY(io.write(uint8_t(0x01)));
  GX_TRY(const_cast<GX_Arc*>(this)->save_xdata(io));
  GX_TRY(serialize_ex(io));
  GX_TRY(io.write_double(start_angle_));
  return io.write_double(end_angle_);
}

GX_Result GX_Arc::materialize(const GX_Opcode& op, GX_File_IO& io) {
  if (op.kind() != GX_Opcode::kind_single_byte) return gx_result::corrupt_data;
  if (op.byte() == 0x41 || op.byte() == 0x61) return general().materialize(op, io);
  if (op.byte() != 0x01) return gx_result::corrupt_data;
  GX_TRY(read_xdata(op, io));
  GX_TRY(GX_Circle::materialize(io));
  GX_TRY(gx_entity_io::read_finite(io, start_angle_));
  GX_TRY(gx_entity_io::read_finite(io, end_angle_));
  // Needs centre, radius and both angles, so it follows all the reads.
  build_start_end_pos();
  return general().materialize(op, io);
}

bool GX_Arc::copy_to(GX_Object*& target) {
  if (!target) {
    target = new GX_Arc(centre_, radius_, start_angle_, end_angle_);
  } else {
    auto* a = dynamic_cast<GX_Arc*>(target);
    if (!a) return false;
    a->set_real(gx_prop::prop_start_angle, start_angle_, 0);
    a->set_real(gx_prop::prop_end_angle, end_angle_, 0);
    a->set_point(gx_prop::prop_centre, centre_, 0);
    a->set_real(gx_prop::prop_radius, radius_, 0);
    // The setters above leave the end points alone, so they are derived once all four values are
    // in.
    a->build_start_end_pos();
  }
  return GX_Geom::copy_to(target);
}

Zy_Pt GX_Arc::get_point(int n, int sub) const {
  switch (n) {
    case gx_prop::prop_start: return start_pt_;
    case gx_prop::prop_end: return end_pt_;
    case gx_prop::prop_middle: {
      const double s = sweep();
      // On a half circle the chord's midpoint falls on the centre and gives no direction, so the
      // chord is turned a quarter instead: from (1,0) to (-1,0) about the origin, u is (-1,0) and
      // u × kZ is (0,1), the top.
      if (std::fabs(s - kPi) < resabs) {
        const Zy_Vec u = Zy_Uvec(end_pt_ - start_pt_);
        return centre_ + (u * radius_) * kZ;
      }
      Zy_Vec m = (start_pt_ + (end_pt_ - start_pt_) / 2.0) - centre_;
      m.normalise();
      // Past a half turn the chord's midpoint lies opposite the arc's middle. From 0 to 3π/2 on a
      // unit circle it is (0.5,-0.5), and the minus sign leads to 3π/4.
      return s < kPi ? centre_ + m * radius_ : centre_ - m * radius_;
    }
    default:
      return GX_Circle::get_point(n, sub);
  }
}

double GX_Arc::get_real(int n, int sub) const {
  const double s = sweep();
  switch (n) {
    case gx_prop::prop_length: return radius_ * s;
    // The area between arc and chord, not the pie slice: a half circle of radius 2 gives 2 * (π -
    // 0) = 2π.
    case gx_prop::prop_area: return radius_ * radius_ / 2.0 * (s - std::sin(s));
    case gx_prop::prop_angle: return s;
    case gx_prop::prop_start_angle: return start_angle_;
    case gx_prop::prop_end_angle: return end_angle_;
    default:
      return GX_Circle::get_real(n, sub);
  }
}

void GX_Arc::set_real(int32_t n, double value, int32_t sub) {
  if (n != gx_prop::prop_start_angle && n != gx_prop::prop_end_angle)
    return GX_Circle::set_real(n, value, sub);
  if (!std::isfinite(value)) return;
  // Runs before the assignment, while the field still holds the old value.
  modify_real(n, value);
  (n == gx_prop::prop_start_angle ? start_angle_ : end_angle_) = value;
}

void GX_Arc::set_point(int32_t n, const Zy_Pt& value, int32_t sub) {
  // The end points follow the angles: setting them changes nothing, so nothing is recorded.
  if (n == gx_prop::prop_start || n == gx_prop::prop_end) return;
  GX_Circle::set_point(n, value, sub);
}

bool GX_Arc::pick(const Zy_Pt& p, Zy_Pt_List&, double tol, Zy_Pt& snapped, int& code, int&,
                  GX_Mouse_Tool*) {
  // The order is the priority: with two key points within tol, the first listed wins even if a
  // later one is nearer.
  const struct {
    Zy_Pt at;
    int code;
  } keys[] = {{centre_, gx_snap::snap_centre},
              {start_pt_, gx_snap::snap_start},
              {end_pt_, gx_snap::snap_end},
              {get_point(gx_prop::prop_middle, 0), gx_snap::snap_middle}};
  for (const auto& k : keys)
    if ((p - k.at).len() < tol) {
      snapped = k.at;
      code = k.code;
      return true;
    }
  if (segment_set().snap_lines(p, tol, snapped) < 0) return false;
  code = gx_snap::snap_near_arc;
  return true;
}

void GX_Arc::build_draw() {
  const double len = gx_context::settings().get_real_val(gx_setting::real_curve_segment_length);
  double by_length = 0.0;
  if (len > 0.0) {
    // Whole radians of the raw difference, as stored drawings were always flattened.
    const double whole = std::trunc(end_angle_ - start_angle_);
    // Radius 100, length 10 and angles 0 to 3.5 give 628 / 10, cut to 62, then 3 * 62 / 2π, cut to
    // 29. Dropping any of the truncations changes the point count.
    by_length = std::trunc(whole * std::trunc(std::trunc(2.0 * kPi * radius_) / len) / (kPi + kPi));
  }
  // Both end points are always drawn.
  const int n = std::max(segment_count(by_length), 2);
  build_start_end_pos();
  std::vector<Zy_Pt> pts(static_cast<size_t>(n));
  flatten(n, pts.data());
  segment_set().init(pts.data(), n);
  build_draw_node_with_ltype(segment_set(), true);
  Zy_Rect& r = rect();
  r.init_by_pts(pts.data(), n);
  // A side that no end point lies on is where the arc passes the circle's extreme.
  auto at_end = [&](int axis, double v) {
    return std::fabs(v - start_pt_[axis]) < resabs || std::fabs(v - end_pt_[axis]) < resabs;
  };
  Zy_Pt lt = r.lt(), rb = r.rb();
  // Flattened points can miss the extreme. For a half circle from 0 to π, the top matches neither
  // end's y and becomes centre plus radius, while the bottom matches both and stays.
  if (!at_end(0, lt.x)) lt.x = centre_.x - radius_;
  if (!at_end(0, rb.x)) rb.x = centre_.x + radius_;
  if (!at_end(1, lt.y)) lt.y = centre_.y + radius_;
  if (!at_end(1, rb.y)) rb.y = centre_.y - radius_;
  r.set_rect(lt, rb);
}

void GX_Arc::flatten(int n, Zy_Pt* out) const {
  arc_to_ptset(centre_, radius_, start_pt_, end_pt_, n, out);
}

void GX_Arc::draw_key_point(HDC dc, Zy_Qdc&, const Zy_Tran& view) {
  for (const Zy_Pt& q : {start_pt_, end_pt_, centre_, get_point(gx_prop::prop_middle, 0)})
    api_gx_draw_point(dc, q * view, 0, 4, 1);
}

void GX_Arc::translate(const Zy_Tran& t, int16_t mode) {
  centre_ *= t;
  start_pt_ *= t;
  end_pt_ *= t;
  radius_ *= scale_of(t);
  // A mirror turns the sense: exchanging the ends keeps the arc counter-clockwise.
  if (t.mirrors()) std::swap(start_pt_, end_pt_);
  // Comes after the exchange, so the angles fit the new order: an arc from 0 to π/2 mirrored left
  // to right becomes π/2 to π.
  angles_from_points();
  GX_Geom::translate(t, mode);
}

bool GX_Arc::get_pt_list(Zy_Pt_List& out, int) {
  out.add_tail(start_pt_);
  out.add_tail(get_point(gx_prop::prop_middle, 0), 1);
  out.add_tail(end_pt_);
  return false;
}

bool GX_Arc::build_by_3pt(const Zy_Pt& p1, const Zy_Pt& p2, const Zy_Pt& p3) {
  Zy_Pt c;
  double r = 0.0;
  if (!api_gx_get_3ptcircle(p1, p2, p3, c, r)) return false;
  // Reached only once the circle is found, and before any field changes, so a failed call leaves
  // no backup behind.
  bakup();
  centre_ = c;
  radius_ = r;
  start_pt_ = p1;
  end_pt_ = p3;
  angles_from_points();
  return true;
}
