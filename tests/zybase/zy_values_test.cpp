/*
 * Checks the value types for points, vectors, transforms and rectangles against results that can
 * be worked out by hand. Points and vectors are multiplied by a transform on their right, so a
 * product of transforms acts from left to right; the rectangle tests then push whole boxes through
 * the same transforms. Drawing coordinates have y pointing up, which is why the top of a Zy_Rect
 * has the larger y, whereas a RECT counts y downwards. Most comparisons go through expect_pt with
 * a small tolerance, as sines and cosines rarely come out exact.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "zybase/zy_globals.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Compares each coordinate by itself, so a failure names the axis. The line reported is the one in
// here, so loops over cases add a SCOPED_TRACE to show which case failed.
void expect_pt(const Zy_Pt& got, double x, double y, double z, double tol = 1e-12) {
  EXPECT_NEAR(got.x, x, tol);
  EXPECT_NEAR(got.y, y, tol);
  EXPECT_NEAR(got.z, z, tol);
}

TEST(ZyVec, ArithmeticCrossAndDot) {
  const Zy_Pt a(1, 2, 3), b(4, 6, 3);
  const Zy_Vec d = b - a;
  EXPECT_EQ(d, Zy_Vec(3, 4, 0));
  EXPECT_DOUBLE_EQ(d.len(), 5.0);
  expect_pt(a + d, 4, 6, 3);
  expect_pt(b - d, 1, 2, 3);
  // Right-handed: x cross y is z; cross is anti-commutative.
  EXPECT_EQ(Zy_Vec(1, 0, 0) * Zy_Vec(0, 1, 0), Zy_Vec(0, 0, 1));
  EXPECT_EQ(Zy_Vec(0, 1, 0) * Zy_Vec(1, 0, 0), Zy_Vec(0, 0, -1));
  // Between vectors * is the cross product and % the dot product: 1*4 - 2*5 + 3*6 = 12.
  EXPECT_DOUBLE_EQ(Zy_Vec(1, 2, 3) % Zy_Vec(4, -5, 6), 12.0);
  EXPECT_DOUBLE_EQ(dot(Zy_Vec(1, 2, 3), Zy_Vec(4, -5, 6)), 12.0);
}

TEST(ZyVec, NormaliseKeepsZeroVectorAndReportsIt) {
  Zy_Vec v(0, 3, 4);
  EXPECT_TRUE(v.normalise());
  EXPECT_DOUBLE_EQ(v.len(), 1.0);
  Zy_Vec z;
  // A zero vector has no direction; it must stay as it is instead of being divided by its length
  // into NaN.
  EXPECT_FALSE(z.normalise());
  EXPECT_EQ(z, Zy_Vec());
  // So a Zy_Uvec has length 1 or 0, and code that takes one has to allow for the zero case.
  EXPECT_EQ(Zy_Uvec(0, 0, 0), Zy_Vec());
  EXPECT_EQ(Zy_Uvec(), Zy_Vec());
  EXPECT_DOUBLE_EQ(Zy_Uvec(2, 0, 0).x, 1.0);
}

TEST(ZyVec, Angle2DCoversFullTurnHalfOpen) {
  struct Case { Zy_Vec v; double angle; };
  // The angle looks at x and y alone, so (0, 0, 1) reads as 0. For y = -1e-300 the raw angle is a
  // tiny negative number, and adding a full turn rounds to exactly 2 pi, which lies outside the
  // range; the result has to be 0.
  const Case cases[] = {
      {{1, 0, 0}, 0.0},          {{0, 1, 0}, kPi / 2},       {{-1, 0, 0}, kPi},
      {{0, -1, 5}, 3 * kPi / 2}, {{1, -1e-300, 0}, 0.0},     {{1, 1, 0}, kPi / 4},
      {{0, 0, 1}, 0.0},          {{-1, -1, 0}, 5 * kPi / 4},
  };
  for (const auto& c : cases) {
    const double a = c.v.angle2D();
    EXPECT_NEAR(a, c.angle, 1e-12) << c.v.x << "," << c.v.y;
    EXPECT_GE(a, 0.0);
    EXPECT_LT(a, 2 * kPi);
  }
}

TEST(ZyPt, SamePointUsesToleranceOrResabs) {
  EXPECT_TRUE(same_point(Zy_Pt(1, 1, 1), Zy_Pt(1, 1, 1 + resabs / 2)));
  EXPECT_FALSE(same_point(Zy_Pt(1, 1, 1), Zy_Pt(1, 1, 1 + resabs * 2)));
  // The points are exactly 0.5 apart, so the limit itself still counts as the same. The 0.49 case
  // shows that the straight distance is measured: each coordinate alone differs by 0.4 at most.
  EXPECT_TRUE(same_point(Zy_Pt(0, 0), Zy_Pt(0.3, 0.4), 0.5));
  EXPECT_FALSE(same_point(Zy_Pt(0, 0), Zy_Pt(0.3, 0.4), 0.49));
}

TEST(ZyTran, IdentityByDefault) {
  const Zy_Tran t;
  EXPECT_TRUE(t.is_identity());
  EXPECT_EQ(t.flags(), 0);
  EXPECT_DOUBLE_EQ(t.scaling(), 1.0);
  expect_pt(Zy_Pt(3, -4, 5) * t, 3, -4, 5);
}

TEST(ZyTran, ElementaryTransformsMapKnownPoints) {
  struct Case { const char* what; Zy_Tran t; Zy_Pt in; Zy_Pt out; };
  // Rotations follow the right-hand rule, so turning about -z runs the other way. reflect_transf
  // takes the normal of the mirror plane: with (1, -1, 0) it swaps x and y, turning (2, 0, 0) into
  // (0, 2, 0). A zero axis gives no direction to turn about and leaves points where they are.
  const Case cases[] = {
      {"translate", translate_transf(Zy_Vec(1, 2, 3)), {1, 1, 1}, {2, 3, 4}},
      {"rotate z 90", rotate_transf(kPi / 2), {1, 0, 0}, {0, 1, 0}},
      {"rotate z 90 y", rotate_transf(kPi / 2, Zy_Vec(0, 0, 1)), {0, 1, 0}, {-1, 0, 0}},
      {"rotate -z 90", rotate_transf(kPi / 2, Zy_Vec(0, 0, -1)), {1, 0, 0}, {0, -1, 0}},
      {"rotate x 90", rotate_transf(kPi / 2, Zy_Vec(1, 0, 0)), {0, 1, 0}, {0, 0, 1}},
      // A third of a turn about the diagonal cycles the axes.
      {"rotate diag", rotate_transf(2 * kPi / 3, Zy_Vec(1, 1, 1)), {1, 0, 0}, {0, 1, 0}},
      {"scale", scale_transf(2.5), {1, -2, 4}, {2.5, -5, 10}},
      {"scale xyz", scale_transf(2, 3, 4), {1, 1, 1}, {2, 3, 4}},
      {"reflect y", reflect_transf(Zy_Vec(0, 1, 0)), {3, 4, 5}, {3, -4, 5}},
      {"reflect diag", reflect_transf(Zy_Vec(1, -1, 0)), {2, 0, 0}, {0, 2, 0}},
      {"zero axis", rotate_transf(1.0, Zy_Vec()), {1, 2, 3}, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Zy_Pt p = c.in * c.t;
    expect_pt(p, c.out.x, c.out.y, c.out.z);
  }
}

TEST(ZyTran, ProductAppliesLeftFirstAndVectorsIgnoreTranslation) {
  const Zy_Tran r = rotate_transf(kPi / 2);
  const Zy_Tran m = translate_transf(Zy_Vec(10, 0, 0));
  // Rotate first: (1,0) -> (0,1) -> (10,1). Move first: (1,0) -> (11,0) -> (0,11).
  expect_pt(Zy_Pt(1, 0, 0) * (r * m), 10, 1, 0);
  expect_pt(Zy_Pt(1, 0, 0) * (m * r), 0, 11, 0);
  Zy_Tran acc = r;
  // Multiplies on the right, so the new transform acts after what has been gathered so far, just
  // as in r * m.
  acc *= m;
  expect_pt(Zy_Pt(1, 0, 0) * acc, 10, 1, 0);
  // A vector is a direction without a place: the quarter turn applies and the move by 10 does not.
  const Zy_Vec v = Zy_Vec(1, 0, 0) * (r * m);
  expect_pt(Zy_Pt(v), 0, 1, 0);
  // A unit vector is brought back to length 1 after the transform, so the factor 7 disappears.
  const Zy_Uvec u = Zy_Uvec(1, 0, 0) * scale_transf(7);
  EXPECT_NEAR(u.len(), 1.0, 1e-15);
}

TEST(ZyTran, InverseUndoesCompositeAndRefusesSingular) {
  // Unequal scales followed by a rotation skew the axes, so a shortcut that merely transposes the
  // matrix would not pass here.
  const Zy_Tran t = scale_transf(2, 3, 1) * rotate_transf(0.7, Zy_Vec(1, 2, 3)) *
                    reflect_transf(Zy_Vec(0, 1, 0)) * translate_transf(Zy_Vec(5, -6, 7));
  bool ok = false;
  const Zy_Tran inv = t.inverse(&ok);
  EXPECT_TRUE(ok);
  const Zy_Pt p(1.5, -2.25, 3.0);
  // Tried on both sides, since transforms do not commute and a wrong translation part could cancel
  // out in one order.
  expect_pt(p * t * inv, p.x, p.y, p.z, 1e-12);
  expect_pt(p * inv * t, p.x, p.y, p.z, 1e-12);
  EXPECT_NEAR((t * inv).scaling(), 1.0, 1e-15);

  const Zy_Tran flat = scale_transf(0.0);
  // Scaling by 0 squashes everything into one point and cannot be undone. ok is still true from
  // the call above, so the check proves that it gets written, and the identity comes back as a
  // harmless result.
  const Zy_Tran none = flat.inverse(&ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(none.is_identity());
}

TEST(ZyTran, KindFlagsAndScaleFactor) {
  struct Case { const char* what; Zy_Tran t; bool rotates; bool mirrors; double scale; };
  // Flags describe the net result: two mirrors cancel out, and so do a turn and its reverse.
  // Scaling by -2 negates all three axes, which is a half turn in x and y plus a mirroring, so
  // both kinds are set. The scale factors fit the square root of the area change in x and y: 2 and
  // 8 give sqrt(16) = 4.
  const Case cases[] = {
      {"identity", Zy_Tran(), false, false, 1.0},
      {"move", translate_transf(Zy_Vec(1, 1, 0)), false, false, 1.0},
      {"rotate", rotate_transf(0.3), true, false, 1.0},
      {"half turn", rotate_transf(kPi), true, false, 1.0},
      {"full turn", rotate_transf(2 * kPi), false, false, 1.0},
      {"mirror x", reflect_transf(Zy_Vec(1, 0, 0)), false, true, 1.0},
      {"mirror twice", reflect_transf(Zy_Vec(1, 0, 0)) * reflect_transf(Zy_Vec(1, 0, 0)), false,
       false, 1.0},
      {"mirror + rotate", reflect_transf(Zy_Vec(0, 1, 0)) * rotate_transf(0.5), true, true, 1.0},
      {"rotate back", rotate_transf(0.5) * rotate_transf(-0.5), false, false, 1.0},
      {"scale", scale_transf(4.0) * rotate_transf(1.0), true, false, 4.0},
      {"negative scale", scale_transf(-2.0), true, true, 2.0},
      {"per axis", scale_transf(2, 8, 1), false, false, 4.0},
      {"product", scale_transf(2.0) * scale_transf(0.25), false, false, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Two bits stand for rotation and two for mirroring; a test for either kind has to use the
    // whole mask, not a single bit.
    EXPECT_EQ((c.t.flags() & 0x3) != 0, c.rotates);
    EXPECT_EQ((c.t.flags() & 0xC) != 0, c.mirrors);
    EXPECT_NEAR(c.t.scaling(), c.scale, 1e-12);
  }
  // The image of the x axis sits in the first two numbers of the linear part.
  const Zy_Tran r = rotate_transf(kPi / 6);
  // For 30 degrees these numbers are 0.866 and 0.5, so atan2 takes the y part from index 1 and the
  // x part from index 0.
  EXPECT_NEAR(std::atan2(r.affine()[1], r.affine()[0]), kPi / 6, 1e-12);
}

TEST(ZyRect, CornersNormaliseFromAnyOrder) {
  // The corners are sorted per axis: x runs 0 to 4, y 1 to 3 and z -1 to 2. Of the four corners
  // rb() carries the largest z and the other three the smallest.
  const Zy_Rect r(Zy_Pt(4, 1, 2), Zy_Pt(0, 3, -1));
  expect_pt(r.lt(), 0, 3, -1);
  expect_pt(r.rb(), 4, 1, 2);
  expect_pt(r.lb(), 0, 1, -1);
  expect_pt(r.rt(), 4, 3, -1);
  expect_pt(r.center(), 2, 2, 0.5);
  EXPECT_DOUBLE_EQ(r.width(), 4);
  EXPECT_DOUBLE_EQ(r.height(), 2);

  Zy_Rect b;
  const Zy_Pt pts[] = {{1, 1}, {-2, 5}, {3, -4}, {0, 0}};
  EXPECT_TRUE(b.init_by_pts(pts, 4));
  expect_pt(b.lt(), -2, 5, 0);
  expect_pt(b.rb(), 3, -4, 0);
  // An empty or null point set has no bounds, so the call refuses and keeps the previous box.
  EXPECT_FALSE(b.init_by_pts(pts, 0));
  EXPECT_FALSE(b.init_by_pts(nullptr, 3));
  expect_pt(b.lt(), -2, 5, 0);  // unchanged on refusal
}

TEST(ZyRect, TranslateBoundsRotatedAndMirroredBox) {
  // A quarter turn sends (x, y) to (-y, x), so x from 0 to 2 and y from 0 to 1 become x from -1 to
  // 0 and y from 0 to 2.
  Zy_Rect r(Zy_Pt(0, 1), Zy_Pt(2, 0));
  // A quarter turn: the box must still bound the turned corners, not just two of them.
  r.translate(rotate_transf(kPi / 2));
  expect_pt(r.lt(), -1, 2, 0);
  expect_pt(r.rb(), 0, 0, 0);
  Zy_Rect m(Zy_Pt(1, 2), Zy_Pt(3, 5));
  // Mirroring turns y from 2..5 into -5..-2, so the old bottom edge becomes the top and the
  // corners must be sorted again. The move then shifts x from 1..3 to 2..4.
  m.translate(reflect_transf(Zy_Vec(0, 1, 0)) * translate_transf(Zy_Vec(1, 0, 0)));
  expect_pt(m.lt(), 2, -2, 0);
  expect_pt(m.rb(), 4, -5, 0);

  // Pixel rectangle through a screen-to-drawing transform with y flipped and scale 1/2.
  Zy_Rect v;
  // Pixel (100, 50) maps to (50, -25): larger pixel rows lie lower in the drawing, so the pixel
  // top stays the top.
  v.build_by_RECT(RECT{0, 0, 100, 50}, scale_transf(0.5, -0.5, 1));
  expect_pt(v.lt(), 0, 0, 0);
  expect_pt(v.rb(), 50, -25, 0);
}

TEST(ZyRect, ContainmentTests) {
  const Zy_Rect r(Zy_Pt(0, 10), Zy_Pt(10, 0));
  struct PtCase { Zy_Pt p; double tol; bool in; };
  // Edges and corners belong to the box, and the tolerance widens it on each side: x = 10.5 is in
  // at 0.5, while y = -1 would need 1.
  const PtCase pts[] = {{{5, 5}, 0, true},    {{0, 0}, 0, true},      {{10, 10}, 0, true},
                        {{10.5, 5}, 0, false}, {{10.5, 5}, 0.5, true}, {{5, -1}, 0.5, false}};
  for (const auto& c : pts) EXPECT_EQ(r.pt_in_rect(c.p, c.tol), c.in) << c.p.x << "," << c.p.y;

  struct RectCase { Zy_Rect o; bool meets; bool inside; };
  // Touching at the single point (10, 10) already counts as meeting. The last box surrounds r, so
  // none of its corners lies within r, and a test that only looked at corners of the other box
  // would miss it.
  const RectCase rects[] = {
      {{{2, 8}, {8, 2}}, true, true},     {{{0, 10}, {10, 0}}, true, true},
      {{{5, 15}, {15, 5}}, true, false},  {{{10, 12}, {12, 10}}, true, false},
      {{{11, 5}, {12, 4}}, false, false}, {{{-5, 20}, {20, -5}}, true, false},
  };
  for (const auto& c : rects) {
    EXPECT_EQ(r.intersect_rect(c.o), c.meets) << c.o.lt().x << "," << c.o.lt().y;
    // Meeting is the same from either side, unlike rect_in_rect, which asks whether its argument
    // lies within the box it is called on.
    EXPECT_EQ(c.o.intersect_rect(r), c.meets);
    EXPECT_EQ(r.rect_in_rect(c.o), c.inside) << c.o.lt().x << "," << c.o.lt().y;
  }
}

TEST(ZyRect, PixelCentreDoesNotOverflow) {
  int x = 0, y = 0;
  api_gx_get_rect_center(x, y, RECT{10, 20, 31, 41});
  // 10 + 31 is 41, and the half pixel is dropped: 20, not 21.
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 30);
  // The two x edges add up to 4100000000, beyond the 2147483647 a 32-bit int can hold, and the y
  // edges pass the lower end in the same way, although both centres do fit.
  api_gx_get_rect_center(x, y, RECT{2000000000, -2000000000, 2100000000, -2100000000});
  EXPECT_EQ(x, 2050000000);
  EXPECT_EQ(y, -2050000000);
}

}  // namespace
