/*
 * Tests line types from definition text to drawn dashes. init_data turns a definition into a ring
 * of nodes, where positive values are dashes, negative ones gaps and zero a dot or shape;
 * compute_symmetry_node marks the nodes the pattern can be centred on; render_line_type then cuts
 * a polyline into pieces stored as point sets. get_point_of_pts, the walk along a polyline, is
 * tested by itself. Expected positions are worked out by hand from pattern and path lengths.
 */
#include "kernel/core/db/gx_line_type.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/core/gx_kernel_context.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_pt_set.h"

namespace {

// The member order matters, as the cases below fill it by position: the first five numbers are
// doubles and the last two are the shape flag and code.
struct Node_Expect {
  double value, scale, rotation, xoff, yoff;
  int16_t flag, code;
};

// The nodes form a ring, so the loop is bounded by count(); waiting for a null next() would not
// end.
std::vector<double> values(GX_Line_Type& t) {
  std::vector<double> v;
  GX_Linetype_Node* n = t.linetype_loop().head();
  for (int i = 0; i < t.linetype_loop().count(); ++i, n = n->next()) v.push_back(n->val());
  return v;
}

// Pieces as (start, end) distances along a straight polyline from the origin along x.
std::vector<std::pair<double, double>> pieces_along_x(const Zy_Pt_Sets& s) {
  std::vector<std::pair<double, double>> out;
  for (int i = 0; i < s.set_count(); ++i) {
    const Zy_Pt* p = s.set_points(i);
    // The first and last points give the extent, so a single-point piece comes out with equal
    // start and end.
    out.emplace_back(p[0].x, p[s.count(i) - 1].x);
  }
  return out;
}

TEST(LineTypeParse, DefinitionsGiveTheirNodes) {
  // The pattern length is the sum of the absolute values, and shapes and dots add nothing: .5,
  // -.2, a shape and -.25 give 0.95.
  struct Case {
    const char* def;
    double length;
    std::vector<Node_Expect> nodes;
  } cases[] = {
      {"A,.5,-.25", 0.75, {{0.5, 1, 0, 0, 0, 0, 0}, {-0.25, 1, 0, 0, 0, 0, 0}}},
      {"A,.5,-.2,[GAS,STANDARD,S=.1,R=0.0,X=-0.1,Y=-.05],-.25",
       0.95,
       {{0.5, 1, 0, 0, 0, 0, 0},
        {-0.2, 1, 0, 0, 0, 0, 0},
        {0, 0.1, 0, -0.1, -0.05, 1, 2},
        {-0.25, 1, 0, 0, 0, 0, 0}}},
      // Without parameters: scale 1 and offsets 1; what follows parses as usual.
      {"A,.25,[BOX,shapes.shx],-.1,1",
       1.35,
       {{0.25, 1, 0, 0, 0, 0, 0},
        {0, 1, 0, 1, 1, 1, 2},
        {-0.1, 1, 0, 0, 0, 0, 0},
        {1, 1, 0, 0, 0, 0, 0}}},
      // Lower-case parameter letters, unknown ones passed over, the element closed by the
      // parameter that ends in ']'.
      {"A,1,[ZIG,ltypeshp.shx,r=180,u=0,x=.2,s=.2],-.5",
       1.5,
       {{1, 1, 0, 0, 0, 0, 0}, {0, 0.2, 180, 0.2, 1, 1, 2}, {-0.5, 1, 0, 0, 0, 0, 0}}},
      // A dot, and junk that is no number: a dot too; empty and non-finite tokens add nothing.
      {"A,0,-.25,,junk,nan", 0.25, {{0, 1, 0, 0, 0, 0, 0}, {-0.25, 1, 0, 0, 0, 0, 0},
                                    {0, 1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.def);
    GX_Line_Type t;
    EXPECT_TRUE(t.init_data(c.def));
    EXPECT_STREQ(t.data(), c.def);
    EXPECT_NEAR(t.pattern_length(), c.length, 1e-12);
    ASSERT_EQ(t.linetype_loop().count(), int(c.nodes.size()));
    GX_Linetype_Node* n = t.linetype_loop().head();
    for (const Node_Expect& e : c.nodes) {
      EXPECT_DOUBLE_EQ(n->val(), e.value);
      EXPECT_DOUBLE_EQ(n->scale(), e.scale);
      EXPECT_DOUBLE_EQ(n->rotang(), e.rotation);
      EXPECT_DOUBLE_EQ(n->xoffset(), e.xoff);
      EXPECT_DOUBLE_EQ(n->yoffset(), e.yoff);
      EXPECT_EQ(n->shape_flag(), e.flag);
      EXPECT_EQ(n->complexshapecode(), e.code);
      n = n->next();
    }
    // n has moved on once per node, so in a closed ring it is back at the head.
    if (c.nodes.size() >= 2) {
      EXPECT_EQ(n, t.linetype_loop().head()) << "the ring is closed";
    }
  }
}

TEST(LineTypeParse, LongDefinitionsAndNamesAreBounded) {
  std::string def = "A";
  // This makes 1 + 200 * 8 = 1601 characters, of which data() keeps the first 255.
  for (int i = 0; i < 200; ++i) def += ",.5,-.25";
  GX_Line_Type t;
  t.init_data(def.c_str());
  EXPECT_EQ(std::strlen(t.data()), 255u);
  t.name(std::string(400, 'N').c_str());
  EXPECT_EQ(std::strlen(t.name()), 255u);
  // The text is split at the comma, and the line ending does not become part of the description.
  t.init_dec("DASHED,Dashed __ __\r\n");
  EXPECT_STREQ(t.name(), "DASHED");
  EXPECT_STREQ(t.desc(), "Dashed __ __");
  t.init_dec("ONLY");
  EXPECT_STREQ(t.name(), "ONLY");
  EXPECT_STREQ(t.desc(), "Dashed __ __") << "a missing description is kept";
}

TEST(LineTypeSymmetry, MarksNodesThePatternMirrorsAbout) {
  struct Case {
    const char* def;
    std::vector<bool> symmetric;
  } cases[] = {
      {"A,.5,-.25", {true, true}},
      {"A,.5,-.25,0,-.25", {true, false, true, false}},
      {"A,1.25,-.25,.25,-.25", {true, false, true, false}},
      {"A,.5,-.25,.5,-.25,0,-.25", {false, true, false, false, true, false}},
  };
  for (const Case& c : cases) {
    GX_Line_Type t;
    t.init_data(c.def);
    int count = t.compute_symmetry_node();
    std::vector<bool> got;
    GX_Linetype_Node* n = t.linetype_loop().head();
    for (int i = 0; i < t.linetype_loop().count(); ++i, n = n->next()) got.push_back(n->is_symmetry());
    EXPECT_EQ(got, c.symmetric) << c.def;
    EXPECT_EQ(count, int(std::count(got.begin(), got.end(), true)));
    EXPECT_EQ(t.symmetry_node_count(), count);
  }
}

TEST(LineTypeDash, PatternIsCentredOnTheMidpoint) {
  GX_Line_Type t;
  t.init_data("A,.5,-.25");
  Zy_Pt line[] = {Zy_Pt(0, 0, 0), Zy_Pt(10, 0, 0)};
  Zy_Pt_Sets out;
  ASSERT_TRUE(t.render_line_type(line, 2, 1.0, out, false, true));
  auto p = pieces_along_x(out);
  // The gap around the midpoint 5 runs from 4.875 to 5.125 and dashes repeat every 0.75 from
  // there. That leaves 12 whole dashes, the last from 8.875 to 9.375, and a cut one of 0.375 at
  // each end: 14 pieces.
  ASSERT_EQ(p.size(), 14u);
  EXPECT_NEAR(p.front().first, 0.0, 1e-12);
  EXPECT_NEAR(p.front().second, 0.375, 1e-12);
  for (size_t i = 1; i + 1 < p.size(); ++i) {
    EXPECT_NEAR(p[i].first, 0.625 + 0.75 * double(i - 1), 1e-9);
    EXPECT_NEAR(p[i].second - p[i].first, 0.5, 1e-9);
  }
  EXPECT_NEAR(p.back().first, 9.625, 1e-9);
  EXPECT_NEAR(p.back().second, 10.0, 1e-9);
  // The gap around the midpoint.
  EXPECT_NEAR(p[6].second, 4.875, 1e-9);
  EXPECT_NEAR(p[7].first, 5.125, 1e-9);
}

TEST(LineTypeDash, PiecesFollowThePolylineAroundCorners) {
  GX_Line_Type t;
  t.init_data("A,1,-1");
  // Symmetry is computed by hand here and the last argument below is false; the other rendering
  // tests pass true and leave this call out.
  t.compute_symmetry_node();
  Zy_Pt path[] = {Zy_Pt(0, 0, 0), Zy_Pt(2.6, 0, 0), Zy_Pt(2.6, 4, 0)};
  Zy_Pt_Sets out;
  ASSERT_TRUE(t.render_line_type(path, 3, 1.0, out, false, false));
  // The path is 6.6 long with its midpoint at 3.3. With a gap centred there, from 2.8 to 3.8, the
  // dash from 1.8 to 2.8 crosses the corner at 2.6, and about 3.6 units are drawn in all.
  double drawn = 0.0;
  bool corner_seen = false;
  for (int i = 0; i < out.set_count(); ++i) {
    const Zy_Pt* p = out.set_points(i);
    for (int j = 0; j + 1 < out.count(i); ++j) drawn += (p[j + 1] - p[j]).len();
    // The corner counts only as an inner point, so a piece that merely starts or ends there does
    // not pass for a dash bent around it.
    for (int j = 0; j < out.count(i); ++j)
      if (p[j] == Zy_Pt(2.6, 0, 0) && j > 0 && j + 1 < out.count(i)) corner_seen = true;
  }
  EXPECT_TRUE(corner_seen) << "a dash over the corner keeps the vertex";
  EXPECT_GT(drawn, 3.0);
  EXPECT_LT(drawn, 5.0);
}

TEST(LineTypeDash, FallsBackToThePolylineWhenItCannotDash) {
  GX_Basic_Context ctx;  // long[43] = 250 repetitions at most
  gx_context::Scope scope(&ctx);
  GX_Line_Type t;
  t.init_data("A,.5,-.5");
  EXPECT_EQ(t.max_persize(), 250.0);
  Zy_Pt shorter[] = {Zy_Pt(0, 0, 0), Zy_Pt(0.9, 0, 0)};
  // One repetition is 1 unit long, so at scale 1 this line needs 300 of them.
  Zy_Pt reps300[] = {Zy_Pt(0, 0, 0), Zy_Pt(300, 0, 0)};
  struct Case {
    const Zy_Pt* pts;
    double scale;
    bool limit;
  } cases[] = {
      {shorter, 1.0, false},   // shorter than one repetition
      {reps300, 1.0, true},    // 300 repetitions over the limit of 250
      {reps300, 1e-9, false},  // limit off, but billions of pieces: capped
      {reps300, 0.0, false},
      {reps300, -1.0, false},
  };
  // False does not mean empty output: the whole polyline comes back as one piece, so a caller can
  // still draw it as a continuous line.
  for (const Case& c : cases) {
    Zy_Pt_Sets out;
    EXPECT_FALSE(t.render_line_type(c.pts, 2, c.scale, out, c.limit, true)) << c.scale;
    ASSERT_EQ(out.set_count(), 1);
    EXPECT_EQ(out.count(0), 2);
    EXPECT_EQ(out.set_points(0)[1], c.pts[1]);
  }
  Zy_Pt_Sets out;
  // The same 300 repetitions succeed once the limit is off, so the limit alone caused the refusal
  // above.
  EXPECT_TRUE(t.render_line_type(reps300, 2, 1.0, out, false, true));
}

TEST(LineTypeDash, DotsAreSinglePointPiecesAndOneNodePatternsRepeat) {
  GX_Line_Type dot;
  dot.init_data("A,0,-.25");
  Zy_Pt line[] = {Zy_Pt(0, 0, 0), Zy_Pt(2, 0, 0)};
  Zy_Pt_Sets out;
  ASSERT_TRUE(dot.render_line_type(line, 2, 1.0, out, false, true));
  // One repetition is 0.25 long, so the 2-unit line has room for 8 of them, each with one dot.
  EXPECT_GE(out.set_count(), 8);
  for (int i = 0; i < out.set_count(); ++i) EXPECT_EQ(out.count(i), 1);

  // A pattern of one dash is a continuous line, not a single piece.
  GX_Line_Type solid;
  solid.init_data("A,.5");
  // out still holds the dots, which lie apart from each other; the check that each piece starts
  // where the last one ended can pass only if the call replaces the old content.
  ASSERT_TRUE(solid.render_line_type(line, 2, 1.0, out, false, true));
  auto p = pieces_along_x(out);
  EXPECT_NEAR(p.back().second, 2.0, 1e-9);
  for (size_t i = 1; i < p.size(); ++i) EXPECT_NEAR(p[i].first, p[i - 1].second, 1e-9);
}

TEST(LineTypeDash, FarFromTheOriginDashesStayInPlace) {
  // Survey coordinates: millions of units from the origin.
  GX_Line_Type t;
  t.init_data("A,.5,-.25");
  Zy_Pt far[] = {Zy_Pt(4500000.0, 3200000.0, 0), Zy_Pt(4500003.0, 3200004.0, 0),
                 Zy_Pt(4500006.0, 3200000.0, 0)};
  Zy_Pt_Sets out;
  // Both segments are 3-4-5 triangles, so the path is exactly 10 long despite the large
  // coordinates.
  ASSERT_TRUE(t.render_line_type(far, 3, 1.0, out, false, true));
  double drawn = 0.0;
  for (int i = 0; i < out.set_count(); ++i) {
    const Zy_Pt* p = out.set_points(i);
    for (int j = 0; j + 1 < out.count(i); ++j) drawn += (p[j + 1] - p[j]).len();
  }
  // The tolerance allows for dashes cut at the two ends, which shift the total away from the exact
  // 6.67.
  EXPECT_NEAR(drawn, 10.0 * 2.0 / 3.0, 0.5) << "two thirds of a 10-unit path are dashes";
  EXPECT_EQ(out.set_points(out.set_count() - 1)[out.count(out.set_count() - 1) - 1], far[2]);

  Zy_Pt_List walked;
  Zy_Pt start(4500001.5, 3200002.0, 0);  // on the first segment
  // The start lies 2.5 along the first segment, so a walk of 3 uses 2.5 up to the vertex and 0.5
  // on the second segment, where x grows by 0.6 per unit: 0.3 past the vertex.
  EXPECT_TRUE(GX_Line_Type::get_point_of_pts(far, 3, start, 3.0, walked));
  EXPECT_EQ(walked.count(), 3);
  EXPECT_NEAR(walked.tail()->pt.x, 4500003.0 + 0.6 * 0.5, 1e-6);
}

TEST(LineTypeWalk, StartOffThePolylineOrPastItsEnd) {
  Zy_Pt pts[] = {Zy_Pt(0, 0, 0), Zy_Pt(1, 0, 0), Zy_Pt(1, 1, 0)};
  Zy_Pt_List off;
  // A start off the polyline gives false, yet the list still receives one point, so callers must
  // check the result and not the count.
  EXPECT_FALSE(GX_Line_Type::get_point_of_pts(pts, 3, Zy_Pt(5, 5, 0), 1.0, off));
  EXPECT_EQ(off.count(), 1);
  Zy_Pt_List past;
  // Only 1.5 units remain after the start, so the walk stops at the last vertex and reports false.
  EXPECT_FALSE(GX_Line_Type::get_point_of_pts(pts, 3, Zy_Pt(0.5, 0, 0), 10.0, past));
  EXPECT_EQ(past.tail()->pt, Zy_Pt(1, 1, 0));
  Zy_Pt_List inside;
  // Half a unit reaches the corner and the other half goes up the second segment; the list holds
  // the start, the corner and the end.
  EXPECT_TRUE(GX_Line_Type::get_point_of_pts(pts, 3, Zy_Pt(0.5, 0, 0), 1.0, inside));
  EXPECT_EQ(inside.count(), 3);
  EXPECT_EQ(inside.tail()->pt, Zy_Pt(1, 0.5, 0));
}

TEST(LineType, CopiesOwnTheirPattern) {
  GX_Line_Type t;
  t.name("X");
  t.init_data("A,.5,-.25,0,-.25");
  // With a null target copy_to makes the object itself, and the test has to delete it.
  GX_Object* copy = nullptr;
  ASSERT_TRUE(t.copy_to(copy));
  auto* c = static_cast<GX_Line_Type*>(copy);
  EXPECT_STREQ(c->name(), "X");
  EXPECT_EQ(values(*c), values(t));
  // Equal values in different nodes show a deep copy; after the delete, the original ring must
  // still be readable.
  EXPECT_NE(c->linetype_loop().head(), t.linetype_loop().head());
  delete copy;
  EXPECT_EQ(values(t).size(), 4u);
}

}  // namespace
