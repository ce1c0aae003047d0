// Joining touching lines and arcs into polylines.

#include "entity_test_util.h"
#include "kernel/entities/gx_arc.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_lines.h"
#include "kernel/entities/gx_polyline.h"
#include "kernel/entities/gx_search_polyline.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Each test lists its pieces through add, runs the search and reads the chains with result. An
// entity goes both into the drawing and into the search's own list, since the search joins what
// that list holds.
struct Search : ::testing::Test {
  template <class T>
  T* add(T* e) {
    e->build_draw();
    d.add_object(e);
    s.obj_list().add_tail(e);
    return e;
  }
  // The cast is unchecked, so it relies on the search putting nothing but polylines in its list.
  std::vector<GX_Polyline*> result() {
    std::vector<GX_Polyline*> out;
    for (Zy_Void_Node* n = s.poly_list().head(); n; n = n->next())
      out.push_back(static_cast<GX_Polyline*>(n->data()));
    return out;
  }
  GX_Drawing d;
  SearchPolyline s;
};

TEST_F(Search, TwoLinesAndALineWithAnArc) {
  add(new GX_Line(Zy_Pt(0, 0), Zy_Pt(10, 0)));
  // Centre (10, 5) and radius 5 from -90 to 0 degrees runs from (10, 0) to (15, 5), so both ends
  // meet a line.
  add(new GX_Arc(Zy_Pt(10, 5), 5, -kPi / 2, 0));  // counter-clockwise on from (10, 0)
  add(new GX_Line(Zy_Pt(15, 5), Zy_Pt(15, 9)));
  s.search_polyline(&d);
  auto polys = result();
  ASSERT_EQ(polys.size(), 1u);
  GX_Polyline* p = polys[0];
  ASSERT_EQ(p->count(), 4u);
  EXPECT_EQ(p->pline_pos()[0].pos, Zy_Pt(0, 0));
  // A bulge sits on the vertex where its segment starts, here (10, 0), and is the tangent of a
  // quarter of the swept angle: tan(90 / 4 degrees), about 0.414.
  EXPECT_NEAR(p->pline_pos()[1].bulge, std::tan(kPi / 8), 1e-9);
  EXPECT_EQ(p->pline_pos()[2].bulge, 0.0);
  EXPECT_TRUE(d.object_list().contains(p));
  EXPECT_GT(p->segment_set().count(), 4);
  Zy_Void_List used;
  s.searched_list(used);
  EXPECT_EQ(used.count(), 3);
}

TEST_F(Search, ClosedSquaresAndSeparateGroups) {
  const Zy_Pt sq[4] = {Zy_Pt(0, 0), Zy_Pt(1, 0), Zy_Pt(1, 1), Zy_Pt(0, 1)};
  for (int i = 0; i < 4; ++i) add(new GX_Line(sq[i], sq[(i + 1) % 4]));
  add(new GX_Line(Zy_Pt(10, 10, 5), Zy_Pt(20, 10, 5)));
  add(new GX_Line(Zy_Pt(20, 10, 5), Zy_Pt(20, 20, 5)));
  // This polyline is put in the search list but not in the drawing, so the test deletes it itself.
  auto* poly = new GX_Polyline();
  s.obj_list().add_tail(poly);  // never joins: it would give no points
  s.search_polyline(&d);
  auto polys = result();
  ASSERT_EQ(polys.size(), 2u);
  // Four sides give five vertices: the chain ends on a repeat of its first point instead of
  // setting the closed flag.
  EXPECT_EQ(polys[0]->count(), 5u);
  EXPECT_FALSE(polys[0]->closed());
  EXPECT_EQ(polys[0]->pline_pos()[0].pos, polys[0]->pline_pos()[4].pos);
  // Lines at a height stay lines: the height is not a bulge.
  ASSERT_EQ(polys[1]->count(), 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(polys[1]->pline_pos()[i].bulge, 0.0);
  Zy_Void_List used;
  s.searched_list(used);
  EXPECT_EQ(used.count(), 6);
  EXPECT_FALSE(used.contains(poly));
  delete poly;
}

TEST_F(Search, PiecesInAnyOrderFormOneChain) {
  // A path of six lines listed out of order, both ways round.
  const int order[6] = {3, 0, 5, 1, 4, 2};
  for (int k : order) {
    // Piece k joins (k, k % 2) to (k + 1, (k + 1) % 2), a zigzag from (0, 0) to (6, 0). Odd pieces
    // are built backwards: k = 3 runs from (4, 0) to (3, 1).
    const Zy_Pt a(k, k % 2), b(k + 1, (k + 1) % 2);
    add(k % 2 ? new GX_Line(b, a) : new GX_Line(a, b));
  }
  s.search_polyline(&d);
  auto polys = result();
  ASSERT_EQ(polys.size(), 1u);
  ASSERT_EQ(polys[0]->count(), 7u);
  const Zy_Pt first = polys[0]->pline_pos()[0].pos, last = polys[0]->pline_pos()[6].pos;
  // Either end may come first, as the direction of the chain is not fixed.
  EXPECT_TRUE((first == Zy_Pt(0, 0) && last == Zy_Pt(6, 0)) || (first == Zy_Pt(6, 0) && last == Zy_Pt(0, 0)));
}

TEST_F(Search, VertexListsBringTheirVerticesAndPolylinesStayApart) {
  auto* lines = new GX_Lines();
  const Zy_Pt vertices[] = {Zy_Pt(10, 0), Zy_Pt(10, 5), Zy_Pt(20, 5)};
  lines->pt_set().init(vertices, 3);
  add(new GX_Line(Zy_Pt(0, 0), Zy_Pt(10, 0)));
  add(lines);
  GX_Polyline* loose = api_gx_create_polyline(2);
  ASSERT_NE(loose, nullptr);
  // It starts exactly where the chain ends, so only its kind keeps it out.
  loose->pline_pos()[0].pos = Zy_Pt(20, 5);
  loose->pline_pos()[1].pos = Zy_Pt(30, 5);
  add(loose);
  s.search_polyline(&d);
  auto polys = result();
  ASSERT_EQ(polys.size(), 1u);
  // Two line ends and three listed vertices share (10, 0), which leaves four.
  ASSERT_EQ(polys[0]->count(), 4u);
  EXPECT_EQ(polys[0]->pline_pos()[0].pos, Zy_Pt(0, 0));
  EXPECT_EQ(polys[0]->pline_pos()[2].pos, Zy_Pt(10, 5));
  EXPECT_EQ(polys[0]->pline_pos()[3].pos, Zy_Pt(20, 5));
  Zy_Void_List used;
  s.searched_list(used);
  EXPECT_EQ(used.count(), 2);
  EXPECT_FALSE(used.contains(loose));
}

TEST_F(Search, OneLineOrNothingThatTouchesGivesNoPolyline) {
  add(new GX_Line(Zy_Pt(0, 0), Zy_Pt(1, 0)));
  s.search_polyline(&d);
  EXPECT_TRUE(s.poly_list().is_empty());
  SearchPolyline apart;
  // The pieces cover x 0 to 1 and 5 to 6, so no ends meet.
  for (double x : {0.0, 5.0}) {
    auto* l = new GX_Line(Zy_Pt(x, 0), Zy_Pt(x + 1, 0));
    d.add_object(l);
    apart.obj_list().add_tail(l);
  }
  apart.search_polyline(&d);
  EXPECT_TRUE(apart.poly_list().is_empty());
  Zy_Void_List used;
  apart.searched_list(used);
  EXPECT_TRUE(used.is_empty());
}

}  // namespace
