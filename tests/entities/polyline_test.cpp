// Polylines: record and its version gates, hostile counts, bulge flattening, width outlines
// and their joins, fit-type groups, drawing widths, property codes, picking and copies.

#include <cstdio>
#include <limits>

#include "entity_test_util.h"
#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/display/gx_draw_node_kinds.h"
#include "kernel/display/gx_draw_nodes.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_polyline.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_tran.h"

namespace {

// Builds polylines from short vertex lists and checks what they save, draw and answer. A vertex
// carries a bulge and two widths for the segment that starts there; build_draw turns bulges into
// short chords and widths into closed four-corner outlines, which the tests read from the segment
// set and the draw node. Records are checked byte by byte, in the current and an older layout, and
// with damaged counts and values. Later tests cover the pixels drawn, property codes, picking,
// recorded changes and copies.
constexpr double kPi = 3.141592653589793;

// The vertices are copied into a new[] array that is handed to the constructor and not freed here.
// The caller owns the polyline.
GX_Polyline* make(std::initializer_list<GX_Pline_Pos> v, bool closed = false) {
  auto* a = new GX_Pline_Pos[v.size()];
  std::copy(v.begin(), v.end(), a);
  return new GX_Polyline(closed, uint32_t(v.size()), a);
}
// Omitted arguments give a straight segment without width.
GX_Pline_Pos at(double x, double y, double bulge = 0, double sw = 0, double ew = 0) {
  return GX_Pline_Pos{Zy_Pt(x, y), bulge, sw, ew};
}

TEST(GX_Polyline, RecordBytesGatesAndHostileCounts) {
  std::unique_ptr<GX_Polyline> p(make({at(1, 2, 0.5, 1, 2), GX_Pline_Pos{Zy_Pt(4, 6, 3), 0, 0, 0}}, true));
  p->global_width(0.0);
  p->fittype(2);
  p->elevation(7.5);
  // The layout is the closed flag, count and global width, then for each vertex the bulge, two
  // widths and position, then a 16-bit fit type and the elevation. The second position is stored
  // as the step (3, 4) from (1, 2), and its z of 3 is gone.
  const Bytes tail = bytes_of({1}) + int_bytes(2) + double_bytes(0) + double_bytes(0.5) + double_bytes(1) +
                     double_bytes(2) + pos_bytes(1, 2, 0) + double_bytes(0) + double_bytes(0) +
                     double_bytes(0) + pos_bytes(3, 4, 0) + bytes_of({2, 0}) + double_bytes(7.5);
  const Bytes rec = record_of(*p);
  ASSERT_TRUE(ends_with(rec, bytes_of({'P'}) + xdata_of(*p) + tail));
  GX_Drawing d;
  ASSERT_EQ(read_into(d, rec), gx_result::ok);
  auto* back = only_entity<GX_Polyline>(d);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->closed());
  ASSERT_EQ(back->count(), 2u);
  EXPECT_EQ(back->pline_pos()[0].bulge, 0.5);
  EXPECT_EQ(back->pline_pos()[1].pos, Zy_Pt(4, 6, 0));  // z is not kept
  EXPECT_EQ(back->fittype(), 2);
  EXPECT_EQ(back->elevation(), 7.5);

  // Version 451: a 16-bit count, no fit type, no elevation.
  const Bytes head(rec.begin(), rec.end() - long(tail.size()));
  // Writes an open flag and the 16-bit count 1, then reuses the tail from byte 5, past its flag
  // and 4-byte count: 8 bytes of global width and 48 for the first vertex (three doubles and a
  // position).
  const Bytes old = head + bytes_of({0, 1, 0}) + Bytes(tail.begin() + 5, tail.begin() + 5 + 8 + 48);
  GX_Drawing d451;
  ASSERT_EQ(read_into(d451, old, 451), gx_result::ok);
  back = only_entity<GX_Polyline>(d451);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->count(), 1u);
  EXPECT_EQ(back->fittype(), 0);
  EXPECT_EQ(back->elevation(), 0.0);

  // A negative count, a count with no vertices behind it and a bulge that is not a number must
  // each fail and leave the drawing empty.
  for (const Bytes& bad : {head + bytes_of({0}) + int_bytes(-1) + double_bytes(0),
                           head + bytes_of({0}) + int_bytes(1000000) + double_bytes(0),
                           head + bytes_of({0}) + int_bytes(1) + double_bytes(0) +
                               double_bytes(std::nan("")) + double_bytes(0) + double_bytes(0) +
                               pos_bytes(0, 0, 0) + bytes_of({0, 0}) + double_bytes(0)}) {
    GX_Drawing b;
    EXPECT_NE(read_into(b, bad), gx_result::ok);
    EXPECT_EQ(b.object_list().count(), 0);
  }
}

TEST(GX_Polyline, BulgesFlattenIntoFortySegments) {
  std::unique_ptr<GX_Polyline> p(make({at(0, 0, 1), at(2, 0)}));
  p->build_draw();
  const Zy_Pt_Set& s = p->segment_set();
  // The arc gives 40 points, 0 to 39, and the last of them already lies on the end vertex. The
  // vertex itself follows as point 40, so the final segment has no length.
  ASSERT_EQ(s.count(), 41);
  expect_pt(s[0], 0, 0, 0, 1e-12);
  expect_pt(s[39], 2, 0, 0, 1e-12);
  EXPECT_EQ(s[40], Zy_Pt(2, 0));
  // Counter-clockwise from the first vertex: through (1, -1).
  for (int i = 1; i < 39; ++i) EXPECT_LT(s[i].y, 0.0);
  // The second argument -19 asks for a display point, not a vertex: index 20 is far beyond the two
  // vertices.
  expect_pt(p->get_point(20, -19), s[20].x, s[20].y, 0);
  // A bulge of 1 is a half circle, here of radius 1 and length pi. Chords fall slightly short of
  // the arc, hence the wide tolerance.
  EXPECT_NEAR(p->get_real(gx_prop::prop_length, 0), kPi, 0.01);

  struct Case {
    std::initializer_list<GX_Pline_Pos> v;
    bool closed;
    int points;
  } cases[] = {
      {{at(0, 0), at(1, 0), at(1, 1)}, true, 4},
      {{at(0, 0), at(1, 0)}, true, 2},
      {{at(0, 0), at(1, 0, -1)}, true, 41},  // a closing arc whatever the count
      {{at(0, 0)}, false, 0},                // too few: nothing built
      {{at(0, 0, 1), at(0, 0)}, false, 2},   // no circle: straight
  };
  // A closed triangle repeats its first point and has 4. Two vertices joined by a straight line
  // stay at 2, since closing them would only retrace the line.
  for (const auto& c : cases) {
    std::unique_ptr<GX_Polyline> q(make(c.v, c.closed));
    q->build_draw();
    EXPECT_EQ(q->segment_set().count(), c.points);
  }
}

TEST(GX_Polyline, BulgeArcsLieOnThePeersCircle) {
  // Centre and radius of the arc of bulge 0.6 from (1, 2) to (5, 3): ezdxf's construction
  // when present, else the same values worked out by hand (r = c (1 + b^2) / 4b).
  double cx = 2.7333333333333334, cy = 3.5666666666666664, r = 2.3364265211833408;
  if (FILE* f = popen("/usr/bin/python3 -c \"from ezdxf.math import bulge_to_arc;"
                      "c,s,e,r=bulge_to_arc((1,2),(5,3),0.6);print('%.17g %.17g %.17g'%(c.x,c.y,r))\""
                      " 2>/dev/null",
                      "r")) {
    double v[3];
    // The three numbers are taken over together or not at all. Without Python or the module the
    // output is empty, and the values worked out by hand stay in use.
    if (fscanf(f, "%lf %lf %lf", v, v + 1, v + 2) == 3) cx = v[0], cy = v[1], r = v[2];
    pclose(f);
  }
  std::unique_ptr<GX_Polyline> p(make({at(1, 2, 0.6), at(5, 3)}));
  p->build_draw();
  const Zy_Pt_Set& s = p->segment_set();
  ASSERT_EQ(s.count(), 41);
  // Stops before point 40, which is the end vertex and not one of the arc's own points.
  for (int i = 0; i < 40; ++i) EXPECT_NEAR((s[i] - Zy_Pt(cx, cy)).len(), r, 1e-9) << i;
  // Counter-clockwise from the first vertex: the arc bulges to the right of the chord.
  const Zy_Vec chord = Zy_Pt(5, 3) - Zy_Pt(1, 2);
  // The product of two vectors is the cross product; a negative z puts the middle of the arc to
  // the right of the chord.
  EXPECT_LT((chord * (s[20] - Zy_Pt(1, 2))).z, 0.0);
}

// The outline node's sets.
std::vector<std::vector<Zy_Pt>> outlines_of(GX_Draw_Node* node) {
  std::vector<std::vector<Zy_Pt>> out;
  auto* sets = dynamic_cast<GX_Draw_Lines_Sets*>(node);
  if (!sets) return out;
  for (int i = 0; i < sets->set_count(); ++i)
    out.emplace_back(sets->set_points(i), sets->set_points(i) + sets->count(i));
  return out;
}

TEST(GX_Polyline, WidthOutlinesJoinAtCorners) {
  std::unique_ptr<GX_Polyline> p(make({at(0, 0, 0, 2, 2), at(10, 0, 0, 2, 2), at(10, 10, 0, 2, 2)}));
  p->build_draw();
  auto o = outlines_of(p->draw_node());
  ASSERT_EQ(o.size(), 2u);
  // Corners run start right, end right, end left, start left, and the fifth point closes the
  // outline.
  ASSERT_EQ(o[0].size(), 5u);
  // Right side of the first segment is below it: the outer corner (11, -1), the inner (9, 1).
  expect_pt(o[0][1], 11, -1, 0, 1e-9);
  // Width 2 puts the sides 1 unit from the centre line. The right sides y = -1 and x = 11 cross at
  // (11, -1), the left sides y = 1 and x = 9 at (9, 1). Both outlines must use these same points,
  // or the corner would show a gap or an overlap.
  expect_pt(o[1][0], 11, -1, 0, 1e-9);
  expect_pt(o[0][2], 9, 1, 0, 1e-9);
  expect_pt(o[1][3], 9, 1, 0, 1e-9);

  // Collinear segments keep their square corners.
  std::unique_ptr<GX_Polyline> c(make({at(0, 0, 0, 2, 2), at(5, 0, 0, 2, 2), at(10, 0, 0, 2, 2)}));
  c->build_draw();
  o = outlines_of(c->draw_node());
  // Parallel sides have no crossing to join at, so the corner stays straight across from the
  // vertex at x = 5.
  expect_pt(o[0][1], 5, -1, 0, 1e-12);

  // From width 0 the start corners coincide and the outline before is not joined to it.
  std::unique_ptr<GX_Polyline> t(make({at(0, 0, 0, 2, 2), at(10, 0, 0, 0, 4), at(10, 10)}));
  t->build_draw();
  o = outlines_of(t->draw_node());
  ASSERT_EQ(o.size(), 2u);
  // Corners 0 and 3 are the two sides at the start, and with no width there they are one point.
  EXPECT_EQ(o[1][0], o[1][3]);
  expect_pt(o[0][1], 10, -1, 0, 1e-12);

  // Arc widths grow by a fortieth per record, from 1 to 5; a global width replaces every
  // vertex width.
  std::unique_ptr<GX_Polyline> a(make({at(0, 0, 1, 1, 5), at(2, 0)}));
  a->build_draw();
  o = outlines_of(a->draw_node());
  // Forty arc points have 39 gaps, with one outline for each.
  ASSERT_EQ(o.size(), 39u);
  EXPECT_NEAR((o[0][0] - o[0][3]).len(), 1.0, 1e-9);
  // The step is (5 - 1) / 40 = 0.1, so the end of the 39th outline is 1 + 3.9 = 4.9 wide and does
  // not quite reach 5.
  EXPECT_NEAR((o.back()[1] - o.back()[2]).len(), 1 + 39 * 0.1, 1e-9);
  std::unique_ptr<GX_Polyline> g(make({at(0, 0, 0, 5, 5), at(1, 0, 0, 5, 5)}));
  g->global_width(2);
  g->build_draw();
  // The vertices had width 5; the global width is written into them and not merely used for
  // drawing.
  EXPECT_EQ(g->pline_pos()[1].start_width, 2.0);
  EXPECT_EQ(g->get_real(1, -134), 2.0);
}

TEST(GX_Polyline, FitTypeThreeIsACentreLineWithTwoSides) {
  std::unique_ptr<GX_Polyline> p(make({at(0, 0), at(10, 0)}));
  p->fittype(3);
  p->global_width(2);
  p->build_draw();
  auto* group = dynamic_cast<GX_Draw_Nodes*>(p->draw_node());
  ASSERT_NE(group, nullptr);
  std::vector<GX_Draw_Node*> kids;
  for (GX_Draw_Node* n = group->node_list().head(); n; n = n->next()) kids.push_back(n);
  // The first child sets the colour 0xFF0000, so the lines begin at index 1. The two sides come
  // first, offset by half the width: +1 for child 1 and -1 for child 2.
  ASSERT_EQ(kids.size(), 5u);
  EXPECT_EQ(kids[0]->color(), 0xFF0000u);
  auto* plus = dynamic_cast<GX_Draw_Lines_Set*>(kids[1]);
  ASSERT_NE(plus, nullptr);
  expect_pt((*plus)[0], 0, 1);
  auto* minus = dynamic_cast<GX_Draw_Lines_Set*>(kids[2]);
  expect_pt((*minus)[1], 10, -1);
}

TEST(GX_Polyline, WideLinesDrawWideOnlyWhenWideOnScreen) {
  for (double scale : {0.3, 1.0}) {
    // A new context and raster for each scale, so that pixels from the first drawing cannot be
    // counted in the second.
    Context_Scope ctx;
    Raster r(60, 60);
    std::unique_ptr<GX_Polyline> p(make({at(5, 30), at(55, 30)}));
    p->global_width(10);
    p->general().color(0x00FFFF);
    p->build_draw();
    r.q.SetColor(0x00FFFF, false);
    Zy_Tran view = scale_transf(scale);
    if (scale == 1.0) {
      p->draw(nullptr, r.q, view);
      int rows = 0;
      // Counts the coloured pixels in one column across the line. Ten units at scale 1 cover 10
      // rows, or 11 when both edge rows are included.
      for (int y = 0; y < 60; ++y) rows += r.at(30, y) == 0x00FFFFu;
      EXPECT_GE(rows, 10);
      EXPECT_LE(rows, 11);
    } else {
      Zy_Tran v = scale_transf(scale);
      p->draw(nullptr, r.q, v);
      int rows = 0;
      // At scale 0.3 the line runs from x = 1.5 to 16.5, so column 8 crosses it. Its width of 3
      // pixels is too small to draw wide, which leaves a single row.
      for (int y = 0; y < 60; ++y) rows += r.at(8, y) == 0x00FFFFu;
      EXPECT_EQ(rows, 1);
    }
  }
}

TEST(GX_Polyline, PropertiesPickAndCopies) {
  std::unique_ptr<GX_Polyline> p(make({at(0, 0, 0.25), at(10, 0), at(10, 10)}));
  p->build_draw();
  EXPECT_EQ(p->get_int(gx_prop::prop_vertex_count, 0), 3);
  EXPECT_EQ(p->get_int(gx_prop::prop_display_count, 0), p->segment_set().count());
  EXPECT_EQ(p->get_point(2, 0), Zy_Pt(10, 10));
  EXPECT_EQ(p->get_point(gx_prop::prop_start, 0), Zy_Pt(0, 0));
  // The code -132 reads the bulge, with the first argument choosing the vertex.
  EXPECT_EQ(p->get_real(0, -132), 0.25);
  EXPECT_EQ(p->get_real(3, -133), 0.0);  // out of range: the base's answer
  p->set_real(gx_prop::prop_elevation, 4, 0);
  EXPECT_EQ(p->get_real(gx_prop::prop_elevation, 0), 4.0);

  Zy_Pt_List scratch;
  Zy_Pt out;
  int code = 0, index = 0;
  // Both cursors are 0.5 from the polyline. This one is near the vertex (10, 10), which wins over
  // the edge; the next is 5 from the closest vertices and hits the edge.
  ASSERT_TRUE(p->pick(Zy_Pt(10.5, 10), scratch, 1.0, out, code, index, nullptr));
  EXPECT_EQ(code, gx_snap::snap_key_point);
  ASSERT_TRUE(p->pick(Zy_Pt(10.5, 5), scratch, 1.0, out, code, index, nullptr));
  EXPECT_EQ(code, gx_snap::snap_near_polyline);

  {
    Recording rec;
    const int base = rec.steps();
    // There is no vertex 9, so nothing changes and no step may be recorded. Moving the last vertex
    // records exactly one.
    p->set_point(9, Zy_Pt(1, 1), 0);
    EXPECT_EQ(rec.steps(), base);
    p->set_point(gx_prop::prop_end, Zy_Pt(12, 12), 0);
    EXPECT_EQ(rec.steps(), base + 1);
    EXPECT_EQ(p->pline_pos()[2].pos, Zy_Pt(12, 12));
  }

  // Copies are whole; a shorter target grows.
  std::unique_ptr<GX_Polyline> small(make({at(0, 0)}));
  // A non-null target is filled in place, so small still owns the object and grows from 1 vertex
  // to 3.
  GX_Object* into = small.get();
  ASSERT_TRUE(p->copy_to(into));
  EXPECT_EQ(small->count(), 3u);
  EXPECT_EQ(small->elevation(), 4.0);
  GX_Line l;
  GX_Object* wrong = &l;
  EXPECT_FALSE(p->copy_to(wrong));

  // Appends a zeroed vertex and returns a reference to it. The existing vertices must keep their
  // values as the list grows.
  GX_Pline_Pos& added = p->get_new_pline_pos();
  EXPECT_EQ(added.pos, Zy_Pt());
  EXPECT_EQ(p->count(), 4u);
  EXPECT_EQ(p->pline_pos()[1].pos, Zy_Pt(10, 0));

  p->translate(translate_transf(Zy_Vec(1, 1)), 0);
  EXPECT_EQ(p->pline_pos()[1].pos, Zy_Pt(11, 1));
  // A bulge is a ratio and not a length, so moving the polyline leaves it alone.
  EXPECT_EQ(p->pline_pos()[0].bulge, 0.25);

  std::unique_ptr<GX_Polyline> made(api_gx_create_polyline(3));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->count(), 3u);
  // A negative count yields null instead of a polyline.
  EXPECT_EQ(api_gx_create_polyline(-1), nullptr);
}

}  // namespace
