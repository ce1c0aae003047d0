/*
 * Keeps a spline's defining data (fit points, control points, tangents, knots) and derives from it
 * the polyline shown on screen. build_draw asks the generators for curve points and stores the
 * result as the display list. Picking along the curve, area, length and distance queries then read
 * that list, not the defining data, so their precision is that of the last build. The stream code
 * writes and reads the same fields in one fixed order, with a shorter form for old stream
 * versions.
 */
#include "kernel/entities/gx_bspline.h"

#include <cmath>
#include <vector>

#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "kernel/core/krx/gx_opcode.h"
#include "kernel/entities/gx_entity_io.h"
#include "kernel/entities/gx_solid.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_spline.h"
#include "zybase/zy_tran.h"

namespace {

// Ties opcode 'W' to the factory during static initialisation; serialize must write the same byte.
GX_Krx_Registration reg_bspline('W', &gx_krx_make<GX_Bspline>);

// Consecutive cubic Bezier pieces of four control points each, 20 points a piece (z 0).
std::vector<Zy_Pt> bezier_groups(const Zy_Pt_Set& c) {
  // Pieces share no control points: 0-3 form the first, 4-7 the second, so 8 control points give
  // 40 curve points. One to three left-over points at the end are ignored.
  std::vector<Zy_Pt> out;
  for (int s = 0; s + 3 < c.count(); s += 4) {
    const Zy_Pt &p0 = c[s], &p1 = c[s + 1], &p2 = c[s + 2], &p3 = c[s + 3];
    for (int i = 0; i < 20; ++i) {
      // Dividing by 19, not 20, makes u run from exactly 0 to exactly 1, so each piece starts on
      // p0 and ends on p3.
      const double u = i / 19.0, v = 1.0 - u;
      const double a = v * v * v, b = 3 * u * v * v, d = 3 * u * u * v, e = u * u * u;
      out.emplace_back(a * p0.x + b * p1.x + d * p2.x + e * p3.x,
                       a * p0.y + b * p1.y + d * p2.y + e * p3.y, 0.0);
    }
  }
  return out;
}

// The curve points the generators give (empty when they give none).
std::vector<Zy_Pt> generated(const GX_Bspline& s, const Zy_Pt_Set& fit, const Zy_Pt_Set& ctl,
                             const std::vector<double>& knots) {
  std::vector<Zy_Pt> out;
  const double setting = gx_context::settings().get_real_val(gx_setting::real_spline_parameter);
  // The setting has a floor of 1.3; a NaN setting fails the comparison and also gives 1.3.
  const double g = setting > 1.3 ? setting : 1.3;
  const int degree = s.degree();
  // materialize accepts whatever fits in 16 bits as a degree, so this test is what keeps an
  // unusable one from the generators.
  if (degree < 1 || degree > ZY_SPLINE_MAX_DEGREE) return out;
  int n = 0;
  Zy_Pt* pts = nullptr;
  // Fit points take precedence: when both sets are present, the control points and knots do not
  // shape the curve.
  if (fit.count() > 0) {
    if (fit.count() > GX_Bspline::kMaxFitPoints) return out;
    const Zy_Vec t1(s.starttangent().x, s.starttangent().y, 0.0);
    const Zy_Vec t2(s.endtangent().x, s.endtangent().y, 0.0);
    Generate_Spline gen(degree, fit.count(), 1e-5, t1, t2, 0, g);
    if (!gen.input_points()) return out;
    for (int i = 0; i < fit.count(); ++i) gen.input_points()[i] = fit[i];
    if (gen.generate()) {
      n = gen.output_count();
      // The points are still used after gen is destroyed at the end of this branch; they are
      // released by the zy_base_free_array call below.
      pts = gen.output_points();
    }
  } else {
    const int c = ctl.count();
    // A knot vector that does not fit the control points would be read past its end.
    const int64_t k = int64_t(knots.size());
    // No knots at all is accepted. Otherwise the count must be control points + degree + 1: 4
    // control points of degree 3 need exactly 8 knots.
    if (k != 0 && k != int64_t(c) + degree + 1) return out;
    std::vector<double> xyz;
    xyz.reserve(size_t(c) * 3);
    for (int i = 0; i < c; ++i) xyz.insert(xyz.end(), {ctl[i].x, ctl[i].y, ctl[i].z});
    // Equal weights make the curve non-rational; the stored weight_ does not enter here.
    const std::vector<double> weights(size_t(c), 1.0);
    gr_splinegen1(degree, s.spline_flag(), int(k), knots.empty() ? nullptr : knots.data(),
                  s.fittol(), c, xyz.data(), weights.data(), 0.0, g, n, pts);
  }
  // The points are copied out before their array is freed.
  if (pts && n > 0) out.assign(pts, pts + n);
  zy_base_free_array(pts);
  return out;
}

// The first test wins, so a lone point counts as the start; of 5 points, 0 is the start, 4 the end
// and 1-3 are key points.
int pick_code(int i, int n) {
  return i == 0 ? gx_snap::snap_start : i == n - 1 ? gx_snap::snap_end : gx_snap::snap_key_point;
}

}  // namespace

GX_Bspline::GX_Bspline(int control_count, int fit_count) : fittol_(1e-5) {
  if (control_count > 0) ctl_.init(control_count);
  if (fit_count > 0) fit_.init(fit_count);
}

// The field order here is the one materialize reads, so both must change together. Tangents lose
// their z, degree and flag are widened to 32 bits, and the knot count precedes the knots.
GX_Result GX_Bspline::serialize(GX_File_IO& io) const {
  GX_TRY(general().serialize(io));
  GX_TRY(io.write(uint8_t('W')));
  GX_TRY(io.write(fit_));
  GX_TRY(io.write(ctl_));
  GX_TRY(io.write_position(Zy_Pt(start_tangent_.x, start_tangent_.y, 0.0)));
  GX_TRY(io.write_position(Zy_Pt(end_tangent_.x, end_tangent_.y, 0.0)));
  GX_TRY(io.write_double(fittol_));
  GX_TRY(io.write_double(weight_));
  GX_TRY(io.write(int32_t(degree_)));
  GX_TRY(io.write(int32_t(flag_)));
  GX_TRY(io.write(int32_t(knots_.size())));
  for (double k : knots_)
    GX_TRY(io.write_double(k));
  return io.error();
}

GX_Result GX_Bspline::materialize(const GX_Opcode& op, GX_File_IO& io) {
  if (op.kind() != GX_Opcode::kind_single_byte || op.byte() != 'W') return gx_result::corrupt_data;
  Zy_Pt_Set fit;
  GX_TRY(io.read(fit));
  if (!gx_corners::finite(fit)) return gx_result::corrupt_data;
  fit_ = fit;
  // Streams up to version 456 hold only the fit points; the other fields then keep the values the
  // object already had.
  if (GX_Krx_Stream::version_of(io) > 456) {
    Zy_Pt_Set ctl;
    GX_TRY(io.read(ctl));
    if (!gx_corners::finite(ctl)) return gx_result::corrupt_data;
    Zy_Pt t1, t2;
    GX_TRY(gx_entity_io::read_position(io, t1));
    GX_TRY(gx_entity_io::read_position(io, t2));
    double tol = 0.0, weight = 0.0;
    GX_TRY(gx_entity_io::read_finite(io, tol));
    GX_TRY(gx_entity_io::read_finite(io, weight));
    int32_t degree = 0, flag = 0, nk = 0;
    for (int32_t* v : {&degree, &flag, &nk})
      GX_TRY(io.read(*v));
    // Checked before narrowing to 16 bits: a degree of 40000 would otherwise wrap to -25536.
    if (degree < INT16_MIN || degree > INT16_MAX || flag < INT16_MIN || flag > INT16_MAX)
      return gx_result::corrupt_data;
    GX_TRY(io.check_count(nk, 8));
    std::vector<double> knots;
    // The reservation is capped, so a huge count in the stream cannot claim memory up front;
    // beyond 65536 the vector grows as knots are really read.
    knots.reserve(size_t(std::min(nk, 65536)));
    for (int32_t i = 0; i < nk; ++i) {
      double k = 0.0;
      GX_TRY(gx_entity_io::read_finite(io, k));
      knots.push_back(k);
    }
    // Members are assigned only after the whole group has been read and checked, so a bad degree
    // or flag leaves these fields as they were. The fit points have already been replaced by then.
    ctl_ = ctl;
    start_tangent_ = Zy_Uvec(t1.x, t1.y, 0.0);
    end_tangent_ = Zy_Uvec(t2.x, t2.y, 0.0);
    fittol_ = tol;
    weight_ = weight;
    degree_ = int16_t(degree);
    flag_ = int16_t(flag);
    knots_ = std::move(knots);
  }
  return general().materialize(op, io);
}

bool GX_Bspline::copy_to(GX_Object*& target) {
  GX_Bspline* s = nullptr;
  if (!target) {
    s = new GX_Bspline(0, fit_.count());
    target = s;
  } else {
    s = dynamic_cast<GX_Bspline*>(target);
    if (!s) return false;
  }
  // Fields are assigned directly, without the modify_point call that set_point makes.
  if (s != this) {
    s->degree_ = degree_;
    s->fit_ = fit_;
    s->start_tangent_ = start_tangent_;
    s->end_tangent_ = end_tangent_;
    s->ctl_ = ctl_;
    s->knots_ = knots_;
    s->fittol_ = fittol_;
    s->weight_ = weight_;
    s->flag_ = flag_;
  }
  return GX_Geom::copy_to(target);
}

Zy_Pt GX_Bspline::get_point(int n, int sub) const {
  // For n of zero or more, sub picks the point set and n is the index; an index past the end falls
  // through to the base class. Negative n names a property such as a tangent.
  if (n >= 0) {
    if ((sub == 0 || sub == gx_prop::prop_fit_point) && n < fit_.count()) return fit_[n];
    if (sub == gx_prop::prop_control_point && n < ctl_.count()) return ctl_[n];
    if (sub == gx_prop::prop_display_point && n < segment_set().count()) return segment_set()[n];
  }
  if (n == gx_prop::prop_start_tangent) return Zy_Pt(start_tangent_);
  if (n == gx_prop::prop_end_tangent) return Zy_Pt(end_tangent_);
  return GX_Geom::get_point(n, sub);
}

double GX_Bspline::get_real(int n, int sub) const {
  // With the knot selector n is an index, so this must come before the switch, where n is a
  // property code.
  if (sub == gx_prop::prop_knot && n >= 0 && size_t(n) < knots_.size()) return knots_[size_t(n)];
  const Zy_Pt_Set& s = segment_set();
  switch (n) {
    case gx_prop::prop_weight: return weight_;
    case gx_prop::prop_fit_tolerance: return fittol_;
    // Area and length are measured on the display polyline, so they approximate the true curve and
    // change with its density.
    case gx_prop::prop_area: return cal_pts_area(s.points(), s.count());
    case gx_prop::prop_length: return cal_perimeter(s.points(), s.count());
    default:
      return GX_Geom::get_real(n, sub);
  }
}

int32_t GX_Bspline::get_int(int n, int sub) const {
  switch (n) {
    case gx_prop::prop_display_count: return segment_set().count();
    case gx_prop::prop_knot_count: return int32_t(knots_.size());
    case gx_prop::prop_degree: return degree_;
    case gx_prop::prop_control_count: return ctl_.count();
    case gx_prop::prop_fit_count: return fit_.count();
    default:
      return GX_Geom::get_int(n, sub);
  }
}

void GX_Bspline::set_point(int32_t n, const Zy_Pt& value, int32_t) {
  const bool fit_point = n >= 0 && n < fit_.count();
  if (!fit_point && n != gx_prop::prop_start_tangent && n != gx_prop::prop_end_tangent) return;
  // Must precede the assignment, so that the old value can still be recorded for undo. Control
  // points and unknown codes have already returned and are not passed to the base class.
  modify_point(n, value);
  if (fit_point)
    fit_[n] = value;
  else
    (n == gx_prop::prop_start_tangent ? start_tangent_ : end_tangent_) =
        Zy_Uvec(value.x, value.y, value.z);
}

bool GX_Bspline::pick(const Zy_Pt& p, Zy_Pt_List&, double tol, Zy_Pt& snapped, int& code, int&,
                      GX_Mouse_Tool*) {
  // Defining points are tried before the curve, and the first one within tolerance wins, not the
  // nearest.
  for (const Zy_Pt_Set* set : {&fit_, &ctl_})
    for (int i = 0; i < set->count(); ++i)
      if ((p - (*set)[i]).len() < tol) {
        snapped = (*set)[i];
        code = pick_code(i, set->count());
        return true;
      }
  const Zy_Pt_Set& s = segment_set();
  for (int i = 0; i + 1 < s.count(); ++i) {
    const Zy_Pt& a = s[i];
    const Zy_Pt& b = s[i + 1];
    const Zy_Pt q = proj_pt_to_line(p, a, a - b);
    // q is the foot on the endless line through a and b; the sum of distances tells whether it
    // lies between them. On a segment from 0 to 10, q at 4 gives 6 + 4 - 10 = 0, while q at 12
    // gives 2 + 12 - 10 = 4 and is rejected at tolerance 1.
    if (std::fabs((q - b).len() + (q - a).len() - (a - b).len()) < tol && (p - q).len() < tol) {
      snapped = q;
      code = gx_snap::snap_near_spline;
      return true;
    }
  }
  return false;
}

void GX_Bspline::build_draw() {
  if (fit_.count() == 0 && ctl_.count() == 0) return;
  std::vector<Zy_Pt> pts = generated(*this, fit_, ctl_, knots_);
  // Bezier groups are tried only without fit points and when the control points divide evenly: 8
  // qualify, 10 do not.
  if (pts.empty() && fit_.count() == 0 && ctl_.count() % 4 == 0) pts = bezier_groups(ctl_);
  if (!pts.empty()) {
    set_display(pts.data(), int(pts.size()));
    return;
  }
  // Nothing generated: a first build shows the points themselves; a later one keeps the old.
  if (segment_set().count() > 0) return;
  const Zy_Pt_Set& bare = fit_.count() > 0 ? fit_ : ctl_;
  set_display(bare.points(), bare.count());
}

void GX_Bspline::draw_key_point(HDC, Zy_Qdc& qdc, const Zy_Tran& view) {
  // Markers go to the device held by qdc; the HDC argument is not used.
  HDC dc = qdc.GetDC();
  for (const Zy_Pt_Set* set : {&fit_, &ctl_})
    for (int i = 0; i < set->count(); ++i) api_gx_draw_point(dc, (*set)[i] * view, 0, 4, 1);
}

void GX_Bspline::translate(const Zy_Tran& t, int16_t mode) {
  ctl_.translate(t);
  fit_.translate(t);
  // A zero tangent has no direction to turn, so it is left alone.
  if (!start_tangent_.is_zero(0.0)) start_tangent_ = start_tangent_ * t;
  if (!end_tangent_.is_zero(0.0)) end_tangent_ = end_tangent_ * t;
  GX_Geom::translate(t, mode);
}

bool GX_Bspline::get_pt_list(Zy_Pt_List& out, int kind) {
  if (kind == 1) {
    for (int i = 0; i < ctl_.count(); ++i) out.add_tail(ctl_[i]);
    return true;
  }
  if (kind == 2) {
    for (int i = 0; i < fit_.count(); ++i) out.add_tail(fit_[i]);
    // For kinds 1 and 2 the result tells the sort of points, not success: false comes back here
    // even when points were added.
    return false;
  }
  return GX_Geom::get_pt_list(out, kind);
}

bool GX_Bspline::get_ptlist_by_params(double t0, double t1, Zy_Pt_List& out) {
  const Zy_Pt_Set& s = segment_set();
  double along = 0.0;
  for (int i = 1; i < s.count(); ++i) {
    // The parameters are distances along the display polyline, not knot values. For (0,0), (3,0),
    // (3,4) the distances are 3 and 7, so the range 2 to 5 adds only (3,0). The range ends are not
    // interpolated.
    along += (s[i] - s[i - 1]).len();
    if (t0 <= along && along <= t1) out.add_tail(s[i]);
  }
  return true;
}
