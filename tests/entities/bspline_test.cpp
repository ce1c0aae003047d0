// Splines: the record and its version gate, hostile knot counts, the generators' output (against
// ezdxf when present) and the fall-backs, property codes, picking, copies and transforms.

#include <cstdio>
#include <limits>

#include "entity_test_util.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/core/krx/gx_opcode.h"
#include "kernel/entities/gx_bspline.h"
#include "kernel/entities/gx_line.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_tran.h"

namespace {

// Exercises splines end to end: serialise one and read it back, build the display points, query
// properties, pick, copy and transform. The constructor takes a control point count and a fit
// point count, and the arrays are then filled by index. Geometry is set before build_draw, which
// fills the segment_set that the drawing and picking checks read. Tests that build run inside a
// Context_Scope, while the record test needs none. Expected curve points come from an outside
// Python library when it can be run, otherwise from the curve's two known ends.
constexpr double kPi = 3.141592653589793;

// Sizes the control array up front with no fit points, so each point is written into an existing
// slot rather than appended.
std::unique_ptr<GX_Bspline> control_spline(std::initializer_list<Zy_Pt> pts) {
  auto s = std::make_unique<GX_Bspline>(int(pts.size()), 0);
  int i = 0;
  for (const Zy_Pt& p : pts) s->ctlpts()[i++] = p;
  return s;
}

TEST(GX_Bspline, RecordBytesGateAndHostileKnots) {
  // Two control points and one fit point, so both arrays appear in the record.
  GX_Bspline s(2, 1);
  s.fitpts()[0] = Zy_Pt(1, 1, 0);
  s.ctlpts()[0] = Zy_Pt(2, 1, 0);
  s.ctlpts()[1] = Zy_Pt(3, 3, 0);
  s.starttangent(Zy_Uvec(0, 1, 0));
  s.create_kont_array(2);
  s.knot()[1] = 1.0;
  // Positions are chained differences: each is stored relative to the one before. The first
  // control point (2,1) minus the fit point (1,1) gives (1,0), and the start tangent (0,1) minus
  // the last control point (3,3) gives (-3,-2). The unset end tangent is zero, hence (0,-1). The
  // knot count and the knots close the record.
  const Bytes tail = int_bytes(1) + pos_bytes(1, 1, 0) + int_bytes(2) + pos_bytes(1, 0, 0) +
                     pos_bytes(1, 2, 0) + pos_bytes(-3, -2, 0) + pos_bytes(0, -1, 0) +
                     double_bytes(1e-5) + double_bytes(1) + int_bytes(3) + int_bytes(0) +
                     int_bytes(2) + double_bytes(0) + double_bytes(1);
  const Bytes rec = record_of(s);
  ASSERT_TRUE(ends_with(rec, bytes_of({'W'}) + tail));
  GX_Drawing d;
  ASSERT_EQ(read_into(d, rec), gx_result::ok);
  auto* back = only_entity<GX_Bspline>(d);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->ctlpts()[1], Zy_Pt(3, 3));
  expect_pt(Zy_Pt(back->starttangent()), 0, 1);
  EXPECT_EQ(back->knot_number(), 2u);
  // The second argument selects the knot array and the first is the index into it, so this reads
  // back the 1.0 set above.
  EXPECT_EQ(back->get_real(1, -137), 1.0);

  // Version 456: fit points only.
  const Bytes head(rec.begin(), rec.end() - long(tail.size()));
  // The older layout ends after the fit points. Cutting the whole tail off keeps everything up to
  // and including the opcode, and the fit count and point are then appended again.
  GX_Drawing old;
  ASSERT_EQ(read_into(old, head + int_bytes(1) + pos_bytes(1, 1, 0), 456), gx_result::ok);
  back = only_entity<GX_Bspline>(old);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->ctlpts().count(), 0);

  // The last 20 bytes are the 4-byte knot count and two 8-byte knots, so the cut leaves a valid
  // record up to the count.
  const Bytes before_knots(rec.begin(), rec.end() - 20);
  // A huge count, a negative count, and a plausible count whose single knot is not a number must
  // each make the read fail.
  for (const Bytes& bad : {before_knots + int_bytes(0x7FFFFFFF), before_knots + int_bytes(-2),
                           before_knots + int_bytes(1) + double_bytes(std::nan(""))}) {
    GX_Drawing b;
    EXPECT_NE(read_into(b, bad), gx_result::ok);
  }
  // The reader is empty, and an opcode other than the spline's must give corrupt_data.
  Record_Reader none(Bytes{});
  GX_Opcode other;
  other.set_single_byte('L');
  EXPECT_EQ(GX_Bspline().materialize(other, none.io), gx_result::corrupt_data);
}

TEST(GX_Bspline, ControlPointsGoThroughTheGenerator) {
  Context_Scope ctx;
  auto s = control_spline({Zy_Pt(0, 0), Zy_Pt(1, 2), Zy_Pt(3, 2), Zy_Pt(4, 0)});
  s->build_draw();
  const Zy_Pt_Set& d = s->segment_set();
  // The peer's points of the same clamped cubic at u = k / 11 (hand values without it).
  std::vector<double> want = {0, 0, 4, 0};
  // The pipe opens even when Python or the library is absent, because the shell itself starts. The
  // missing numbers then show up as a short read, and the error text is discarded.
  if (FILE* f = popen("/usr/bin/python3 -c \"from ezdxf.math import BSpline;"
                      "s=BSpline([(0,0),(1,2),(3,2),(4,0)],order=4);"
                      "print(' '.join('%.17g %.17g'%(p.x,p.y) for p in (s.point(k/11) for k in range(12))))\""
                      " 2>/dev/null",
                      "r")) {
    // Twelve points with an x and a y each make 24 numbers.
    std::vector<double> v(24);
    int got = 0;
    while (got < 24 && fscanf(f, "%lf", &v[size_t(got)]) == 1) ++got;
    // Partial output is ignored, so the four fallback values stay in place.
    if (got == 24) want = v;
    pclose(f);
  }
  // The size tells which reference is held: 24 values allow a point by point comparison, while 4
  // leave just the end checks below.
  if (want.size() == 24) {
    ASSERT_EQ(d.count(), 12);
    for (int k = 0; k < 12; ++k) expect_pt(d[k], want[size_t(2 * k)], want[size_t(2 * k + 1)], 0, 1e-9);
  }
  expect_pt(d[0], 0, 0);
  expect_pt(d[d.count() - 1], 4, 0, 0, 1e-12);

  // Knots that do not fit the control points never reach the generator: 8 points fall back
  // to two Bezier pieces, 7 to the control polygon.
  auto bad = control_spline({Zy_Pt(0, 0), Zy_Pt(1, 1), Zy_Pt(2, 1), Zy_Pt(3, 0), Zy_Pt(4, 0),
                             Zy_Pt(5, 1), Zy_Pt(6, 1), Zy_Pt(7, 0)});
  // A cubic over 8 control points needs 8 + 3 + 1 = 12 knots, so 3 cannot fit.
  bad->create_kont_array(3);
  bad->build_draw();
  EXPECT_EQ(bad->segment_set().count(), 40);
  GX_Bspline seven(7, 0);
  seven.create_kont_array(3);
  seven.build_draw();
  // The count equals the number of control points, as expected of the bare polygon.
  EXPECT_EQ(seven.segment_set().count(), 7);
}

TEST(GX_Bspline, FitPointsAndTheirLimit) {
  Context_Scope ctx;
  // The points zigzag through (0,0), (1,1), (2,0) and (3,1).
  GX_Bspline s(0, 4);
  for (int i = 0; i < 4; ++i) s.fitpts()[i] = Zy_Pt(i, i % 2);
  s.build_draw();
  const Zy_Pt_Set& d = s.segment_set();
  ASSERT_GT(d.count(), 4);
  // The curve passes through every fit point.
  for (int i = 0; i < 4; ++i) EXPECT_GE(d.find_point(s.fitpts()[i], 1e-9), 0) << i;

  // One point over the limit. The expected output has exactly as many points as were given, so no
  // extra curve points are generated.
  GX_Bspline many(0, GX_Bspline::kMaxFitPoints + 1);
  // The y values cycle through 0, 2, 4, 1, 3, so neighbouring points never share a position and
  // the length is positive.
  for (int i = 0; i < many.fitpts().count(); ++i) many.fitpts()[i] = Zy_Pt(i, (i * 7) % 5);
  many.build_draw();
  EXPECT_EQ(many.segment_set().count(), GX_Bspline::kMaxFitPoints + 1);
  EXPECT_GT(many.get_real(gx_prop::prop_length, 0), 0.0);
}

TEST(GX_Bspline, CodesPickCopyAndTransform) {
  Context_Scope ctx;
  GX_Bspline s(0, 3);
  s.fitpts()[0] = Zy_Pt(0, 0);
  s.fitpts()[1] = Zy_Pt(5, 5);
  s.fitpts()[2] = Zy_Pt(10, 0);
  s.starttangent(Zy_Uvec(1, 0));
  s.fittol(0.5);
  s.weight(2);
  s.spline_flag(8);
  s.build_draw();
  EXPECT_EQ(s.get_int(gx_prop::prop_fit_count, 0), 3);
  // The degree was never set, so this is the default.
  EXPECT_EQ(s.get_int(gx_prop::prop_degree, 0), 3);
  // Here the first argument is the index of the fit point.
  EXPECT_EQ(s.get_point(1, 0), Zy_Pt(5, 5));
  EXPECT_EQ(s.get_point(0, -17), Zy_Pt());  // no control points: the base's answer
  EXPECT_EQ(s.get_real(gx_prop::prop_fit_tolerance, 0), 0.5);

  Zy_Pt_List scratch;
  Zy_Pt out;
  int code = 0, index = 0;
  // The first and last fit points have codes of their own, and the one between them counts as a
  // key point.
  const int codes[3] = {gx_snap::snap_start, gx_snap::snap_key_point, gx_snap::snap_end};
  for (int i = 0; i < 3; ++i) {
    // The probe is 0.1 off the fit point, well inside the tolerance of 0.5.
    ASSERT_TRUE(s.pick(s.fitpts()[i] + Zy_Vec(0.1, 0), scratch, 0.5, out, code, index, nullptr));
    EXPECT_EQ(code, codes[i]);
  }
  // A built point a quarter of the way through the list lies on the curve but away from the fit
  // points, so the general curve code is expected.
  const Zy_Pt on = s.segment_set()[s.segment_set().count() / 4];
  ASSERT_TRUE(s.pick(on, scratch, 0.5, out, code, index, nullptr));
  EXPECT_EQ(code, gx_snap::snap_near_spline);

  Zy_Pt_List all;
  // The tiny excess over the length keeps rounding from cutting the range short of the end.
  EXPECT_TRUE(s.get_ptlist_by_params(0, s.get_real(gx_prop::prop_length, 0) + 1e-9, all));
  EXPECT_EQ(all.count(), s.segment_set().count() - 1);

  // Starting from null makes copy_to supply the object, which the test then deletes.
  GX_Object* copy = nullptr;
  ASSERT_TRUE(s.copy_to(copy));
  auto* c = static_cast<GX_Bspline*>(copy);
  EXPECT_EQ(c->fittol(), 0.5);
  EXPECT_EQ(c->weight(), 2.0);
  EXPECT_EQ(c->spline_flag(), 8);
  EXPECT_EQ(c->fitpts()[2], Zy_Pt(10, 0));
  delete copy;
  GX_Line l;
  // A target of another type must be refused. It lives on the stack, so it is not deleted.
  GX_Object* wrong = &l;
  EXPECT_FALSE(s.copy_to(wrong));

  // A turn turns the tangents with the points.
  s.translate(rotate_transf(kPi / 2), 0);
  // A quarter turn counter-clockwise takes (10,0) to (0,10) and the tangent (1,0) to (0,1).
  expect_pt(s.fitpts()[2], 0, 10, 0, 1e-12);
  expect_pt(Zy_Pt(s.starttangent()), 0, 1, 0, 1e-12);
}

}  // namespace
