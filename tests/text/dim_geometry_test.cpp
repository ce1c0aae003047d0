/*
 * Checks the dimension geometry against hand-computed coordinates, without fonts or a drawing:
 * callbacks in the input supply number formatting and text width. Most tests fill an Input, run
 * layout() and inspect the returned Layout; the arrow, tick and extension line helpers are also
 * called directly. Several tests change one Input step by step, so fields set earlier still apply
 * to later layouts. The last test draws the same linear dimensions through an external Python
 * script and compares the two results, and it is skipped when that command fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/text/gx_dim_geometry.h"
#include "tests/support/temp_dir.h"
#include "tests/text/text_test_util.h"

using namespace gx_dim_geom;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Compares x and y only, so z is not checked here; `what` names the point in the failure message.
void expect_pt(const Zy_Pt& p, double x, double y, const char* what) {
  EXPECT_NEAR(p.x, x, 1e-9) << what;
  EXPECT_NEAR(p.y, y, 1e-9) << what;
}

// The callbacks make results predictable: numbers get four decimals, so 10 becomes "10.0000", and
// each text counts as 4 wide whatever its length. The shifts of 4 expected for diameter and radius
// texts come from that width. Points a test leaves unset keep the defaults of Input.
Input input(int kind) {
  Input in;
  in.kind = kind;
  in.format = [](double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.4f", v);
    return std::string(b);
  };
  in.text_width = [](const std::string&) { return 4.0; };
  return in;
}

// A NaN or infinity in a single coordinate is enough to fail. An empty list passes, so a layout
// that built nothing can still count as finite.
bool all_finite(const Layout& l) {
  auto ok = [](const Zy_Vec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  auto okp = [&](const Zy_Pt& p) { return ok(Zy_Vec(p.x, p.y, p.z)); };
  for (const Segment& s : l.ext_lines)
    if (!okp(s.a) || !okp(s.b)) return false;
  for (const Segment& s : l.extra)
    if (!okp(s.a) || !okp(s.b)) return false;
  for (const Zy_Pt& p : l.arc)
    if (!okp(p)) return false;
  for (const Arrow& a : l.arrows)
    if (!okp(a.tip) || !ok(a.dir)) return false;
  return std::isfinite(l.measurement) && okp(l.text_pos) && ok(l.text_dir) && okp(l.dim_line.a) &&
         okp(l.dim_line.b) && okp(l.text_leader.b);
}

}  // namespace

// The direction runs from the tip back into the head, not the way the arrow points. Size 3 along x
// puts the base at x = 3, and width 1 puts its corners 0.5 to either side, right one first. In the
// second call the base centre is (1, 1 + 6) and half the width of 2 goes to the right, giving (2,
// 7).
TEST(DimGeometry, ArrowHeadShape) {
  Zy_Pt c[3];
  ASSERT_TRUE(arrow_corners(Zy_Pt(0, 0), Zy_Vec(1, 0, 0), 3.0, 1.0, c));
  expect_pt(c[0], 0, 0, "tip");
  expect_pt(c[1], 3, -0.5, "right");
  expect_pt(c[2], 3, 0.5, "left");
  // Direction need not be unit; a zero one makes no arrow.
  ASSERT_TRUE(arrow_corners(Zy_Pt(1, 1), Zy_Vec(0, 5, 0), 6.0, 2.0, c));
  expect_pt(c[1], 2, 7, "up right");
  EXPECT_FALSE(arrow_corners(Zy_Pt(1, 1), Zy_Vec(0, 0, 0), 3.0, 1.0, c));
}

// The tick blocks' stroke: from (-1/2, -1/2) to (1/2, 1/2) along the dimension line and its
// left normal, the same for either direction the arrow points.
TEST(DimGeometry, TickStrokes) {
  struct Case {
    Zy_Vec dir;
    double size, width;
    int n;
    std::array<std::array<double, 2>, 4> want;
  };
  // The stroke runs at 45 degrees, so half the width, 0.075, splits into 0.075 / sqrt(2) = 0.053
  // on x and on y, which equals 0.15 / sqrt(8).
  const double w = 0.15 / std::sqrt(8.0);  // half the width, on each axis
  // A width of 0 gives the two ends of a line, a positive width the four corners of a band, and a
  // zero direction no points. Direction (-3, 0, 0) yields the same ends as (1, 0, 0) in swapped
  // order, which also shows that its length does not matter. For (0, 1, 0) the left normal is -x,
  // so the first end at size 2 is (1, -1).
  const Case cases[] = {
      {Zy_Vec(1, 0, 0), 2.0, 0.0, 2, {{{-1, -1}, {1, 1}}}},
      {Zy_Vec(-3, 0, 0), 2.0, 0.0, 2, {{{1, 1}, {-1, -1}}}},
      {Zy_Vec(0, 1, 0), 2.0, 0.0, 2, {{{1, -1}, {-1, 1}}}},
      {Zy_Vec(1, 0, 0), 1.0, 0.15, 4,
       {{{-0.5 + w, -0.5 - w}, {0.5 + w, 0.5 - w}, {0.5 - w, 0.5 + w}, {-0.5 - w, -0.5 + w}}}},
      {Zy_Vec(0, 0, 0), 1.0, 0.15, 0, {}},
  };
  for (const Case& c : cases) {
    Zy_Pt out[4];
    const Zy_Pt tip(10, 20);
    // Has to stop the test on a mismatch, since the loop below reads c.n entries of `out`, which
    // is not initialised here.
    ASSERT_EQ(tick_points(tip, c.dir, c.size, c.width, out), c.n);
    for (int i = 0; i < c.n; ++i)
      expect_pt(out[i], tip.x + c.want[i][0], tip.y + c.want[i][1], "corner");
  }
  // Only the shapes drawn: any other value of a style is the filled arrow.
  EXPECT_EQ(arrow_shape(2.0), arrow_arch_tick);
  EXPECT_EQ(arrow_shape(1.0), arrow_oblique);
  EXPECT_EQ(arrow_shape(7.5), arrow_closed_filled);
}

TEST(DimGeometry, ExtensionLineOffsets) {
  Zy_Pt mark, from, to;
  ASSERT_TRUE(extension_line(Zy_Pt(0, 0), Zy_Pt(0, 5), 0.5, 2.0, mark, from, to));
  expect_pt(mark, 0, 0, "mark");
  expect_pt(from, 0, 0.5, "from");
  expect_pt(to, 0, 7, "to");
  EXPECT_FALSE(extension_line(Zy_Pt(1, 1), Zy_Pt(1, 1), 0.5, 2.0, mark, from, to));
}

TEST(DimGeometry, RotatedKind) {
  Input in = input(kind_rotated);
  in.A = Zy_Pt(0, 0);
  in.B = Zy_Pt(10, 0);
  in.P = Zy_Pt(10, 5);
  struct Case {
    double asz;
    bool outside;
  } cases[] = {{3, false}, {4, false}, {5, true}};
  // The measured length is 10. At size 4 the heads take 8 and stay inside, although the text's 4
  // would bring the sum to 12; at size 5 the heads alone fill the 10 and move outside.
  for (const Case& c : cases) {
    in.asz = c.asz;
    Layout l = layout(in);
    ASSERT_TRUE(l.has_dim_line);
    expect_pt(l.dim_line.a, 0, 5, "d1");
    expect_pt(l.dim_line.b, 10, 5, "d2");
    EXPECT_DOUBLE_EQ(l.measurement, 10.0);
    EXPECT_EQ(l.text, "10.0000");
    EXPECT_TRUE(l.store_text);
    ASSERT_EQ(l.arrows.size(), 2u);
    expect_pt(l.arrows[0].tip, 10, 5, "first arrow");
    // The first arrow sits at P's end of the line. Inside, its head extends back towards the other
    // end (-x); outside, it extends away from it (+x).
    EXPECT_NEAR(l.arrows[0].dir.x, c.outside ? 1.0 : -1.0, 1e-12) << c.asz;
    ASSERT_EQ(l.extra.size(), c.outside ? 1u : 0u) << c.asz;
    if (c.outside) {
      EXPECT_NEAR((l.extra[0].b - l.extra[0].a).len(), 10.0, 1e-12);
    }
  }

  // P on neither perpendicular: the extension lines run along the angle.
  in.B = Zy_Pt(10, 3);
  // P shares neither x = 10 nor y = 3 with B, so the dimension line is the vertical through P at x
  // = 3. A and B project onto it at y = 0 and y = 3, hence the measurement of 3 instead of 10.
  in.P = Zy_Pt(3, 5);
  Layout l = layout(in);
  expect_pt(l.dim_line.a, 3, 0, "d1");
  expect_pt(l.dim_line.b, 3, 3, "d2");
  EXPECT_DOUBLE_EQ(l.measurement, 3.0);

  // A vertical dimension (angle 90 degrees).
  in.dim_angle = kPi / 2;
  in.A = Zy_Pt(0, 0);
  in.B = Zy_Pt(0, 10);
  in.P = Zy_Pt(5, 10);
  l = layout(in);
  expect_pt(l.dim_line.a, 5, 0, "vertical d1");
  expect_pt(l.dim_line.b, 5, 10, "vertical d2");
  ASSERT_EQ(l.ext_lines.size(), 2u);
  expect_pt(l.ext_lines[1].b, 5, 10, "second extension foot");
}

TEST(DimGeometry, AlignedKind) {
  Input in = input(kind_aligned);
  in.A = Zy_Pt(0, 0);
  in.B = Zy_Pt(3, 4);
  // P - B is (-4, 1), and the same shift takes A to (-4, 1). The dimension line is therefore
  // parallel to A-B and keeps its length of 5.
  in.P = Zy_Pt(-1, 5);  // B moved 4 along the normal
  Layout l = layout(in);
  EXPECT_DOUBLE_EQ(l.measurement, 5.0);
  expect_pt(l.dim_line.a, -4, 1, "d1");
  expect_pt(l.dim_line.b, -1, 5, "P");
  EXPECT_TRUE(l.has_text_leader);
  // A stored measurement replaces the computed 5. The factor lfac then scales the number in the
  // text, 12 * 2 = 24, and a factor of 0 leaves it at 12.
  in.stored_measurement = 12.0;
  l = layout(in);
  EXPECT_DOUBLE_EQ(l.measurement, 12.0);
  EXPECT_EQ(l.text, "12.0000");
  in.lfac = 2.0;
  EXPECT_EQ(layout(in).text, "24.0000");
  in.lfac = 0.0;
  EXPECT_EQ(layout(in).text, "12.0000");
}

// The lines A-B and D-P cross at the origin, and K sets the radius: its distance from there is
// sqrt(15 * 15 + 15 * 15) = sqrt(450), about 21.2. T is put far away to show that the text goes to
// the middle of the arc regardless.
TEST(DimGeometry, AngularByTwoLines) {
  Input in = input(kind_angular_2_lines);
  in.A = Zy_Pt(10, 0);
  in.B = Zy_Pt(0, 0);
  in.D = Zy_Pt(0, 10);
  in.P = Zy_Pt(0, 0);
  in.K = Zy_Pt(15, 15);
  in.T = Zy_Pt(99, 99);
  Layout l = layout(in);
  EXPECT_NEAR(l.measurement, 90.0, 1e-9);
  EXPECT_EQ(l.arc.size(), 30u);
  const double r = std::sqrt(450.0);
  expect_pt(l.arc.front(), r, 0, "arc start");
  expect_pt(l.arc.back(), 0, r, "arc end");
  expect_pt(l.text_pos, 15, 15, "text at the arc middle");
  ASSERT_EQ(l.arrows.size(), 2u);
  EXPECT_NEAR(l.arrows[0].dir.y, 1.0, 1e-12);
  // Both arc ends lie beyond the line segments: one extension line each.
  ASSERT_EQ(l.ext_lines.size(), 2u);
  expect_pt(l.ext_lines[0].a, 10, 0, "from the end of line 1");

  // The arc point in the direction of a line: a full circle of 18 points, measurement 0.
  in.K = Zy_Pt(5, 0);
  l = layout(in);
  EXPECT_EQ(l.measurement, 0.0);
  EXPECT_EQ(l.arc.size(), 18u);

  // Parallel lines, or a line of one point, build nothing.
  in.D = Zy_Pt(0, 5);
  in.P = Zy_Pt(10, 5);
  l = layout(in);
  EXPECT_TRUE(l.arc.empty() && l.arrows.empty());
  in.A = in.B;
  EXPECT_TRUE(layout(in).arrows.empty());
}

// D is the vertex, A and B give the two sides, and P sets both the radius and the side of the arc.
// P at (-5, -5) lies outside the 90 degree sector, so the arc takes the remaining 360 - 90 = 270
// degrees.
TEST(DimGeometry, AngularByThreePoints) {
  Input in = input(kind_angular_3_points);
  in.D = Zy_Pt(0, 0);
  in.A = Zy_Pt(10, 0);
  in.B = Zy_Pt(0, 10);
  in.P = Zy_Pt(5, 5);
  Layout l = layout(in);
  EXPECT_NEAR(l.measurement, 90.0, 1e-9);
  EXPECT_EQ(l.arc.size(), 30u);
  // The arc point on the other side measures the reflex angle.
  in.P = Zy_Pt(-5, -5);
  l = layout(in);
  EXPECT_NEAR(l.measurement, 270.0, 1e-9);
  expect_pt(l.text_pos, -5, -5, "text at the reflex arc middle");
  // Two degrees still give an arc of two points.
  const double a = 2.0 * kPi / 180.0;
  in.B = Zy_Pt(10 * std::cos(a), 10 * std::sin(a));
  in.P = Zy_Pt(5 * std::cos(a / 2), 5 * std::sin(a / 2));
  l = layout(in);
  EXPECT_NEAR(l.measurement, 2.0, 1e-9);
  EXPECT_EQ(l.arc.size(), 2u);
  EXPECT_TRUE(all_finite(l));
}

TEST(DimGeometry, DiameterAndRadius) {
  Input in = input(kind_diameter);
  in.P = Zy_Pt(-5, 0);
  in.D = Zy_Pt(5, 0);
  // T is 15 from P, more than the diameter of 10, so the text counts as outside; its position
  // moves back by the width, 10 - 4 = 6. At x = 2 the distance is 7, so the text is inside, and
  // the symbol before the number changes too.
  in.T = Zy_Pt(10, 0);
  Layout l = layout(in);
  EXPECT_EQ(l.text, "%%C10.0000");
  expect_pt(l.text_pos, 6, 0, "outside text moved back by its width");
  ASSERT_EQ(l.arrows.size(), 2u);
  ASSERT_EQ(l.extra.size(), 1u);
  expect_pt(l.extra[0].b, -11, 0, "extra line");
  in.T = Zy_Pt(2, 0);
  l = layout(in);
  EXPECT_EQ(l.text, "\\U+2205" "10.0000");
  expect_pt(l.text_pos, 2, 0, "inside text to the right stays");
  expect_pt(l.dim_line.a, 2, 0, "from the text foot");
  in.T = Zy_Pt(5, 0);  // exactly the diameter away from P: nothing for the kind
  EXPECT_TRUE(layout(in).arrows.empty());

  in.kind = kind_radius;
  in.P = Zy_Pt(0, 0);
  in.D = Zy_Pt(5, 0);
  in.T = Zy_Pt(8, 0);
  l = layout(in);
  EXPECT_EQ(l.text, "R5.0000");
  EXPECT_DOUBLE_EQ(l.measurement, 5.0);
  expect_pt(l.text_pos, 4, 0, "outside");
  expect_pt(l.dim_line.b, 8, 0, "to the text foot");
  // The text now lies on the other side of the centre from D, and its width is added outwards: -2
  // - 4 = -6.
  in.T = Zy_Pt(-2, 0);
  l = layout(in);
  expect_pt(l.text_pos, -6, 0, "inside, to the left, moved further out");
}

// Coinciding points leave no length or direction to divide by, so each kind must come back without
// arrows. A NaN in A rejects the whole layout, even for the diameter and radius kinds, whose tests
// above never set A.
TEST(DimGeometry, DegenerateInputGivesNoNaN) {
  const Zy_Pt o(1, 1);
  for (int kind = 0; kind < 8; ++kind) {
    Input in = input(kind);
    in.P = in.T = in.A = in.B = in.D = in.K = o;
    Layout l = layout(in);
    EXPECT_TRUE(all_finite(l)) << kind;
    EXPECT_TRUE(l.arrows.empty()) << kind;
    // Centre and text at one point, and a point that is no number.
    in.D = Zy_Pt(4, 1);
    EXPECT_TRUE(all_finite(layout(in))) << kind;
    in.A = Zy_Pt(NAN, 0);
    EXPECT_FALSE(layout(in).built) << kind;
  }
  Input in = input(kind_rotated);
  in.B = Zy_Pt(10, 0);
  in.P = Zy_Pt(10, 5);
  // The points are valid and only the head size is infinite; it must not spread into any
  // coordinate.
  in.asz = INFINITY;
  EXPECT_TRUE(all_finite(layout(in)));
}

// ---- python3-ezdxf's renderer as a peer, for the linear kinds where the conventions agree
// (our definition point is the dimension line's end on the second point's side).

namespace {

// Holds what the script printed for one case. Entries of `ext` and `dim` are x, y of one end and
// then of the other; a tip is x, y and an angle in degrees.
struct Peer_Case {
  std::vector<double> pts;  // P, A, B as ezdxf stored them
  double measurement = 0;
  std::vector<std::array<double, 4>> ext, dim;
  std::vector<std::array<double, 3>> tips;
};

// Passes the cases through a temporary file as the script's standard input and parses its tagged
// output lines. CASE opens a record and the following lines fill it; anything before the first
// CASE is ignored. `ok` reports whether the command ran.
std::vector<Peer_Case> ezdxf_dims(const std::string& cases, bool& ok) {
  std::vector<Peer_Case> out;
  Temp_Dir dir;
  const std::string input = dir.write("cases.txt", cases);
  const std::string cmd = std::string("/usr/bin/python3 ") + ZY_EZDXF_DIMS_SCRIPT + " < " + input + " 2>/dev/null";
  std::string text;
  ok = command_output(cmd, text);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string tag;
    l >> tag;
    double a = 0, b = 0, c = 0, d = 0;
    if (tag == "CASE") {
      out.emplace_back();
    } else if (out.empty()) {
      continue;
    } else if (tag == "P" || tag == "A" || tag == "B") {
      l >> a >> b;
      // Values are appended in order of arrival, so the script has to print P, A and B in that
      // order: the test reads A at indexes 2 and 3, and B at 4 and 5.
      out.back().pts.insert(out.back().pts.end(), {a, b});
    } else if (tag == "M") {
      l >> out.back().measurement;
    } else if (tag == "T") {
      l >> a >> b >> c;
      out.back().tips.push_back({a, b, c});
    } else if (tag == "E" || tag == "D") {
      l >> a >> b >> c >> d;
      (tag == "E" ? out.back().ext : out.back().dim).push_back({a, b, c, d});
    }
  }
  return out;
}

// Accepts the ends in either order, because the two sides need not draw a segment in the same
// direction.
bool same_segment(const Zy_Pt& a, const Zy_Pt& b, const std::array<double, 4>& s) {
  auto near = [](const Zy_Pt& p, double x, double y) { return std::hypot(p.x - x, p.y - y) < 1e-6; };
  return (near(a, s[0], s[1]) && near(b, s[2], s[3])) || (near(a, s[2], s[3]) && near(b, s[0], s[1]));
}

}  // namespace

TEST(DimGeometry, LinearKindsAgreeWithEzdxf) {
  const struct {
    const char* line;
    int kind;
    double degrees;
  } cases[] = {
      {"linear 0 0 10 3 10 5 0", kind_rotated, 0},
      {"linear 0 0 3 10 5 10 90", kind_rotated, 90},
      {"linear 0 0 10 0 6 6.92820323 30", kind_rotated, 30},
      {"aligned 0 0 10 10 5", kind_aligned, 0},
      {"aligned 2 1 -16 4 -3", kind_aligned, 0},
  };
  std::string all;
  for (const auto& c : cases) all += std::string(c.line) + "\n";
  bool ok = false;
  const std::vector<Peer_Case> theirs = ezdxf_dims(all, ok);
  if (!ok) GTEST_SKIP() << "python3-ezdxf is not available";
  ASSERT_EQ(theirs.size(), std::size(cases));
  for (size_t k = 0; k < theirs.size(); ++k) {
    const Peer_Case& t = theirs[k];
    SCOPED_TRACE(cases[k].line);
    ASSERT_EQ(t.pts.size(), 6u);
    ASSERT_EQ(t.tips.size(), 2u);
    ASSERT_EQ(t.ext.size(), 2u);
    Input in = input(cases[k].kind);
    in.A = Zy_Pt(t.pts[2], t.pts[3], 0);
    in.B = Zy_Pt(t.pts[4], t.pts[5], 0);
    // Our definition point: the dimension line's end (an arrow tip) nearer the second point.
    const Zy_Pt t0(t.tips[0][0], t.tips[0][1], 0), t1(t.tips[1][0], t.tips[1][1], 0);
    // With B at (10, 3) and tips at (0, 5) and (10, 5), the distances are about 10.2 and 2, so P
    // becomes (10, 5).
    in.P = (t0 - in.B).len() < (t1 - in.B).len() ? t0 : t1;
    in.T = in.P;
    in.dim_angle = cases[k].degrees * kPi / 180.0;
    in.asz = 3.0;
    const Layout l = layout(in);
    EXPECT_NEAR(l.measurement, t.measurement, 1e-6);
    ASSERT_EQ(l.ext_lines.size(), 2u);
    for (const Segment& e : l.ext_lines) {
      Zy_Pt mark, from, to;
      // The offset 0.0625 and the overshoot 2.0 must equal those the script draws with, since both
      // ends are compared to within 1e-6.
      ASSERT_TRUE(extension_line(e.a, e.b, 0.0625, 2.0, mark, from, to));
      EXPECT_TRUE(same_segment(from, to, t.ext[0]) || same_segment(from, to, t.ext[1]))
          << from.x << "," << from.y << " - " << to.x << "," << to.y;
    }
    // The same tips, the heads lying along the line into it (ezdxf gives the way they point).
    ASSERT_EQ(l.arrows.size(), 2u);
    for (const Arrow& a : l.arrows) {
      bool found = false;
      for (const auto& tip : t.tips) {
        if (std::hypot(a.tip.x - tip[0], a.tip.y - tip[1]) > 1e-6) continue;
        // Half a turn converts between the conventions: a tip pointing along 0 degrees has its
        // head extending towards (-1, 0).
        const double back = (tip[2] + 180.0) * kPi / 180.0;
        EXPECT_NEAR(a.dir.x, std::cos(back), 1e-6);
        EXPECT_NEAR(a.dir.y, std::sin(back), 1e-6);
        found = true;
      }
      EXPECT_TRUE(found) << a.tip.x << "," << a.tip.y;
    }
    // ezdxf leaves the dimension line out under the arrow heads: its pieces lie on ours.
    ASSERT_TRUE(l.has_dim_line);
    const Zy_Pt &d0 = l.dim_line.a, &d1 = l.dim_line.b;
    const double len = (d1 - d0).len();
    for (const auto& piece : t.dim)
      for (int end = 0; end < 2; ++end) {
        const Zy_Pt q(piece[size_t(2 * end)], piece[size_t(2 * end + 1)], 0);
        // A point lies on the segment exactly when its distances to the two ends add up to the
        // length, as 4 + 6 = 10 does on a line of 10.
        EXPECT_NEAR((q - d0).len() + (q - d1).len(), len, 1e-6);
      }
  }
}
