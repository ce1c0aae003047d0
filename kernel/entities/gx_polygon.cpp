/*
 * Builds a closed regular outline from a centre, a radius and a point count, and picks against
 * that outline. Moving the polygon splits the transform: its scale goes into the radius, its shift
 * into the centre, and what remains accumulates in the object transform. build_draw joins the
 * three again, so each part must be applied exactly once. The saved record holds only centre,
 * radius and count.
 */
#include "kernel/entities/gx_polygon.h"

#include <cmath>
#include <vector>

#include "kernel/core/gx_system_setting.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/core/krx/gx_krx_unsaved.h"
#include "kernel/entities/gx_entity_io.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_rect.h"

namespace {
GX_Krx_Registration reg_polygon(0x10, &gx_krx_make<GX_Polygon>);
constexpr double kPi = 3.141592653589793;
}  // namespace

GX_Result GX_Polygon::serialize(GX_File_IO& io) const {
  // The record has no room for the turn or mirror kept in the object transform: the polygon
  // reopens upright, and the save says so.
  bool turned = false;
  // Compares the 3 x 3 part with the identity; i % 4 == 0 selects the diagonal entries 0, 4 and 8.
  // The tolerance keeps rounding left by earlier moves from being reported as a turn.
  for (int i = 0; i < 9; ++i)
    turned = turned || std::fabs(tran_.affine()[i] - (i % 4 == 0 ? 1.0 : 0.0)) > 1e-9;
  if (turned) gx_krx_drop(io, "turn of a regular polygon (saved upright)");
  // The attribute records keep colour and layer; readers that ignore them lose nothing else.
  GX_TRY(general().serialize(io));
  GX_TRY(io.write(uint8_t(0x10)));
  GX_TRY(io.write_position(centre_));
  GX_TRY(io.write_double(radius_));
  return io.write(count_);
}

GX_Result GX_Polygon::materialize(const GX_Opcode& op, GX_File_IO& io) {
  Zy_Pt c;
  double r = 0.0;
  int32_t n = 0;
  GX_TRY(gx_entity_io::read_position(io, c));
  GX_TRY(gx_entity_io::read_finite(io, r));
  GX_TRY(io.read(n));
  // Checked before any member changes, so a refused record leaves the polygon as it was. Counts 0
  // to 2 are accepted, but build_draw makes no outline for them.
  if (n < 0 || n > kMaxCount) return gx_result::corrupt_data;
  centre_ = c;
  radius_ = r;
  count_ = n;
  return general().materialize(op, io);
}

bool GX_Polygon::copy_to(GX_Object*& target) {
  GX_Polygon* p = nullptr;
  if (!target) {
    p = new GX_Polygon();
    target = p;
  } else {
    p = dynamic_cast<GX_Polygon*>(target);
    if (!p) return false;
  }
  p->set_int(gx_prop::prop_vertex_count, count_, 0);
  p->set_point(gx_prop::prop_centre, centre_, 0);
  p->set_real(gx_prop::prop_radius, radius_, 0);
  // Copied directly, as no property code here carries it; without it the copy would rebuild
  // upright.
  p->tran_ = tran_;
  return GX_Geom::copy_to(target);
}

Zy_Pt GX_Polygon::get_point(int n, int sub) const {
  return n == gx_prop::prop_centre ? centre_ : GX_Geom::get_point(n, sub);
}

double GX_Polygon::get_real(int n, int sub) const {
  return n == gx_prop::prop_radius ? radius_ : GX_Geom::get_real(n, sub);
}

int32_t GX_Polygon::get_int(int n, int sub) const {
  return n == gx_prop::prop_vertex_count ? count_ : GX_Geom::get_int(n, sub);
}

void GX_Polygon::set_real(int32_t n, double value, int32_t sub) {
  if (n != gx_prop::prop_radius) return GX_Geom::set_real(n, value, sub);
  if (!std::isfinite(value)) return;
  modify_real(n, value);
  radius_ = value;
}

void GX_Polygon::set_int(int32_t n, int32_t value, int32_t sub) {
  if (n != gx_prop::prop_vertex_count) return GX_Geom::set_int(n, value, sub);
  // A count out of range is ignored rather than clamped, and no modify_ call is made for it.
  if (value < 0 || value > kMaxCount) return;
  modify_long(n, value);
  count_ = value;
}

void GX_Polygon::set_point(int32_t n, const Zy_Pt& value, int32_t sub) {
  if (n != gx_prop::prop_centre) return GX_Geom::set_point(n, value, sub);
  modify_point(n, value);
  centre_ = value;
}

bool GX_Polygon::pick(const Zy_Pt& p, Zy_Pt_List&, double tol, Zy_Pt& snapped, int& code, int&,
                      GX_Mouse_Tool*) {
  // Searches the displayed outline, so any turn is already included. Corners are tried before
  // edges, since a point near a corner usually lies near an edge too and would otherwise snap to
  // the edge. The last point repeats the first and is skipped.
  const Zy_Pt_Set& s = segment_set();
  const int n = s.count();
  for (int i = 0; i + 1 < n; ++i)
    if ((p - s[i]).len() <= tol) {
      snapped = s[i];
      code = gx_snap::snap_key_point;
      return true;
    }
  for (int i = 0; i + 1 < n; ++i) {
    const Zy_Pt& a = s[i];
    const Zy_Pt& b = s[i + 1];
    const Zy_Pt foot = proj_pt_to_line(p, a, b - a);
    // The distances from the foot to both ends add up to the edge length only when the foot lies
    // between them; beyond an end the excess is twice the overshoot. On an edge of 10, a foot 2
    // past the end gives 12 + 2 - 10 = 4.
    if (std::fabs((foot - a).len() + (foot - b).len() - (b - a).len()) < tol &&
        (foot - p).len() < tol) {
      snapped = foot;
      code = gx_snap::snap_near_polyline;
      return true;
    }
  }
  return false;
}

void GX_Polygon::build_draw() {
  const int n = count_;
  if (n < 3 || n > kMaxCount) return;
  std::vector<Zy_Pt> pts(static_cast<size_t>(n));
  // The closing point takes one place of the count, so n = 5 gives steps of a quarter turn, a
  // square. Angle 0 is straight below the centre and the corners run counter-clockwise.
  const double step = (kPi + kPi) / (n - 1);
  for (int i = 0; i < n; ++i) {
    const double a = i * step;
    pts[size_t(i)] = Zy_Pt(centre_.x + radius_ * std::sin(a), centre_.y - radius_ * std::cos(a),
                           centre_.z);
  }
  // Computed at a full turn, the last point would differ from the first by rounding; the copy
  // closes the outline exactly.
  pts[size_t(n - 1)] = pts[0];
  // Moves the centre to the origin, turns there and moves back; without the two shifts the turn
  // would swing the polygon about the origin.
  const Zy_Tran about = translate_transf(Zy_Vec(-centre_.x, -centre_.y, -centre_.z)) * tran_ *
                        translate_transf(Zy_Vec(centre_));
  for (Zy_Pt& p : pts) p *= about;
  set_display(pts.data(), n);
}

void GX_Polygon::draw_key_point(HDC dc, Zy_Qdc&, const Zy_Tran& view) {
  if (!dc) return;
  const Zy_Pt_Set& s = segment_set();
  for (int i = 0; i < s.count(); ++i) api_gx_draw_point(dc, s[i] * view, 0, 3, 0);
  api_gx_draw_point(dc, centre_ * view, 2, 3, 0);
}

void GX_Polygon::translate(const Zy_Tran& t, int16_t mode) {
  const double s = t.scaling();
  // A scale that is zero, negative or not finite counts as 1, which protects the radius and the
  // division below.
  const double k = std::isfinite(s) && s > 0.0 ? s : 1.0;
  radius_ *= k;
  centre_ *= t;
  // The turn or mirror of t without its scale and shift.
  double lin[9];
  // The scale is already in the radius; left in here, a rebuild would apply it twice. For a scale
  // of 2, radius 5 becomes 10 and the matrix entries are halved.
  for (int i = 0; i < 9; ++i) lin[i] = t.affine()[i] / k;
  tran_ = tran_ * Zy_Tran(lin, Zy_Vec(), 1.0);
  GX_Geom::translate(t, 1);
}
