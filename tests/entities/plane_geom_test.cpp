// The plane-geometry routines against hand-computed values, and the segment breakdown.

#include "entity_test_util.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_plane_geom.h"
#include "kernel/entities/gx_point.h"
#include "zybase/zy_segment.h"
#include "zybase/zy_void_list.h"

namespace {

// Compares free geometry functions with values worked out by hand: points at a distance along a
// direction, angles, distances, and crossings of segments and lines. The cases also fix what the
// functions do with z, with parallel input and with output arguments when there is no result. The
// last test turns a list of entities into segments, which depends on their display having been
// built first.
constexpr double kPi = 3.141592653589793;

TEST(PlaneGeom, PointsAlongDirections) {
  // The direction (3, 4) has length 5, so 10 units along it add (6, 8) to the start.
  expect_pt(Get_ptonlinebylength(Zy_Pt(1, 1, 1), Zy_Pt(4, 5, 1), 10), 7, 9, 1);
  expect_pt(Get_ptonlinebylength(Zy_Pt(1, 1, 7), kPi / 2, 2), 1, 3, 0);  // z always 0
  // The angle is measured from the direction between the two points, here +x. Unlike the call
  // above, this one keeps the z of the first point.
  expect_pt(get_ptby_len_ang_onvec(Zy_Pt(1, 1, 7), Zy_Pt(2, 1), 2, kPi / 2), 1, 3, 7);
  expect_pt(mid_pt(Zy_Pt(0, 0, 0), Zy_Pt(2, 4, 6)), 1, 2, 3);
  Zy_Pt a, b;
  // The results lie 2 units either side of the midpoint (2, 0): a on the right of the direction
  // from first to second point, b on the left. The input z of 3 is dropped.
  Get_toppoint(Zy_Pt(0, 0, 3), Zy_Pt(4, 0, 3), 2, a, b);
  expect_pt(a, 2, -2, 0);
  expect_pt(b, 2, 2, 0);
}

TEST(PlaneGeom, AnglesAndDistances) {
  // The angle runs counter-clockwise from the first arm to the last about the middle point, so
  // swapping the arms turns pi / 2 into 3 pi / 2.
  EXPECT_NEAR(getangleby3pt(Zy_Pt(1, 0), Zy_Pt(0, 0), Zy_Pt(0, 1)), kPi / 2, 1e-12);
  EXPECT_NEAR(getangleby3pt(Zy_Pt(0, 1), Zy_Pt(0, 0), Zy_Pt(1, 0)), 1.5 * kPi, 1e-12);
  // Arms in the same direction can come out at either end of the range: 2 pi along (1, 1), 0 along
  // (-1, 0).
  EXPECT_DOUBLE_EQ(getangleby3pt(Zy_Pt(1, 1), Zy_Pt(0, 0), Zy_Pt(2, 2)), 2 * kPi);
  EXPECT_DOUBLE_EQ(getangleby3pt(Zy_Pt(-1, 0), Zy_Pt(0, 0), Zy_Pt(-2, 0)), 0.0);

  EXPECT_TRUE(is_in_line(Zy_Pt(0, 0), Zy_Pt(10, 0), Zy_Pt(4, 0)));
  // The test is for the segment, not the endless line: (12, 0) is in line but past the end.
  EXPECT_FALSE(is_in_line(Zy_Pt(0, 0), Zy_Pt(10, 0), Zy_Pt(12, 0)));
  EXPECT_FALSE(is_in_line(Zy_Pt(0, 0), Zy_Pt(10, 0), Zy_Pt(4, 0.01)));

  expect_pt(get_ptshadow_in_line(Zy_Pt(3, 5), Zy_Pt(0, 0), Zy_Pt(10, 0)), 3, 0);
  EXPECT_DOUBLE_EQ(get_len_ptandline(Zy_Pt(3, 5), Zy_Pt(0, 0), Zy_Pt(10, 0)), 5);
  // Beyond an end the distance is to that end: (13, 4) to (10, 0) is a 3-4-5 triangle.
  EXPECT_DOUBLE_EQ(get_len_ptandline(Zy_Pt(13, 4), Zy_Pt(0, 0), Zy_Pt(10, 0)), 5);
  EXPECT_DOUBLE_EQ(get_len_ptandline(Zy_Pt(-3, 4), Zy_Pt(0, 0), Zy_Pt(10, 0)), 5);
  EXPECT_DOUBLE_EQ(area_by_3_pt(Zy_Pt(1, 3), Zy_Pt(0, 0), Zy_Pt(4, 0)), 6);
  Zy_Pt a(0, 0, 5), b(6, 0), c(0, 3), g;
  get_ptmidlineintersection(a, b, c, g);
  // The medians meet at the mean of the corners, (6 / 3, 3 / 3); the z of a is not carried over.
  expect_pt(g, 2, 1, 0);
}

TEST(PlaneGeom, SegmentBoxesAndCrossings) {
  // Parallel neighbours with overlapping boxes, and a shared end, count as meeting.
  EXPECT_TRUE(lines_is_intersection(Zy_Pt(0, 0), Zy_Pt(10, 1), Zy_Pt(0, 0.5), Zy_Pt(10, 1.5)));
  EXPECT_TRUE(lines_is_intersection(Zy_Pt(0, 0), Zy_Pt(1, 0), Zy_Pt(1, 0), Zy_Pt(5, 5)));
  EXPECT_FALSE(lines_is_intersection(Zy_Pt(0, 0), Zy_Pt(1, 1), Zy_Pt(2, 2), Zy_Pt(3, 3)));

  struct Case {
    Zy_Pt p;
    double a1;
    Zy_Pt q;
    double a2;
    bool meet;
    Zy_Pt at;
  } cases[] = {
      {Zy_Pt(0, 0), 0.0, Zy_Pt(5, -5), kPi / 2, true, Zy_Pt(5, 0)},
      {Zy_Pt(1, 1), kPi / 4, Zy_Pt(0, 4), 0.0, true, Zy_Pt(4, 4)},
      {Zy_Pt(0, 0), 0.0, Zy_Pt(0, 3), kPi, false, Zy_Pt()},
      // Angles either side of 0 / 2pi: nearly parallel, never a crossing at 1e12.
      {Zy_Pt(0, 0), 0.0, Zy_Pt(0, 3), 2 * kPi - 1e-12, false, Zy_Pt()},
      {Zy_Pt(0, 0), 0.0, Zy_Pt(0, 3), 2 * kPi, false, Zy_Pt()},
  };
  for (auto& c : cases) {
    // The odd start value shows that a failed call leaves the output untouched.
    Zy_Pt out(-7, -7, -7);
    EXPECT_EQ(lines_is_intersect(c.p, c.a1, c.q, c.a2, out), c.meet) << c.a1 << " " << c.a2;
    if (c.meet)
      expect_pt(out, c.at.x, c.at.y, 0, 1e-9);
    else
      EXPECT_EQ(out, Zy_Pt(-7, -7, -7));
  }
  // This overload takes the end points of two segments; the diagonals of the square meet in its
  // middle.
  Zy_Pt a(0, 0), b(2, 2), c(0, 2), d(2, 0), out;
  ASSERT_TRUE(lines_is_intersect(a, b, c, d, out));
  expect_pt(out, 1, 1);
}

TEST(PlaneGeom, EntitiesBreakIntoSegments) {
  GX_Line l(Zy_Pt(0, 0), Zy_Pt(1, 1));
  l.build_draw();
  GX_Point p(Zy_Pt(3, 3));
  p.build_draw();
  GX_Line unbuilt(Zy_Pt(0, 0), Zy_Pt(2, 0));
  Zy_Void_List in, out;
  // Of the four entries only the built line yields a segment. The null, the point and the line
  // without build_draw are passed over.
  in.add_tail(&l);
  in.add_tail(nullptr);
  in.add_tail(&p);
  in.add_tail(&unbuilt);
  api_gx_geom_2_segments(in, out);
  ASSERT_EQ(out.count(), 1);
  auto* s = static_cast<Zy_Segment*>(out.head()->data());
  EXPECT_EQ(s->end, Zy_Pt(1, 1));
  // The segment points back to the entity it came from. The segments are allocated by the call,
  // and the test deletes the one it receives.
  EXPECT_EQ(s->user, &l);
  delete s;
}

}  // namespace
