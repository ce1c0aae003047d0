// Ellipses and elliptic arcs: records, the parameter form (against ezdxf when present),
// flattening with bounded counts, angle normalisation of hostile values, picking, copies and
// transforms.

#include <cstdio>
#include <limits>

#include "entity_test_util.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_ellipse.h"
#include "kernel/entities/gx_ellipse_arc.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_tran.h"

namespace {

// Checks full ellipses and elliptic arcs from their stored bytes to their display points. The
// tests build entities from a centre, two radii, an axis angle and, for arcs, two more angles,
// then compare the results with hand-worked numbers or a second computation. build_draw makes the
// display points, so it comes before any look at segment_set. Settings that steer the flattening
// are changed inside a Context_Scope. expect_pt also wants z to be 0 unless told otherwise.
constexpr double kPi = 3.141592653589793;

TEST(GX_Ellipse, RecordBytesAndRoundTrip) {
  GX_Ellipse e(Zy_Pt(1, 2, 3), 4, 2, 0.5);
  // Attribute records may precede the entity's own opcode, so just the tail is compared: opcode,
  // extension block, centre, then the doubles in stored order.
  ASSERT_TRUE(ends_with(record_of(e), bytes_of({'E'}) + xdata_of(e) + pos_bytes(1, 2, 3) +
                                          double_bytes(4) + double_bytes(2) + double_bytes(0.5)));
  GX_Ellipse_Arc a(Zy_Pt(1, 2, 3), 4, 2, 0.5, 0.25, 3.0);
  const Bytes rec = record_of(a);
  ASSERT_TRUE(ends_with(rec, bytes_of({'O'}) + xdata_of(a) + pos_bytes(1, 2, 3) + double_bytes(4) +
                                 double_bytes(2) + double_bytes(0.5) + double_bytes(0.25) +
                                 double_bytes(3.0)));
  Record_Writer both;
  ASSERT_EQ(e.serialize(both.io), gx_result::ok);
  ASSERT_EQ(a.serialize(both.io), gx_result::ok);
  GX_Drawing d;
  ASSERT_EQ(read_into(d, both.bytes()), gx_result::ok);
  ASSERT_EQ(d.object_list().count(), 2);
  // Both records went into one stream, ellipse first, so the head must be the ellipse and the tail
  // the arc.
  auto* back_e = dynamic_cast<GX_Ellipse*>(d.object_list().get_head());
  auto* back_a = dynamic_cast<GX_Ellipse_Arc*>(d.object_list().get_tail());
  ASSERT_TRUE(back_e && back_a);
  EXPECT_EQ(back_e->object_id(), gx_id::id_ellipse);
  EXPECT_EQ(back_e->major(), 4.0);
  EXPECT_EQ(back_a->end_angle(), 3.0);
  EXPECT_EQ(back_a->center(), Zy_Pt(1, 2, 3));

  // Non-finite angles from a file are damage, not a hang.
  for (double bad : {std::numeric_limits<double>::infinity(), std::nan("")}) {
    GX_Drawing b;
    // The last 16 bytes are the two angles of 8 bytes each. The rest of the record stays valid and
    // the end angle is finite, so the refusal must come from the bad start angle.
    const Bytes hostile = Bytes(rec.begin(), rec.end() - 16) + double_bytes(bad) + double_bytes(1);
    EXPECT_NE(read_into(b, hostile), gx_result::ok);
  }
}

TEST(GX_Ellipse, ParameterFormAndVectors) {
  GX_Ellipse e(Zy_Pt(1, 2, 5), 2, 1, 0.5);
  // Fallback values for when python3 or ezdxf is missing. At 0.3, x = 1 + 2 cos 0.3 cos 0.5 - sin
  // 0.3 sin 0.5, about 2.5351.
  double want[6] = {2.5350933529413688, 3.1753688017468149, -0.1663468224865492,
                    2.3989607228539076, 1.0986714677630334, 0.94001483565925648};
  if (FILE* f = popen("/usr/bin/python3 -c \"from ezdxf.math import ConstructionEllipse as E;"
                      "import math;e=E(center=(1,2,0),major_axis=(2*math.cos(0.5),2*math.sin(0.5),0),"
                      "ratio=0.5);print(' '.join('%.17g %.17g'%(v.x,v.y) for v in "
                      "e.vertices([0.3,2.0,4.5])))\" 2>/dev/null",
                      "r")) {
    double v[6];
    // Fewer than six numbers means the script failed, and the fallback values stay untouched.
    if (fscanf(f, "%lf %lf %lf %lf %lf %lf", v, v + 1, v + 2, v + 3, v + 4, v + 5) == 6)
      std::copy(v, v + 6, want);
    pclose(f);
  }
  const double ts[3] = {0.3, 2.0, 4.5};
  // The centre has z = 5, yet the expected z is 0: parameter points are flat.
  for (int i = 0; i < 3; ++i) expect_pt(e.get_para_pos(ts[i]), want[2 * i], want[2 * i + 1], 0, 1e-12);
  expect_pt(Zy_Pt(e.get_major_vector()), 2 * std::cos(0.5), 2 * std::sin(0.5), 0, 1e-12);
  // The minor vector is the major direction turned a quarter turn counter-clockwise, with the
  // minor radius 1 as its length.
  expect_pt(Zy_Pt(e.get_minor_vector()), -std::sin(0.5), std::cos(0.5), 0, 1e-12);
  // The second argument is the major axis as a vector and the third the ratio: length 4 times 0.25
  // gives the minor radius 1.
  GX_Ellipse from_axis(Zy_Pt(0, 0), Zy_Pt(0, 4), 0.25);
  EXPECT_DOUBLE_EQ(from_axis.major(), 4);
  EXPECT_DOUBLE_EQ(from_axis.minor(), 1);
  EXPECT_NEAR(from_axis.angle(), kPi / 2, 1e-12);
  // The expected length is pi * (2 + 1), about 9.42, an approximation; the exact perimeter is near
  // 9.69.
  EXPECT_DOUBLE_EQ(e.get_real(gx_prop::prop_length, 0), 3 * kPi);
  EXPECT_DOUBLE_EQ(e.get_real(gx_prop::prop_area, 0), 2 * kPi);
}

TEST(GX_Ellipse, FlatteningIsClosedBoundedAndFlat) {
  struct Case {
    double len;
    // Zero leaves the setting alone, so such a case runs at the default precision.
    int32_t precision;
    double major;
    // Counts the closing point too, so the minimum of two segments gives 3.
    int points;
  } cases[] = {
      {-1.0, 0, 4, 81},          // default precision 80, closed by one more point
      {1e-300, 0, 1e300, 65536},  // no unbounded buffer
      {-1.0, 1, 4, 3},           // at least two segments
      {-1.0, -3, 4, 3},
  };
  for (const auto& c : cases) {
    Context_Scope ctx;
    ctx.settings().set_real_val(gx_setting::real_curve_segment_length, c.len);
    if (c.precision) ctx.settings().set_long_val(gx_setting::long_ellipse_precision, c.precision);
    GX_Ellipse e(Zy_Pt(1, 1, 5), c.major, 1, 0);
    e.build_draw();
    const Zy_Pt_Set& s = e.segment_set();
    ASSERT_EQ(s.count(), c.points);
    EXPECT_EQ(s[0], s[s.count() - 1]);
    EXPECT_EQ(s[1].z, 0.0);
  }
}

TEST(GX_Ellipse_Arc, AnglesNormaliseAndTheDisplayRunsBetweenThem) {
  Context_Scope ctx;
  // The end must stay at 2 pi. Reduced to 0 it would equal the start, and the full turn would
  // shrink to nothing.
  GX_Ellipse_Arc whole(Zy_Pt(0, 0), 2, 1, 0, 0, 2 * kPi);
  whole.build_draw();
  expect_pt(whole.segment_set()[0], 2, 0);
  expect_pt(whole.segment_set()[whole.segment_set().count() - 1], 2, 0, 0, 1e-12);

  // One turn is added to the start and one taken off the end: -pi/2 becomes 1.5 pi and 5 pi/2
  // becomes 0.5 pi. The end is then below the start, so the arc runs through angle 0.
  GX_Ellipse_Arc a(Zy_Pt(0, 0), 2, 1, 0, -kPi / 2, 5 * kPi / 2);
  a.build_draw();
  EXPECT_NEAR(a.start_angle(), 1.5 * kPi, 1e-12);
  EXPECT_NEAR(a.end_angle(), 0.5 * kPi, 1e-12);

  // Huge angles from a caller are reduced in one step, not a loop of 1e300 turns.
  GX_Ellipse_Arc huge(Zy_Pt(0, 0), 2, 1, 0, 1e300, -1e300);
  huge.build_draw();
  EXPECT_GE(huge.start_angle(), 0.0);
  EXPECT_LT(huge.start_angle(), 2 * kPi);
  EXPECT_GT(huge.end_angle(), 0.0);
  EXPECT_LE(huge.end_angle(), 2 * kPi);

  // The stored angle is a parameter for -1, a polar angle for the display.
  GX_Ellipse_Arc q(Zy_Pt(0, 0), 2, 1, 0, kPi / 4, kPi);
  // As a parameter, pi/4 gives (2 cos 45°, 1 sin 45°), about (1.414, 0.707).
  expect_pt(q.get_point(gx_prop::prop_start, 0), std::sqrt(2.0), std::sqrt(0.5), 0, 1e-12);
  q.build_draw();
  // As a polar angle, pi/4 is the ray x = y. It meets x²/4 + y² = 1 at x = 2 / sqrt(5), about
  // 0.894.
  expect_pt(q.segment_set()[0], 2 / std::sqrt(5.0), 2 / std::sqrt(5.0), 0, 1e-12);
  expect_pt(q.segment_set()[q.segment_set().count() - 1], -2, 0, 0, 1e-12);
  EXPECT_LE(q.segment_set().count(), 61);

  // A zero minor radius stays finite.
  GX_Ellipse_Arc flat(Zy_Pt(0, 0), 2, 0, 0, 0.3, 2.0);
  flat.build_draw();
  for (int i = 0; i < flat.segment_set().count(); ++i)
    EXPECT_TRUE(std::isfinite(flat.segment_set()[i].x) && std::isfinite(flat.segment_set()[i].y));

  EXPECT_EQ(q.get_real(gx_prop::prop_length, 0), 0.0);  // no length or area of its own
  // Building the display must not write the polar reading back into the stored angle.
  EXPECT_EQ(q.get_real(gx_prop::prop_start_angle, 0), kPi / 4);
}

TEST(GX_Ellipse, PickCopiesAndTransforms) {
  GX_Ellipse e(Zy_Pt(0, 0), 4, 2, 0);
  e.build_draw();
  Zy_Pt_List scratch;
  Zy_Pt out;
  int code = 0, index = 0;
  EXPECT_TRUE(e.pick(Zy_Pt(0.5, 0), scratch, 1.0, out, code, index, nullptr));
  EXPECT_EQ(code, gx_snap::snap_centre);
  EXPECT_TRUE(e.pick(Zy_Pt(4.2, 0), scratch, 1.0, out, code, index, nullptr));
  EXPECT_EQ(code, gx_snap::snap_near_ellipse);
  // The point is 2 from the centre and about 1.63 from the nearest point of the curve, both beyond
  // the tolerance of 1.
  EXPECT_FALSE(e.pick(Zy_Pt(2, 0), scratch, 1.0, out, code, index, nullptr));

  GX_Object* copy = nullptr;
  // A null pointer asks for a new object, which the caller must delete; an existing object is
  // filled in place if its type fits.
  ASSERT_TRUE(e.copy_to(copy));
  EXPECT_EQ(static_cast<GX_Ellipse*>(copy)->minor(), 2.0);
  delete copy;
  GX_Circle c;
  GX_Object* wrong = &c;
  EXPECT_FALSE(e.copy_to(wrong));
  GX_Ellipse_Arc arc(Zy_Pt(1, 1), 3, 1, 0.2, 0.5, 1.5);
  GX_Ellipse_Arc into;
  GX_Object* target = &into;
  ASSERT_TRUE(arc.copy_to(target));
  EXPECT_EQ(into.end_angle(), 1.5);
  EXPECT_EQ(into.major(), 3.0);
  GX_Object* plain = &e;
  EXPECT_FALSE(arc.copy_to(plain));

  // Rotation turns the axis, a scale scales both radii.
  GX_Ellipse t(Zy_Pt(1, 0), 4, 2, 0);
  t.translate(rotate_transf(kPi / 6), 0);
  EXPECT_NEAR(t.angle(), kPi / 6, 1e-12);
  t.translate(scale_transf(2), 0);
  EXPECT_NEAR(t.major(), 8, 1e-12);
  EXPECT_NEAR(t.minor(), 4, 1e-12);
  // The rotation is about the origin, so it carries the centre to (cos 30°, sin 30°) before the
  // scale doubles it.
  expect_pt(t.center(), 2 * std::cos(kPi / 6), 2 * std::sin(kPi / 6), 0, 1e-12);

  // A mirrored elliptic arc covers the mirror image of its points.
  GX_Ellipse_Arc m(Zy_Pt(0, 0), 4, 2, 0.3, 0.2, 1.2);
  const Zy_Tran flip = reflect_transf(Zy_Vec(1, 0, 0));
  // The expected ends are taken before translate changes the arc.
  const Zy_Pt s = m.get_point(gx_prop::prop_start, 0) * flip,
              f = m.get_point(gx_prop::prop_end, 0) * flip;
  m.translate(flip, 0);
  // A mirror reverses the turning sense while the arc still runs from start to end by rising
  // angle, so the image of the old end becomes the new start.
  expect_pt(m.get_point(gx_prop::prop_start, 0), f.x, f.y, 0, 1e-12);
  expect_pt(m.get_point(gx_prop::prop_end, 0), s.x, s.y, 0, 1e-12);
}

}  // namespace
