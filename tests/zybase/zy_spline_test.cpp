/*
 * Checks the two ways of turning spline data into a list of points. gr_splinegen1 takes control
 * points, optional weights and knots and returns a new array through its last two arguments.
 * Generate_Spline is built with a point count, has its input_points() filled in, and then
 * interpolates them in generate(), after which knots, control points and output can be read. Both
 * place an equal number of segments in every knot span, so the tests can work out at which index a
 * given parameter or fit point lands. Output arrays belong to the caller and are released with
 * zy_base_free_array.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "zybase/zy_pt_set.h"
#include "zybase/zy_spline.h"

namespace {

// Expected values below were computed independently with ezdxf (BSpline.point and
// global_bspline_interpolation with chord parameters) and are kept here as numbers.

struct Out {
  // Owns the array that gr_splinegen1 hands back and frees it even when an ASSERT leaves the test
  // early. A copy would free the same array twice, so pass it by reference.
  int count = 0;
  Zy_Pt* pts = nullptr;
  ~Out() { zy_base_free_array(pts); }
};

TEST(Spline, RationalCurveMatchesReferenceValues) {
  // Flat x, y, z triples: 18 numbers for 6 points. A cubic through them needs 6 + 3 + 1 = 10
  // knots, and the inner knots 0.2 and 0.5 split the range 0 to 1 into three spans.
  const double ctl[] = {0, 0, 0, 1, 2, 0, 3, 3, 1, 4, 0, 0, 6, 1, 0, 7, 3, 0};
  const double w[] = {1, 0.5, 2, 1, 3, 1};
  const double knots[] = {0, 0, 0, 0, 0.2, 0.5, 1, 1, 1, 1};
  Out o;
  ASSERT_EQ(gr_splinegen1(3, 4, 10, knots, 1e-5, 6, ctl, w, 0.0, 1.0, o.count, o.pts), 1);
  // g = 1: eight segments in each of the three spans.
  ASSERT_EQ(o.count, 25);
  struct Ref { int index; Zy_Pt p; };
  // An index follows from the span and the step within it. Index 12 is 4 steps into the second
  // span: 0.2 + 4 * 0.3 / 8 = 0.35. Index 20 is 4 steps into the third: 0.5 + 4 * 0.5 / 8 = 0.75.
  const Ref refs[] = {
      {0, {0, 0, 0}},
      {4, {1.874651810585, 2.189415041783, 0.490250696379}},   // u = 0.1
      {8, {2.797101449275, 2.695652173913, 0.811594202899}},   // u = 0.2
      {12, {3.282163316827, 2.285027672590, 0.741431206913}},  // u = 0.35
      {16, {4.137254901961, 1.441176470588, 0.392156862745}},  // u = 0.5
      {20, {5.660482374768, 1.049165120594, 0.037105751391}},  // u = 0.75
      {24, {7, 3, 0}},
  };
  for (const auto& r : refs) EXPECT_TRUE(same_point(o.pts[r.index], r.p, 1e-9)) << r.index;
}

TEST(Spline, DensityFollowsFactorAndDefaultsKnots) {
  const double ctl[] = {0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 1, 0, 4, 0, 0};
  struct Case { double g; int per_span; };
  // Factors below 1 (and NaN) read as 1; the density tops out at 64 per span.
  const Case cases[] = {{1.3, 11}, {2.0, 16}, {0.5, 8}, {NAN, 8}, {100.0, 64}};
  for (const auto& c : cases) {
    // A fresh Out per case, because the call overwrites pts and the previous array would leak.
    Out o;
    // No knots: clamped uniform, two spans for five control points of degree 3.
    ASSERT_EQ(gr_splinegen1(3, 0, 0, nullptr, 0, 5, ctl, nullptr, 0, c.g, o.count, o.pts), 1);
    // Neighbouring spans share their end point, hence the single extra point: 2 * 11 + 1 = 23 for
    // a factor of 1.3.
    EXPECT_EQ(o.count, 2 * c.per_span + 1) << c.g;
    EXPECT_EQ(o.pts[0], Zy_Pt(0, 0, 0));
    EXPECT_TRUE(same_point(o.pts[o.count - 1], Zy_Pt(4, 0, 0), 1e-12));
  }
  // Degree 1 runs through the control points.
  Out lin;
  ASSERT_EQ(gr_splinegen1(1, 0, 0, nullptr, 0, 5, ctl, nullptr, 0, 1.0, lin.count, lin.pts), 1);
  EXPECT_EQ(lin.count, 4 * 8 + 1);
  // Five control points of degree 1 make four spans of 8 segments, so index 8 ends the first span,
  // exactly on the second control point.
  EXPECT_TRUE(same_point(lin.pts[8], Zy_Pt(1, 1, 0), 1e-12));
}

TEST(Spline, OutputStaysWithinItsCap) {
  // 20000 spans at the densest setting would give 1.28 million points.
  const int n = 20001;
  std::vector<double> ctl;
  for (int i = 0; i < n; ++i) ctl.insert(ctl.end(), {double(i), double(i % 2), 0.0});
  Out o;
  ASSERT_EQ(gr_splinegen1(1, 0, 0, nullptr, 0, n, ctl.data(), nullptr, 0, 100.0, o.count, o.pts), 1);
  EXPECT_LE(o.count, ZY_SPLINE_MAX_OUTPUT);
  // To stay under the cap the density must drop for all 20000 spans alike; simply stopping at the
  // cap would lose the end of the curve, which the next check looks for.
  EXPECT_EQ((o.count - 1) % (n - 1), 0);  // an equal number of segments in every span
  EXPECT_TRUE(same_point(o.pts[o.count - 1], Zy_Pt(n - 1, 0, 0), 1e-9));
  // One point above the limit: the constructor takes no points at all, and generate() then has
  // nothing to work on.
  Generate_Spline huge(3, ZY_SPLINE_MAX_FIT + 1, 1e-5, Zy_Vec(), Zy_Vec(), 0, 1.3);
  EXPECT_EQ(huge.input_count(), 0);
  EXPECT_FALSE(huge.generate());
}

TEST(Spline, RefusesBadInput) {
  const double ctl[] = {0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 1, 0};
  // Valid for the base call: 4 control points and degree 3 need 4 + 3 + 1 = 8 knots. Each row
  // below changes one argument of that call.
  const double good[] = {0, 0, 0, 0, 1, 1, 1, 1};
  const double falling[] = {0, 0, 0, 0.5, 0.2, 1, 1, 1};
  // The curve runs from knot 3 to knot 4 here, and with both at 1 the range has no length.
  const double flat[] = {1, 1, 1, 1, 1, 1, 1, 1};
  // Every ordered comparison with NaN is false, so a test for "next smaller than previous" alone
  // would let this through.
  const double nan_knots[] = {0, 0, 0, 0, NAN, 1, 1, 1};
  const double bad_w[] = {1, 0, 1, 1};
  struct Case { const char* what; int degree; int nknots; const double* knots; int nctl;
                const double* ctl; const double* w; };
  // ctl really holds four points, so the negative and the huge count must be refused before
  // anything is read. With 1 << 30 points, the number of coordinates would not even fit an int.
  const Case cases[] = {
      {"degree 0", 0, 8, good, 4, ctl, nullptr},
      {"degree too high", 26, 8, good, 4, ctl, nullptr},
      {"too few control points", 4, 8, good, 4, ctl, nullptr},
      {"knot count mismatch", 3, 7, good, 4, ctl, nullptr},
      {"knots missing", 3, 8, nullptr, 4, ctl, nullptr},
      {"decreasing knots", 3, 8, falling, 4, ctl, nullptr},
      {"empty domain", 3, 8, flat, 4, ctl, nullptr},
      {"NaN knot", 3, 8, nan_knots, 4, ctl, nullptr},
      {"zero weight", 3, 8, good, 4, ctl, bad_w},
      {"no control points", 3, 8, good, 4, nullptr, nullptr},
      {"negative count", 3, 8, good, -4, ctl, nullptr},
      {"hostile count", 3, 8, good, 1 << 30, ctl, nullptr},
  };
  for (const auto& c : cases) {
    int count = 7;
    // Deliberately not null, like the 7 above, so that the checks prove a refusal resets both
    // outputs. A plain pointer is used because the destructor of Out would try to free this
    // address if the call left it alone.
    Zy_Pt* pts = reinterpret_cast<Zy_Pt*>(0x1);
    EXPECT_EQ(gr_splinegen1(c.degree, 0, c.nknots, c.knots, 0, c.nctl, c.ctl, c.w, 0, 1.3, count,
                            pts), 0) << c.what;
    EXPECT_EQ(count, 0) << c.what;
    EXPECT_EQ(pts, nullptr) << c.what;
  }
}

TEST(Spline, FitPointsWithTangentsMatchReferenceInterpolation) {
  const Zy_Pt fit[] = {{0, 0, 0}, {10, 5, 0}, {20, 0, 0}, {30, 10, 0}, {35, -4, 2}};
  Generate_Spline gen(3, 5, 1e-5, Zy_Vec(1, 1, 0), Zy_Vec(0, -1, 0), 0, 1.3);
  ASSERT_EQ(gen.input_count(), 5);
  std::copy(fit, fit + 5, gen.input_points());
  ASSERT_TRUE(gen.generate());
  // Chord lengths divided by their sum. The four chords are 11.180, 11.180, 14.142 and 15,
  // together 51.503, so the first inner knot is 11.180 / 51.503 = 0.21708.
  const double knots[] = {0, 0, 0, 0, 0.217082110966984, 0.434164221933968, 0.708753785907203,
                          1, 1, 1, 1};
  ASSERT_EQ(gen.knots().size(), 11u);
  for (int i = 0; i < 11; ++i) EXPECT_NEAR(gen.knots()[i], knots[i], 1e-12) << i;
  // Five fit points and two tangents give 7 control points. Each tangent is taken as a direction
  // and scaled to the total chord length: the second control point is 0.21708 / 3 * 51.503 = 3.727
  // away from the first along (1, 1, 0), which is 2.635 in x and in y.
  const Zy_Pt ctl[] = {{0, 0, 0},
                       {2.635231383474, 2.635231383474, 0},
                       {10.214738957058, 8.936104238393, -0.045713585750},
                       {21.185740832075, -6.480061567456, 0.178162602088},
                       {30.890408758738, 19.205540539409, -0.881477830443},
                       {35, 1, 2},
                       {35, -4, 2}};
  ASSERT_EQ(gen.control_points().size(), 7u);
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(same_point(gen.control_points()[i], ctl[i], 1e-9)) << i;
  // The output runs through every fit point: 11 segments per interval at g = 1.3.
  ASSERT_EQ(gen.output_count(), 4 * 11 + 1);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(gen.output_points()[k * 11], fit[k]);
  zy_base_free_array(gen.output_points());
}

TEST(Spline, FitPointsEdgeCases) {
  // Two points and no tangents: a straight line.
  {
    // Zero vectors stand for tangents that are not given.
    Generate_Spline gen(3, 2, 1e-5, Zy_Vec(), Zy_Vec(), 0, 1.3);
    gen.input_points()[0] = Zy_Pt(0, 0);
    gen.input_points()[1] = Zy_Pt(4, 2);
    ASSERT_TRUE(gen.generate());
    for (int i = 0; i < gen.output_count(); ++i) {
      const Zy_Pt& p = gen.output_points()[i];
      EXPECT_NEAR(p.y, p.x / 2, 1e-12);
    }
    zy_base_free_array(gen.output_points());
  }
  // Repeated points are dropped; degree 2 still passes through every distinct point.
  {
    // The second (0, 0) and the point 1e-7 above (3, 3) count as repeats. Four points remain,
    // making three intervals of 8 segments, and (3, 3) ends the second one at index 16.
    const Zy_Pt fit[] = {{0, 0}, {0, 0}, {1, 2}, {3, 3}, {3, 3 + 1e-7}, {5, 0}};
    Generate_Spline gen(2, 6, 1e-5, Zy_Vec(1, 0), Zy_Vec(), 0, 1.0);
    std::copy(fit, fit + 6, gen.input_points());
    ASSERT_TRUE(gen.generate());
    EXPECT_EQ(gen.output_count(), 3 * 8 + 1);
    EXPECT_EQ(gen.output_points()[16], Zy_Pt(3, 3));
    zy_base_free_array(gen.output_points());
  }
  // One distinct point, hostile counts, NaN input: no curve.
  {
    Generate_Spline one(3, 3, 1e-5, Zy_Vec(), Zy_Vec(), 0, 1.3);
    // All three points coincide, so no chord has a length and there is nothing to space the knots
    // by.
    for (int i = 0; i < 3; ++i) one.input_points()[i] = Zy_Pt(1, 1);
    EXPECT_FALSE(one.generate());
    EXPECT_EQ(one.output_count(), 0);
    EXPECT_EQ(one.output_points(), nullptr);
    // A negative count yields a null input buffer, so check input_count() before writing points.
    Generate_Spline none(3, -5, 1e-5, Zy_Vec(), Zy_Vec(), 0, 1.3);
    EXPECT_EQ(none.input_points(), nullptr);
    EXPECT_FALSE(none.generate());
    Generate_Spline bad(3, 3, 1e-5, Zy_Vec(), Zy_Vec(), 0, 1.3);
    bad.input_points()[1] = Zy_Pt(NAN, 0);
    bad.input_points()[2] = Zy_Pt(1, 0);
    EXPECT_FALSE(bad.generate());
  }
}

}  // namespace
