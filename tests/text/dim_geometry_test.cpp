#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "kernel/text/gx_dim_geometry.h"

using namespace gx_dim_geom;

namespace {

constexpr double kPi = 3.14159265358979323846;

void expect_pt(const Zy_Pt& p, double x, double y, const char* what) {
  EXPECT_NEAR(p.x, x, 1e-9) << what;
  EXPECT_NEAR(p.y, y, 1e-9) << what;
}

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
    EXPECT_NEAR(l.arrows[0].dir.x, c.outside ? 1.0 : -1.0, 1e-12) << c.asz;
    ASSERT_EQ(l.extra.size(), c.outside ? 1u : 0u) << c.asz;
    if (c.outside) {
      EXPECT_NEAR((l.extra[0].b - l.extra[0].a).len(), 10.0, 1e-12);
    }
  }

  // P on neither perpendicular: the extension lines run along the angle.
  in.B = Zy_Pt(10, 3);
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
  in.P = Zy_Pt(-1, 5);  // B moved 4 along the normal
  Layout l = layout(in);
  EXPECT_DOUBLE_EQ(l.measurement, 5.0);
  expect_pt(l.dim_line.a, -4, 1, "d1");
  expect_pt(l.dim_line.b, -1, 5, "P");
  EXPECT_TRUE(l.has_text_leader);
  in.stored_measurement = 12.0;
  l = layout(in);
  EXPECT_DOUBLE_EQ(l.measurement, 12.0);
  EXPECT_EQ(l.text, "12.0000");
  in.lfac = 2.0;
  EXPECT_EQ(layout(in).text, "24.0000");
  in.lfac = 0.0;
  EXPECT_EQ(layout(in).text, "12.0000");
}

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
  in.T = Zy_Pt(-2, 0);
  l = layout(in);
  expect_pt(l.text_pos, -6, 0, "inside, to the left, moved further out");
}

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
  in.asz = INFINITY;
  EXPECT_TRUE(all_finite(layout(in)));
}
