/*
 * Checks the planar geometry helpers against results worked out by hand: line and polyline
 * crossings, circles, projections, angles, arc sampling, area, perimeter and containment, plus
 * point reversal and file extension matching. Most helpers write through an output argument or
 * array and report success as a bool, so the tests pair good input with degenerate input such as
 * parallel lines, null arrays and bad counts. Tables of cases drive the tests where many inputs
 * share one check. Computed coordinates are mostly compared within a small tolerance, since they
 * come from trigonometry and division.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "zybase/zy_geom.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_pt_set.h"

namespace {

constexpr double kPi = std::numbers::pi;

// The inputs are unbounded lines, each given by a point and a direction. In the first case the
// crossing at (5, 0) lies five direction lengths from the first point and is still found.
TEST(Geom, LineLineIntersection) {
  struct Case { Zy_Pt p1; Zy_Vec d1; Zy_Pt p2; Zy_Vec d2; bool ok; Zy_Pt at; };
  const Case cases[] = {
      {{0, 0}, {1, 0}, {5, -3}, {0, 1}, true, {5, 0}},
      {{0, 0}, {1, 1}, {0, 4}, {1, -1}, true, {2, 2}},
      {{1, 1}, {3, 0}, {0, 0}, {-2, 0}, false, {}},   // parallel
      {{1, 1}, {1, 2}, {2, 3}, {-1, -2}, false, {}},  // the same line
      {{0, 0}, {0, 0}, {0, 0}, {1, 0}, false, {}},    // no direction
      {{100, 100}, {1, 1e-3}, {100, 0}, {0, 1}, true, {100, 100}},
  };
  for (const auto& c : cases) {
    // The odd starting value shows whether a refused call leaves the output alone. A helper that
    // wrote a partial result before giving up would fail the comparison below.
    Zy_Pt out(7, 7, 7);
    EXPECT_EQ(api_gx_lines_intersection(c.p1, c.d1, c.p2, c.d2, out), c.ok);
    if (c.ok) {
      EXPECT_TRUE(same_point(out, c.at, 1e-9)) << out.x << "," << out.y;
    } else {
      EXPECT_EQ(out, Zy_Pt(7, 7, 7));
    }
  }
}

TEST(Geom, PolylineCrossingsCarrySegmentIndex) {
  const Zy_Pt zig[] = {{0, 0}, {2, 2}, {4, 0}, {6, 2}};
  const Zy_Pt level[] = {{-1, 1}, {7, 1}};
  Zy_Pt_List out;
  // The level line at height 1 cuts each of the three zigzag segments halfway, at x = 1, 3 and 5.
  // The results come in the order of the second polyline's segments.
  EXPECT_TRUE(api_gx_lines_intersection(level, 2, zig, 4, out));
  ASSERT_EQ(out.count(), 3);
  const Zy_Pt want[] = {{1, 1}, {3, 1}, {5, 1}};
  int i = 0;
  for (Zy_Pt_Node* n = out.head(); n; n = n->next(), ++i) {
    EXPECT_TRUE(same_point(n->pt, want[i]));
    EXPECT_EQ(n->flag, i);  // index of the crossed segment of the second polyline
  }
  // A crossing at a shared vertex is seen by both segments; appends to what is there.
  const Zy_Pt vert[] = {{2, 3}, {2, -3}};
  // The vertical at x = 2 goes through the vertex (2, 2), the end of segment 0 and the start of
  // segment 1, so two entries join the three already there.
  EXPECT_TRUE(api_gx_lines_intersection(vert, 2, zig, 4, out));
  EXPECT_EQ(out.count(), 5);
  Zy_Pt_List none;
  const Zy_Pt far[] = {{0, 10}, {6, 10}};
  EXPECT_FALSE(api_gx_lines_intersection(far, 2, zig, 4, none));
  // One point makes no segment, and null or negative input is refused before anything is appended,
  // so the list stays empty.
  EXPECT_FALSE(api_gx_lines_intersection(far, 1, zig, 4, none));
  EXPECT_FALSE(api_gx_lines_intersection(nullptr, 2, zig, 4, none));
  EXPECT_FALSE(api_gx_lines_intersection(far, 2, zig, -4, none));
  EXPECT_EQ(none.count(), 0);
}

TEST(Geom, CircleThroughThreePoints) {
  struct Case { Zy_Pt a, b, c; bool ok; Zy_Pt centre; double r; };
  // The third case has mixed z values, yet its circle is the one of the xy projection: centre
  // (-1/6, 6), radius 25/6. Collinear and coincident points define no circle and are refused.
  const Case cases[] = {
      {{0, 0}, {2, 0}, {0, 2}, true, {1, 1}, std::sqrt(2.0)},
      {{5, 0}, {0, 5}, {-5, 0}, true, {0, 0}, 5},
      {{1, 2, 3}, {4, 6, 0}, {1, 10, 0}, true, {}, 0},  // checked by the radius only
      {{0, 0}, {1, 1}, {2, 2}, false, {}, 0},
      {{0, 0}, {0, 0}, {2, 2}, false, {}, 0},
  };
  for (int i = 0; i < 5; ++i) {
    const Case& c = cases[i];
    Zy_Pt centre;
    double r = -1;
    ASSERT_EQ(api_gx_get_3ptcircle(c.a, c.b, c.c, centre, r), c.ok) << i;
    if (!c.ok) continue;
    // All three points at the radius from the centre.
    EXPECT_NEAR(std::hypot(c.a.x - centre.x, c.a.y - centre.y), r, 1e-12);
    EXPECT_NEAR(std::hypot(c.b.x - centre.x, c.b.y - centre.y), r, 1e-12);
    EXPECT_NEAR(std::hypot(c.c.x - centre.x, c.c.y - centre.y), r, 1e-12);
    // Just the first two cases list an expected centre and radius. The rest of the table has
    // placeholders there that must not be compared.
    if (i < 2) {
      EXPECT_TRUE(same_point(centre, c.centre, 1e-12));
      EXPECT_NEAR(r, c.r, 1e-12);
    }
  }
}

TEST(Geom, ProjectionAndAngles) {
  EXPECT_TRUE(same_point(proj_pt_to_line(Zy_Pt(3, 4), Zy_Pt(0, 0), Zy_Vec(1, 0)), Zy_Pt(3, 0)));
  // The direction need not be of unit length. The offset (2, 3) dotted with (2, 2) is 10, divided
  // by the squared length 8 gives 1.25, and (1, 1) + 1.25 * (2, 2) is (3.5, 3.5).
  EXPECT_TRUE(same_point(proj_pt_to_line(Zy_Pt(3, 4), Zy_Pt(1, 1), Zy_Vec(2, 2)), Zy_Pt(3.5, 3.5)));
  // A zero direction would divide by zero in that formula, so the base point is the answer.
  EXPECT_TRUE(same_point(proj_pt_to_line(Zy_Pt(3, 4), Zy_Pt(1, 1), Zy_Vec()), Zy_Pt(1, 1)));

  // Angles run counter-clockwise from the first vector to the second as seen from the tip of the
  // axis, so swapping the vectors or flipping the axis turns a quarter into three quarters.
  struct Case { Zy_Vec from, to, axis; double angle; };
  const Case cases[] = {
      {{1, 0}, {0, 1}, {0, 0, 1}, kPi / 2},
      {{0, 1}, {1, 0}, {0, 0, 1}, 3 * kPi / 2},
      {{1, 0}, {0, 1}, {0, 0, -1}, 3 * kPi / 2},  // seen from below
      {{1, 0}, {-1, 0}, {0, 0, 1}, kPi},
      {{2, 2}, {1, 1}, {0, 0, 1}, 0},
      {{1, 0, 5}, {0, 1, -5}, {0, 0, 1}, kPi / 2},  // projected on the plane
      {{0, 0, 1}, {1, 0}, {0, 0, 1}, 0},           // no part in the plane
  };
  for (const auto& c : cases) {
    const double a = angle_between(c.from, c.to, c.axis);
    EXPECT_NEAR(a, c.angle, 1e-12);
    // The range is half open. For parallel vectors a tiny negative rounding error must give 0, not
    // a value just under a full turn.
    EXPECT_LT(a, 2 * kPi);
  }
}

TEST(Geom, ArcPointsRunCounterClockwiseAndHitTheEnds) {
  Zy_Pt pts[5];
  // A quarter from (1, 0) to (0, 1) about the origin, z from the centre.
  ASSERT_TRUE(arc_to_ptset(Zy_Pt(0, 0, 2), 1.0, Zy_Pt(1, 0, 2), Zy_Pt(0, 1, 2), 5, pts));
  // Both ends are included, so five points make four steps of 22.5 degrees.
  for (int i = 0; i < 5; ++i) {
    const double a = kPi / 2 * i / 4;
    EXPECT_TRUE(same_point(pts[i], Zy_Pt(std::cos(a), std::sin(a), 2), 1e-12)) << i;
  }
  // From (0, 1) to (1, 0) counter-clockwise is three quarters, through (-1, 0) and (0, -1).
  Zy_Pt big[7];
  // Seven points over 270 degrees are 45 degrees apart, which puts the axis crossings at indexes 2
  // and 4.
  ASSERT_TRUE(arc_to_ptset(Zy_Pt(), 1.0, Zy_Pt(0, 1), Zy_Pt(1, 0), 7, big));
  EXPECT_TRUE(same_point(big[2], Zy_Pt(-1, 0), 1e-12));
  EXPECT_TRUE(same_point(big[4], Zy_Pt(0, -1), 1e-12));
  EXPECT_EQ(big[6], Zy_Pt(1, 0));
  // The same end as start: a full turn.
  ASSERT_TRUE(arc_to_ptset(Zy_Pt(), 2.0, Zy_Pt(2, 0), Zy_Pt(2, 0), 5, pts));
  EXPECT_TRUE(same_point(pts[2], Zy_Pt(-2, 0), 1e-12));

  // The angle form: an end below the start wraps forward.
  ASSERT_TRUE(arc_to_ptset(Zy_Pt(10, 10), 2.0, 3 * kPi / 2, kPi / 2, 3, pts));
  EXPECT_TRUE(same_point(pts[0], Zy_Pt(10, 8), 1e-12));
  EXPECT_TRUE(same_point(pts[1], Zy_Pt(12, 10), 1e-12));
  EXPECT_TRUE(same_point(pts[2], Zy_Pt(10, 12), 1e-12));
  // A difference of exactly one turn must stay a full circle and not be reduced to an empty sweep.
  ASSERT_TRUE(arc_to_ptset(Zy_Pt(), 1.0, 0.0, 2 * kPi, 5, pts));
  EXPECT_TRUE(same_point(pts[2], Zy_Pt(-1, 0), 1e-12));
  EXPECT_TRUE(same_point(pts[4], Zy_Pt(1, 0), 1e-12));

  EXPECT_FALSE(arc_to_ptset(Zy_Pt(), 1.0, 0.0, 1.0, 1, pts));
  EXPECT_FALSE(arc_to_ptset(Zy_Pt(), 1.0, 0.0, 1.0, 5, nullptr));
  EXPECT_FALSE(arc_to_ptset(Zy_Pt(), 1.0, 0.0, NAN, 5, pts));
  // The array holds five points, so the oversized count has to be refused before the first write.
  EXPECT_FALSE(arc_to_ptset(Zy_Pt(), 1.0, Zy_Pt(1, 0), Zy_Pt(0, 1), ZY_MAX_POINTS + 1, pts));
}

TEST(Geom, EllipseArcPoints) {
  Zy_Pt pts[41];
  // Major 4 along a 30 degree axis, minor 1, the upper half.
  const double rot = kPi / 6;
  // The 41 points make 40 steps over half a turn. Index 20 is therefore at 90 degrees, the end of
  // the minor axis.
  ASSERT_TRUE(ellipse_arc_to_ptset(Zy_Pt(1, 2), 4, 1, 0, kPi, rot, 41, pts));
  EXPECT_TRUE(same_point(pts[0], Zy_Pt(1 + 4 * std::cos(rot), 2 + 4 * std::sin(rot)), 1e-12));
  EXPECT_TRUE(same_point(pts[20], Zy_Pt(1 - std::sin(rot), 2 + std::cos(rot)), 1e-12));
  EXPECT_TRUE(same_point(pts[40], Zy_Pt(1 - 4 * std::cos(rot), 2 - 4 * std::sin(rot)), 1e-12));
  for (const Zy_Pt& p : pts) {
    // Every point satisfies the ellipse equation in the turned frame.
    const double u = (p.x - 1) * std::cos(rot) + (p.y - 2) * std::sin(rot);
    const double v = -(p.x - 1) * std::sin(rot) + (p.y - 2) * std::cos(rot);
    EXPECT_NEAR(u * u / 16 + v * v, 1.0, 1e-12);
  }
  EXPECT_FALSE(ellipse_arc_to_ptset(Zy_Pt(), 4, 1, 0, 1, 0, 0, pts));
}

TEST(Geom, AreaPerimeterAndRegion) {
  const Zy_Pt ccw[] = {{0, 0}, {4, 0}, {4, 3}, {0, 3}};
  const Zy_Pt cw[] = {{0, 0}, {0, 3}, {4, 3}, {4, 0}};
  EXPECT_DOUBLE_EQ(cal_pts_area(ccw, 4), 12.0);
  EXPECT_DOUBLE_EQ(cal_pts_area(cw, 4), -12.0);
  // Far from the origin the area keeps its precision.
  Zy_Pt far[4];
  // At this offset the raw cross products are near 1e18, where neighbouring doubles are 128 apart,
  // so an area of 12 would vanish unless coordinates are first taken relative to a nearby point.
  for (int i = 0; i < 4; ++i) far[i] = Zy_Pt(ccw[i].x + 1e9, ccw[i].y + 1e9);
  EXPECT_DOUBLE_EQ(cal_pts_area(far, 4), 12.0);
  EXPECT_DOUBLE_EQ(cal_pts_area(ccw, 2), 0.0);
  EXPECT_DOUBLE_EQ(cal_pts_area(nullptr, 4), 0.0);

  EXPECT_DOUBLE_EQ(cal_perimeter(ccw, 4), 11.0);  // open: no closing edge
  // Repeating the first point adds the missing edge of length 3 to the 11 above.
  const Zy_Pt closed[] = {{0, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0}};
  EXPECT_DOUBLE_EQ(cal_perimeter(closed, 5), 14.0);
  EXPECT_DOUBLE_EQ(cal_perimeter(ccw, 1), 0.0);
  EXPECT_DOUBLE_EQ(cal_perimeter(ccw, -3), 0.0);

  struct Case { Zy_Pt p; bool in; };
  // Points on an edge or a corner count as inside, while a point 1e-3 beyond the edge is already
  // outside.
  const Case cases[] = {{{2, 1}, true}, {{0, 1}, true}, {{4, 3}, true}, {{5, 1}, false},
                        {{-1e-3, 1}, false}, {{2, 3.5}, false}};
  for (const auto& c : cases) EXPECT_EQ(is_pos_in_region(c.p, ccw, 4), c.in) << c.p.x << "," << c.p.y;
  // Two points enclose nothing, even when the tested point is one of them.
  EXPECT_FALSE(is_pos_in_region(Zy_Pt(0, 0), ccw, 2));
}

TEST(Geom, ReversePointsAndFileExtensions) {
  Zy_Pt pts[] = {{1, 0}, {2, 0}, {3, 0}};
  api_gx_reverse_pts(pts, 3);
  EXPECT_EQ(pts[0], Zy_Pt(3, 0));
  EXPECT_EQ(pts[2], Zy_Pt(1, 0));
  api_gx_reverse_pts(nullptr, 3);

  // The path must end in a dot followed by the whole extension. A bare suffix as in "a.xdwg" is
  // not enough, and an extension may itself contain dots.
  struct Case { const char* path; const char* ext; bool want; };
  const Case cases[] = {
      {"a.dwg", "dwg", true},        {"C:\\X\\A.DWG", "dwg", true}, {"a.dwg", "DWG", true},
      {"a.xdwg", "dwg", false},      {"adwg", "dwg", false},        {"dwg", "dwg", false},
      {"a.dwg.bak", "dwg", false},   {"a.", "", false},             {nullptr, "dwg", false},
      {"a.dwg", nullptr, false},     {".dwg", "dwg", true},         {"a.tar.gz", "tar.gz", true},
      // A double-byte character's trail byte is never case-folded.
      {"a.\xB0\x41", "\xB0\x41", true}, {"a.\xB0\x41", "\xB0\x61", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_file_ext(c.path, c.ext), c.want) << (c.path ? c.path : "null") << " "
                                                  << (c.ext ? c.ext : "null");
}

}  // namespace
