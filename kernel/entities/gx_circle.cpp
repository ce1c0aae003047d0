/*
 * Keeps a circle as a centre and a radius and derives a closed polygon from them for display.
 * build_draw sizes and stores that polygon, and draw swaps in a finer one for a single frame when
 * the view calls for it; both get their points from flatten. Length, area and picking use the
 * exact centre and radius instead, so they do not depend on a build.
 */
#include "kernel/entities/gx_circle.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/core/gx_fill.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "kernel/entities/gx_entity_io.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"

namespace {
// Two opcodes create the same class, but serialize writes only 0x12.
GX_Krx_Registration reg_circle(0x12, &gx_krx_make<GX_Circle>);
GX_Krx_Registration reg_circle_e('e', &gx_krx_make<GX_Circle>);
constexpr double kPi = 3.141592653589793;
}  // namespace

GX_Circle::GX_Circle(const double* xy, double radius) : radius_(radius) {
  if (xy) centre_ = Zy_Pt(xy[0], xy[1], 0.0);
}

GX_Result GX_Circle::serialize(GX_File_IO& io) const {
  GX_TRY(general().serialize(io));
  GX_TRY(io.write(uint8_t(0x12)));
  // The extension block sits between the opcode and the geometry, so materialize has to call
  // read_xdata before it reads the centre.
  GX_TRY(const_cast<GX_Circle*>(this)->save_xdata(io));
  return serialize_ex(io);
}

GX_Result GX_Circle::serialize_ex(GX_File_IO& io) const {
  GX_TRY(io.write_position(centre_));
  GX_TRY(io.write_double(radius_));
  return io.write(uint8_t(fill() ? 1 : 0));
}

GX_Result GX_Circle::materialize(GX_File_IO& io) {
  GX_TRY(gx_entity_io::read_position(io, centre_));
  GX_TRY(gx_entity_io::read_finite(io, radius_));
  if (GX_Krx_Stream::version_of(io) > 467) {
    // The fill itself travels in the extension block.
    uint8_t filled = 0;
    // The byte must be consumed although its value is dropped; otherwise whatever follows in the
    // stream would be read one byte too early.
    GX_TRY(io.read(filled));
  }
  return gx_result::ok;
}

GX_Result GX_Circle::materialize(const GX_Opcode& op, GX_File_IO& io) {
  GX_TRY(read_xdata(op, io));
  GX_TRY(materialize(io));
  return general().materialize(op, io);
}

bool GX_Circle::copy_to(GX_Object*& target) {
  if (!target) {
    target = new GX_Circle(centre_, radius_);
  } else {
    // The type is checked before anything is changed. An existing target goes through the setters,
    // which call modify_real and modify_point before assigning; a new one gets its values from the
    // constructor.
    if (!dynamic_cast<GX_Circle*>(target)) return false;
    target->set_real(gx_prop::prop_radius, radius_, 0);
    target->set_point(gx_prop::prop_centre, centre_, 0);
  }
  return GX_Geom::copy_to(target);
}

Zy_Pt GX_Circle::get_point(int n, int sub) const {
  return n == gx_prop::prop_centre ? centre_ : GX_Geom::get_point(n, sub);
}

double GX_Circle::get_real(int n, int sub) const {
  switch (n) {
    case gx_prop::prop_length: return 2.0 * kPi * radius_;
    case gx_prop::prop_area: return kPi * radius_ * radius_;
    case gx_prop::prop_radius: return radius_;
    default:
      return GX_Geom::get_real(n, sub);
  }
}

int32_t GX_Circle::get_int(int n, int sub) const {
  return n == gx_prop::prop_fill_on ? (fill() ? 1 : 0) : GX_Geom::get_int(n, sub);
}

void GX_Circle::set_real(int32_t n, double value, int32_t sub) {
  if (n != gx_prop::prop_radius) return GX_Geom::set_real(n, value, sub);
  // A NaN or infinite radius is ignored before modify_real is called, so the object stays as it
  // was.
  if (!std::isfinite(value)) return;
  modify_real(n, value);
  radius_ = value;
}

void GX_Circle::set_int(int32_t n, int32_t value, int32_t sub) {
  if (n != gx_prop::prop_fill_on) return GX_Geom::set_int(n, value, sub);
  // Called while the fill still has its old state; after it, values above zero turn the fill on
  // and zero or negative ones remove it.
  modify_long(n, value);
  is_filled(value > 0);
}

void GX_Circle::set_point(int32_t n, const Zy_Pt& value, int32_t sub) {
  if (n != gx_prop::prop_centre) return GX_Geom::set_point(n, value, sub);
  modify_point(n, value);
  centre_ = value;
}

void GX_Circle::is_filled(bool on) {
  if (on)
    create_fill(general().color(), 100);
  else
    kill_fill();
}

bool GX_Circle::pick(const Zy_Pt& p, Zy_Pt_List&, double tol, Zy_Pt& snapped, int& code, int&,
                     GX_Mouse_Tool*) {
  const double d = (p - centre_).len();
  // The centre is tried first, so on a circle smaller than the tolerance it wins over the rim:
  // with radius 0.5 and tolerance 1, a point on the rim snaps to the centre.
  if (d <= tol) {
    snapped = centre_;
    code = gx_snap::snap_centre;
    return true;
  }
  const double cx = centre_.x, cy = centre_.y, r = radius_;
  for (const Zy_Pt& q : {Zy_Pt(cx, cy + r), Zy_Pt(cx, cy - r), Zy_Pt(cx + r, cy), Zy_Pt(cx - r, cy)})
    if ((p - q).len() <= tol) {
      snapped = q;
      code = gx_snap::snap_key_point;
      return true;
    }
  // The point is moved along its ray from the centre onto the rim. With centre (0,0), radius 10
  // and tolerance 0.5, (6.06, 8.08) lies at 10.1, its direction is (0.6, 0.8) and it snaps to (6,
  // 8).
  if (std::fabs(d - r) < tol) {
    Zy_Vec u = p - centre_;
    u.normalise();
    snapped = centre_ + u * r;
    code = gx_snap::snap_near_circle;
    return true;
  }
  // Tested last, so the centre, quadrant points and rim take precedence. The interior counts only
  // when filled, and the snapped point is the picked point itself.
  if (fill() && d < r) {
    snapped = p;
    code = gx_snap::snap_inside_area;
    return true;
  }
  return false;
}

int GX_Circle::segment_count(double by_length) const {
  // Counted in double and clamped before converting: a huge radius or a tiny segment length
  // neither overflows nor asks for an unbounded buffer.
  return gx_curve::clamp_count(std::max(by_length, double(get_draw_precision())), 0);
}

// A full turn in radians, which draw hands to view_chords.
double GX_Circle::drawn_sweep() const { return kPi + kPi; }

void GX_Circle::flatten(int n, Zy_Pt* out) const {
  if (n <= 0) return;
  // From the lowest point counter-clockwise; one point is that point alone.
  const double step = n > 1 ? (kPi + kPi) / (n - 1) : 0.0;
  // n points span n - 1 steps. For n = 5 and a unit circle at the origin they are (0,-1), (1,0),
  // (0,1), (-1,0) and (0,-1) again.
  for (int i = 0; i < n; ++i) {
    const double a = i * step;
    out[i] = Zy_Pt(centre_.x + radius_ * std::sin(a), centre_.y - radius_ * std::cos(a), centre_.z);
  }
  // Copying the first point closes the polygon exactly; the sine of a rounded full turn would miss
  // it slightly.
  out[n - 1] = out[0];
}

void GX_Circle::build_draw() {
  const double len = gx_context::settings().get_real_val(gx_setting::real_curve_segment_length);
  // Radius 10 and segment length 5 give 62.83 / 5, cut to 12. A length setting of zero or less
  // gives 0, which leaves the drawing precision to decide.
  const int n = segment_count(len > 0.0 ? std::trunc(2.0 * kPi * radius_ / len) : 0.0);
  std::vector<Zy_Pt> pts(static_cast<size_t>(n));
  flatten(n, pts.data());
  segment_set().init(pts.data(), n);
  // The bounds come from the exact radius, because the polygon's corners may miss the outermost
  // points of the circle.
  rect().set_rect(Zy_Pt(centre_.x - radius_, centre_.y + radius_, 0.0),
                  Zy_Pt(centre_.x + radius_, centre_.y - radius_, 0.0));
  build_draw_node_with_ltype(segment_set(), true);
}

void GX_Circle::draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) {
  // A list of n points has n - 1 chords. With an empty or one-point list there is nothing to
  // refine, and the base class draws.
  const int held = segment_set().count() - 1;
  const int chords =
      held > 0 ? gx_curve::view_chords(radius_ * view.scaling(), drawn_sweep(), held) : 0;
  if (chords == 0) return GX_Geom::draw(dc, qdc, view);
  // Few curves are this large on screen at once: they are flattened afresh each frame into
  // this thread's buffer, and the display list stays as built.
  thread_local std::vector<Zy_Pt> finer;
  // One point more than chords, for the closing point.
  finer.resize(size_t(chords) + 1);
  flatten(chords + 1, finer.data());
  draw_in_place_of_display(dc, qdc, view, finer.data(), chords + 1);
}

void GX_Circle::draw_key_point(HDC dc, Zy_Qdc&, const Zy_Tran& view) {
  if (!dc) return;
  const double cx = centre_.x, cy = centre_.y, r = radius_;
  for (const Zy_Pt& q : {centre_, Zy_Pt(cx, cy + r), Zy_Pt(cx, cy - r), Zy_Pt(cx + r, cy),
                         Zy_Pt(cx - r, cy)})
    api_gx_draw_point(dc, q * view, 0, 4, 1);
}

// A zero, negative, infinite or NaN scale counts as 1, so a degenerate transform cannot collapse
// or spoil the radius.
double GX_Circle::scale_of(const Zy_Tran& t) {
  const double s = t.scaling();
  return std::isfinite(s) && s > 0.0 ? s : 1.0;
}

void GX_Circle::translate(const Zy_Tran& t, int16_t mode) {
  centre_ *= t;
  // One factor scales the radius, so the result stays a circle whatever the transform.
  radius_ *= scale_of(t);
  GX_Geom::translate(t, mode);
}

Zy_Pt GX_Circle::get_point_by_param(double t) {
  // The angle is in radians from the +x direction: 0 gives the rightmost point, whereas flatten
  // starts at the lowest one.
  return Zy_Pt(centre_.x + radius_ * std::cos(t), centre_.y + radius_ * std::sin(t), centre_.z);
}
