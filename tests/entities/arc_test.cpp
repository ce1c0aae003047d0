// Arcs: record and its opcodes, segment counts, exact bounds, midpoint, picking, undo
// records, copies, transforms and the three-point form (checked against ezdxf when present).

#include <cstdio>
#include <limits>

#include "entity_test_util.h"
#include "kernel/core/krx/gx_opcode.h"
#include "kernel/entities/gx_arc.h"
#include "kernel/entities/gx_circle.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_tran.h"

namespace {

// Builds arcs from a centre, a radius and two angles in radians, then compares what they report
// with values worked out by hand. Segments, bounds and picks are read after build_draw, while
// lengths, areas and key points are asked for without it. Arcs run counter-clockwise, so an end
// angle below the start means a sweep through zero. Settings and undo recording hang on local
// scope objects that must outlive the calls they are meant to affect.
constexpr double kPi = 3.141592653589793;

TEST(GX_Arc, RecordBytesAndRoundTrip) {
  GX_Arc a(Zy_Pt(1, 2, 0), 5, 0.25, 2.5);
  const Bytes rec = record_of(a);
  // Only the tail is compared, so whatever record_of writes ahead of the 0x01 opcode does not
  // matter here.
  ASSERT_TRUE(ends_with(rec, bytes_of({0x01}) + xdata_of(a) + pos_bytes(1, 2, 0) + double_bytes(5) +
                                 bytes_of({0}) + double_bytes(0.25) + double_bytes(2.5)));
  GX_Drawing d;
  ASSERT_EQ(read_into(d, rec), gx_result::ok);
  auto* back = only_entity<GX_Arc>(d);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->start_angle(), 0.25);
  EXPECT_EQ(back->end_angle(), 2.5);
  expect_pt(back->start(), 1 + 5 * std::cos(0.25), 2 + 5 * std::sin(0.25));

  // Other opcodes: 0x41 and 0x61 read nothing, anything else is damage.
  GX_Arc e;
  // The reader holds no bytes, so an ok result below means the opcode needed none.
  Record_Reader none(Bytes{});
  GX_Opcode op;
  op.set_single_byte(0x41);
  EXPECT_EQ(e.materialize(op, none.io), gx_result::ok);
  op.set_single_byte(0x02);
  EXPECT_EQ(e.materialize(op, none.io), gx_result::corrupt_data);

  GX_Drawing bad;
  // The last eight bytes are the end angle; swapping them for a NaN keeps the record's length
  // right and damages only the value.
  Bytes nan_end(rec.begin(), rec.end() - 8);
  EXPECT_NE(read_into(bad, nan_end + double_bytes(std::nan(""))), gx_result::ok);
}

TEST(GX_Arc, SegmentCountsFollowTheRule) {
  struct Case {
    double len;
    int32_t precision;
    double start, end;
    int points;
  } cases[] = {
      {-1.0, 0, 0, kPi / 2, 30},        // default precision of arcs
      {1.0, 1, 0, kPi / 2, 9},          // trunc(1 x 62 / 2 pi)
      {1.0, 1, 0, 0.9, 2},              // the rule gives 0: two points at least
      {1.0, 0, 6.1, 0.2, 30},           // end below start: precision
      {1e-300, 1, 0, 3.0, 65535},       // clamped
  };
  // The expected counts fit a sweep cut to whole radians: pi / 2 counts as 1, and 62 / 2 pi is
  // 9.87, hence 9, while 0.9 counts as 0 and is raised to two points.
  for (const auto& c : cases) {
    Context_Scope ctx;
    ctx.settings().set_real_val(7, c.len);
    // A zero in the table leaves setting 14 alone, so those rows run on the default.
    if (c.precision) ctx.settings().set_long_val(14, c.precision);
    GX_Arc a(Zy_Pt(0, 0), 10, c.start, c.end);
    a.build_draw();
    ASSERT_EQ(a.segment_set().count(), c.points) << c.start << " " << c.end;
    expect_pt(a.segment_set()[0], 10 * std::cos(c.start), 10 * std::sin(c.start), 0, 1e-9);
  }
}

TEST(GX_Arc, BoundsReachTheExtremesTheArcPasses) {
  // Both ends lie at x = 7.07, so bounds taken from the ends alone would miss the 10 reached at
  // angle 0.
  GX_Arc a(Zy_Pt(0, 0), 10, -kPi / 4, kPi / 4);
  a.build_draw();
  EXPECT_DOUBLE_EQ(a.rect().rb().x, 10.0);
  EXPECT_NEAR(a.rect().lt().x, 10 * std::cos(kPi / 4), 1e-12);
  GX_Arc q(Zy_Pt(0, 0), 10, 0, kPi / 2);
  q.build_draw();
  expect_pt(q.rect().lt(), 0, 10, 0, 1e-12);
  expect_pt(q.rect().rb(), 10, 0, 0, 1e-12);
}

TEST(GX_Arc, SweepLengthAreaAndMidpoint) {
  // The sweep crosses zero: 350 to 10 degrees is 20 degrees, not -340. Averaging the raw angles
  // would put the midpoint at 180 degrees, (-2, 0), instead of (2, 0).
  GX_Arc a(Zy_Pt(0, 0), 2, 350 * kPi / 180, 10 * kPi / 180);
  EXPECT_NEAR(a.get_real(-102, 0), 20 * kPi / 180, 1e-12);
  EXPECT_NEAR(a.get_real(-100, 0), 40 * kPi / 180, 1e-12);
  const double s = 20 * kPi / 180;
  // Area between arc and chord, r * r / 2 * (s - sin s), which for radius 2 has the factor 2.
  EXPECT_NEAR(a.get_real(-101, 0), 2 * (s - std::sin(s)), 1e-12);
  expect_pt(a.get_point(-4, 0), 2, 0, 0, 1e-12);
  // A half circle has its midpoint to the right of the chord direction; a large arc opposite
  // the chord's middle.
  expect_pt(GX_Arc(Zy_Pt(0, 0), 1, 0, kPi).get_point(-4, 0), 0, 1, 0, 1e-12);
  expect_pt(GX_Arc(Zy_Pt(0, 0), 1, -kPi / 4, 5 * kPi / 4).get_point(-4, 0), 0, 1, 0, 1e-12);
  expect_pt(GX_Arc(Zy_Pt(0, 0), 1, kPi / 4, 3 * kPi / 4).get_point(-4, 0), 0, 1, 0, 1e-12);

  Zy_Pt_List pts;
  // The false result does not mean an empty list: three points are still filled in, the middle one
  // flagged 1.
  EXPECT_FALSE(a.get_pt_list(pts, 0));
  ASSERT_EQ(pts.count(), 3);
  EXPECT_EQ(pts.head()->next()->flag, 1);
}

TEST(GX_Arc, PickIsStrictAtTheKeyPoints) {
  GX_Arc a(Zy_Pt(0, 0), 10, 0, kPi / 2);
  a.build_draw();
  struct Case {
    Zy_Pt p;
    bool hit;
    int code;
  } cases[] = {
      {Zy_Pt(1, 0), false, 0},           // exactly tol from the centre: not the centre
      {Zy_Pt(0.5, 0), true, 1016},
      {Zy_Pt(10, 0.5), true, 1013},
      {Zy_Pt(0.5, 10), true, 1014},
      {Zy_Pt(7.2, 7.0), true, 1015},
      {Zy_Pt(9.6, 2.9), true, 2052},
      {Zy_Pt(-10, 0), false, 0},
  };
  for (const auto& c : cases) {
    Zy_Pt_List scratch;
    Zy_Pt out;
    int code = 0, index = 0;
    // With a tolerance of 1, (9.6, 2.9) is 0.03 off the curve but 2.9 from the start, so it gets
    // the curve's code 2052 and no key point's. (-10, 0) is on the full circle but outside the
    // sweep, so it misses.
    const bool hit = a.pick(c.p, scratch, 1.0, out, code, index, nullptr);
    EXPECT_EQ(hit, c.hit) << c.p.x << "," << c.p.y;
    if (hit) {
      EXPECT_EQ(code, c.code) << c.p.x << "," << c.p.y;
    }
  }
}

TEST(GX_Arc, SettersRecordOnlyWhenTheyAct) {
  Recording rec;
  GX_Arc a(Zy_Pt(0, 0), 1, 0, 1);
  // Steps are counted from here, so anything recorded during construction is left out.
  const int base = rec.steps();
  a.set_point(-1, Zy_Pt(5, 5), 0);
  a.set_point(-2, Zy_Pt(5, 5), 0);
  EXPECT_EQ(rec.steps(), base);
  a.end_angle(2.0);
  EXPECT_EQ(rec.steps(), base + 1);
  rec.undo();
  EXPECT_EQ(a.end_angle(), 1.0);
}

TEST(GX_Arc, CopiesAndTransforms) {
  GX_Arc a(Zy_Pt(1, 0), 2, 0, kPi / 2);
  GX_Object* copy = nullptr;
  // A null pointer makes copy_to create the arc, which the caller then deletes; a non-null one is
  // filled in place, and refused if it is not an arc.
  ASSERT_TRUE(a.copy_to(copy));
  auto* c = dynamic_cast<GX_Arc*>(copy);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->end_angle(), kPi / 2);
  delete copy;
  GX_Arc target;
  GX_Object* into = &target;
  ASSERT_TRUE(a.copy_to(into));
  expect_pt(target.end(), 1, 2, 0, 1e-12);
  GX_Circle circle;
  GX_Object* not_arc = &circle;
  EXPECT_FALSE(a.copy_to(not_arc));

  // Scale: radius follows; mirror about the y axis: the ends change places.
  GX_Arc s(Zy_Pt(0, 0), 2, 0, kPi / 2);
  s.translate(scale_transf(3), 0);
  EXPECT_DOUBLE_EQ(s.radius(), 6);
  // The mirror sends the start (6, 0) to (-6, 0) and leaves the end (0, 6) in place. To stay
  // counter-clockwise the arc must now start at (0, 6), so its angles become pi / 2 and pi.
  s.translate(reflect_transf(Zy_Vec(1, 0, 0)), 0);
  expect_pt(s.start(), 0, 6, 0, 1e-12);
  expect_pt(s.end(), -6, 0, 0, 1e-12);
  EXPECT_NEAR(s.start_angle(), kPi / 2, 1e-12);
  EXPECT_NEAR(s.end_angle(), kPi, 1e-12);
  s.translate(rotate_transf(kPi / 2), 0);
  EXPECT_NEAR(s.start_angle(), kPi, 1e-12);
}

TEST(GX_Arc, ThreePointForm) {
  GX_Arc a(Zy_Pt(0, 0), 1, 0, 1);
  // Points on one line have no circle: the call fails and the arc keeps its old radius.
  EXPECT_FALSE(a.build_by_3pt(Zy_Pt(0, 0), Zy_Pt(1, 1), Zy_Pt(2, 2)));
  EXPECT_EQ(a.radius(), 1.0);
  const Zy_Pt p1(3, 1), p2(1, 3), p3(-1, 1);
  ASSERT_TRUE(a.build_by_3pt(p1, p2, p3));
  double want[4] = {1, 1, 2, 0};  // centre x, y, radius, start angle
  // The peer's construction of the same circle, when it is installed.
  if (FILE* f = popen("/usr/bin/python3 -c \"from ezdxf.math import ConstructionArc as A;"
                      "a=A.from_3p((3,1),(-1,1),(1,3));"
                      "print(a.center.x,a.center.y,a.radius,a.start_angle)\" 2>/dev/null",
                      "r")) {
    double x, y, r, s;
    if (fscanf(f, "%lf %lf %lf %lf", &x, &y, &r, &s) == 4) {
      // The hand-worked values are replaced only when all four numbers were read; the peer's start
      // angle comes in degrees.
      want[0] = x, want[1] = y, want[2] = r, want[3] = s * kPi / 180;
    }
    pclose(f);
  }
  expect_pt(a.center(), want[0], want[1], 0, 1e-9);
  EXPECT_NEAR(a.radius(), want[2], 1e-9);
  EXPECT_NEAR(a.start_angle(), want[3], 1e-9);
  // p3 lies straight left of the centre (1, 1), so the end is pi whichever source filled the other
  // values.
  EXPECT_NEAR(a.end_angle(), kPi, 1e-9);
}

}  // namespace
