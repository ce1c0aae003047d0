// Mesh records (angles, areas, centres, list upkeep), grid meshes and polyface meshes: their
// records, hostile counts and indexes, wireframes and outlines, picking and transforms.

#include <limits>

#include "entity_test_util.h"
#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_mesh_records.h"
#include "kernel/entities/gx_polyface_mesh.h"
#include "kernel/entities/gx_polygon_mesh.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_tran.h"

namespace {

// Checks mesh records against hand-worked geometry, then exercises meshes stored as vertex grids
// and as vertices with face index lists. The record tests link local points, lines and faces by
// pointer and follow what adding and removing does to the lists at both ends. The entity tests
// fill a mesh through add_point, read back its wireframe, and save it to bytes whose counts are
// then altered so that the reader must refuse them. Picking, moving and copying are checked on the
// same small shapes.
constexpr double kPi = 3.141592653589793;

TEST(MeshRecords, TriangleAndQuadrilateralGeometry) {
  Zy_Mesh_Point top(Zy_Pt(0, 1)), begin(Zy_Pt(-1, 0)), end(Zy_Pt(1, 0)), other(Zy_Pt(5, 5));
  Zy_Mesh_Face3 t(&top, &begin, &end);
  EXPECT_DOUBLE_EQ(t.bottom(), 2);
  EXPECT_DOUBLE_EQ(t.high(), 1);
  EXPECT_DOUBLE_EQ(t.area(), 1);
  // The arms from (0, 1) to (-1, 0) and (1, 0) meet at a right angle. A point that is no corner of
  // the face yields 0 rather than an error.
  EXPECT_NEAR(t.get_internalang_bypt(&top), kPi / 2, 1e-12);
  EXPECT_EQ(t.get_internalang_bypt(&other), 0.0);
  expect_pt(t.barycenter(), 0, 1.0 / 3);

  Zy_Mesh_Face4 square(Zy_Pt(0, 0), Zy_Pt(1, 0), Zy_Pt(1, 1), Zy_Pt(0, 1));
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(square.get_internalang_bypt(square.corner(i)), kPi / 2, 1e-12);
  EXPECT_DOUBLE_EQ(square.area(), 1);
  expect_pt(square.getbarycenter(), 0.5, 0.5, 0, 1e-12);
  // The diagonal partner lies two corners on, wrapping round: 2 gives 0 and 3 gives 1. A point
  // outside the face has no partner, hence null.
  EXPECT_EQ(square.returndiagonalpt(square.corner(2)), square.corner(0));
  EXPECT_EQ(square.returndiagonalpt(square.corner(3)), square.corner(1));
  EXPECT_EQ(square.returndiagonalpt(&other), nullptr);
  square.setptbyflag(Zy_Pt(2, 2), 2);
  EXPECT_EQ(square.corner(2)->pt(), Zy_Pt(2, 2));

  // Corner 2 at (1, 1) dents inwards, so its interior angle is above pi, which an arccosine alone
  // could never return. The cross products 0, 4, 4 and 0 sum to 8, and half of that is the area 4.
  Zy_Mesh_Face4 concave(Zy_Pt(0, 0), Zy_Pt(4, 0), Zy_Pt(1, 1), Zy_Pt(0, 4));
  EXPECT_GT(concave.get_internalang_bypt(concave.corner(2)), kPi);
  EXPECT_NEAR(concave.area(), 4, 1e-12);
  EXPECT_EQ(Zy_Mesh_Face4().area(), 0.0);

  Zy_Mesh_Line l(&begin, &end);
  // The ends are given in reverse: a line counts as the same in either direction.
  EXPECT_TRUE(l.is_same_line(Zy_Pt(1, 0), Zy_Pt(-1, 0)));
  EXPECT_DOUBLE_EQ(l.len(), 2);
  EXPECT_EQ(Zy_Mesh_Line().len(), 0.0);
}

TEST(MeshRecords, ListUpkeepOfThePolygonMesh) {
  GX_Polygon_Mesh mesh;
  Zy_Mesh_Point a(Zy_Pt(0, 0)), b(Zy_Pt(1, 0)), c(Zy_Pt(0, 1));
  a.pt_list_addent(&b);
  // Adding the same neighbour again must leave one entry, as the count of 1 below shows.
  a.pt_list_addent(&b);
  b.pt_list_addent(&a);
  EXPECT_EQ(a.pt_list().count(), 1);
  Zy_Mesh_Line ab(&a, &b), ba(&b, &a);
  // The result tells whether the line was already there: false means it has just been added. The
  // reversed line ba matches ab, so it returns true and the list stays at one.
  EXPECT_FALSE(mesh.line_listaddIfAbsent(&ab));
  EXPECT_TRUE(mesh.line_listaddIfAbsent(&ba));
  EXPECT_EQ(mesh.line_list().count(), 1);
  EXPECT_FALSE(mesh.line_listremovevalue(&a, &c));
  // Removal also accepts the ends reversed, and it takes a and b out of each other's neighbour
  // lists.
  EXPECT_TRUE(mesh.line_listremovevalue(&b, &a));
  EXPECT_TRUE(a.pt_list().is_empty());
  EXPECT_TRUE(b.pt_list().is_empty());

  Zy_Mesh_Face3 f(&c, &a, &b);
  // Adding a face to the mesh list does not fill in its corners here, so the test links the face
  // to each vertex and adds the vertex's angle by hand. Removal has to undo both: c gains pi / 4
  // and must return to 0.
  for (Zy_Mesh_Point* v : {&a, &b, &c}) {
    v->face_list_addent(&f);
    v->optomizeangadd(f.get_internalang_bypt(v));
  }
  mesh.face3_list().add_tail(&f);
  EXPECT_TRUE(mesh.face3listremovevalue(&f));
  EXPECT_NEAR(c.angle_sum(), 0, 1e-12);
  EXPECT_TRUE(c.face_list().is_empty());
  // A second removal finds nothing and reports false.
  EXPECT_FALSE(mesh.face3listremovevalue(&f));

  Zy_Mesh_Point same(Zy_Pt(0, 0));
  // Despite the name, a point is added when its position is not yet listed. The second object also
  // lies at (0, 0), so it is left out although its address differs.
  mesh.pt4_listaddIfsamept(&a);
  mesh.pt4_listaddIfsamept(&same);
  EXPECT_EQ(mesh.pt4_list().count(), 1);
}

// Builds m rows of n vertices with column j as x and row i as y, stored row by row at i * n + j.
// The two zero counts mean no surface grid. The caller owns the result.
GX_Polygon_Mesh* grid(int m, int n, bool mc, bool nc) {
  auto* g = new GX_Polygon_Mesh(m, n, 0, 0);
  g->meshm_closed(mc);
  g->meshn_closed(nc);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) g->add_point(Zy_Pt(j, i), i * n + j);
  return g;
}

TEST(GX_Polygon_Mesh, WireframeOfRowsAndColumns) {
  std::unique_ptr<GX_Polygon_Mesh> open(grid(3, 4, false, false));
  const Zy_Pt_Sets& s = open->display_sets();
  // Three rows come first with 4 points each, then four columns with 3 each, which makes 7 sets;
  // set 3 is therefore the first column.
  ASSERT_EQ(s.set_count(), 7);
  EXPECT_EQ(s.count(0), 4);
  EXPECT_EQ(s.count(3), 3);
  expect_pt(open->rect().rb(), 3, 0);
  EXPECT_EQ(open->get_mn_point(2, 1), Zy_Pt(1, 2));
  // Column 4 is one past the last. The answer is a default point, not the start of another row.
  EXPECT_EQ(open->get_mn_point(2, 4), Zy_Pt());
  std::unique_ptr<GX_Polygon_Mesh> closed(grid(3, 4, true, true));
  // Closing repeats the first vertex at the end, so rows grow from 4 to 5 points and columns from
  // 3 to 4.
  EXPECT_EQ(closed->display_sets().count(0), 5);
  EXPECT_EQ(closed->display_sets().count(3), 4);

  // The surface grid after the first M x N vertices.
  GX_Polygon_Mesh surf(2, 2, 2, 3);
  // The four control vertices sit far away at (100, 100), so a wireframe taken from them would
  // show at once. The 2 x 3 surface grid starts at vertex 4 and gives 2 rows + 3 columns = 5 sets.
  for (int i = 0; i < 4; ++i) surf.add_point(Zy_Pt(100, 100), i);
  for (int i = 0; i < 6; ++i) surf.add_point(Zy_Pt(i % 3, i / 3), 4 + i);
  ASSERT_EQ(surf.display_sets().set_count(), 5);
  EXPECT_EQ(surf.display_sets().points()[0], Zy_Pt(0, 0));

  // Counts too large for 32 bits give an empty mesh rather than an overflow.
  GX_Polygon_Mesh huge(1 << 16, 1 << 16, 1 << 16, 1 << 16);
  EXPECT_EQ(huge.count(), 0);
  EXPECT_EQ(huge.meshm(), 0);
}

TEST(GX_Polygon_Mesh, RecordAndInconsistentCounts) {
  std::unique_ptr<GX_Polygon_Mesh> g(grid(2, 2, true, false));
  const Bytes rec = record_of(*g);
  // The first vertex is stored as it is and later ones as the step from the vertex before: from
  // (1, 0) to (0, 1) is (-1, 1).
  const Bytes vertices = int_bytes(4) + pos_bytes(0, 0, 0) + pos_bytes(1, 0, 0) + pos_bytes(-1, 1, 0) +
                         pos_bytes(1, 0, 0);
  ASSERT_TRUE(ends_with(rec, bytes_of({'U'}) + xdata_of(*g) + int_bytes(2) + int_bytes(2) + int_bytes(0) +
                                 int_bytes(0) + bytes_of({1}) + vertices));
  GX_Drawing d;
  ASSERT_EQ(read_into(d, rec), gx_result::ok);
  auto* back = only_entity<GX_Polygon_Mesh>(d);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->meshm_closed());
  EXPECT_FALSE(back->meshn_closed());
  EXPECT_EQ(back->get_mn_point(1, 1), Zy_Pt(1, 1));

  // Cuts off the vertices and the 17 bytes before them, four 4-byte counts and the closed flags,
  // so that altered counts can be put in their place.
  const Bytes head(rec.begin(), rec.end() - long(vertices.size() + 17));
  // The counts must agree with the 4 stored vertices. 3 x 2 asks for 6; 65536 x 65536 is 2^32,
  // which wraps to 0 in 32 bits; a negative count is no size.
  for (const Bytes& counts : {int_bytes(3) + int_bytes(2) + int_bytes(0) + int_bytes(0),
                              int_bytes(65536) + int_bytes(65536) + int_bytes(0) + int_bytes(0),
                              int_bytes(-1) + int_bytes(2) + int_bytes(0) + int_bytes(0)}) {
    GX_Drawing b;
    EXPECT_NE(read_into(b, head + counts + bytes_of({0}) + vertices), gx_result::ok);
  }
}

TEST(GX_Polygon_Mesh, TopologyDrawsAndPicksInsideItsBoundary) {
  GX_Polygon_Mesh mesh;
  Zy_Pt_List scratch;
  Zy_Pt out;
  int code = 0, index = 0;
  EXPECT_FALSE(mesh.pick(Zy_Pt(1, 1), scratch, 1, out, code, index, nullptr));
  for (const Zy_Pt& p : {Zy_Pt(0, 0), Zy_Pt(10, 0), Zy_Pt(10, 10), Zy_Pt(0, 10)}) mesh.loop().add(p);
  // The nearest edge is 3 away with a tolerance of 1, so the hit comes from lying inside the loop,
  // and the cursor position itself is returned.
  ASSERT_TRUE(mesh.pick(Zy_Pt(3, 4), scratch, 1, out, code, index, nullptr));
  EXPECT_EQ(code, gx_snap::snap_near_polyline);
  EXPECT_EQ(out, Zy_Pt(3, 4));

  Zy_Mesh_Point a(Zy_Pt(0, 0)), b(Zy_Pt(10, 0)), c(Zy_Pt(10, 10));
  Zy_Mesh_Face3 f(&c, &a, &b);
  mesh.face3_list().add_tail(&f);
  mesh.pt3_list().add_tail(&a);
  mesh.pt3_list().add_tail(&b);
  mesh.pt3_list().add_tail(&c);
  mesh.pt4_list().add_tail(&c);  // listed twice, moved once
  HDC dc = zy_create_recording_dc(100, 100);
  Zy_Qdc q;
  Zy_Tran view;
  mesh.draw(dc, q, view);
  int lines = 0;
  // Searching backwards from position 0 can match only at the start, so this counts log entries
  // that begin with LineTo. The three are the edges of the one triangle.
  for (const auto& line : blanked_log(dc)) lines += line.rfind("LineTo", 0) == 0;
  EXPECT_EQ(lines, 3);
  DeleteDC(dc);

  mesh.translate(translate_transf(Zy_Vec(5, 0)), 0);
  // Point c is in both lists; moving it once per list would put it at x = 20.
  EXPECT_EQ(c.pt(), Zy_Pt(15, 10));
  expect_pt(mesh.rect().lt(), 5, 10);

  // A grid mesh's vertices move too, and its wireframe with them.
  std::unique_ptr<GX_Polygon_Mesh> g(grid(2, 2, false, false));
  g->translate(translate_transf(Zy_Vec(0, 3)), 0);
  EXPECT_EQ(g->get_mn_point(1, 1), Zy_Pt(1, 4));
  EXPECT_EQ(g->display_sets().points()[0], Zy_Pt(0, 3));

  // A null target makes copy_to create the object, which the test must delete. A target of another
  // type is refused below.
  GX_Object* copy = nullptr;
  ASSERT_TRUE(g->copy_to(copy));
  EXPECT_EQ(static_cast<GX_Polygon_Mesh*>(copy)->get_mn_point(1, 1), Zy_Pt(1, 4));
  delete copy;
  GX_Line l;
  GX_Object* wrong = &l;
  EXPECT_FALSE(g->copy_to(wrong));
}

// Copies the points out of the node, so the result does not depend on the node's later life. A
// node of another kind, or null, gives an empty list.
std::vector<std::vector<Zy_Pt>> sets_of(GX_Draw_Node* node) {
  std::vector<std::vector<Zy_Pt>> out;
  auto* s = dynamic_cast<GX_Draw_Lines_Sets*>(node);
  if (!s) return out;
  for (int i = 0; i < s->set_count(); ++i)
    out.emplace_back(s->set_points(i), s->set_points(i) + s->count(i));
  return out;
}

TEST(GX_Polyface_Mesh, FaceOutlinesAndBadIndexes) {
  GX_Polyface_Mesh m(6, 6);
  for (int i = 0; i < 6; ++i) m.add_point(Zy_Pt(i, i * i), i);
  // Each row holds four vertex indexes counted from 1, then the face size. Vertex number v lies at
  // (v - 1, (v - 1)^2), so index 3 is (2, 4).
  const int32_t faces[6][5] = {
      {1, 2, 3, 0, 4},      // closed triangle
      {-1, 2, 3, 4, 5},     // closed quadrilateral, the sign ignored
      {-5, 6, 0, 0, 2},     // line from vertex 6 back to vertex 5
      {1, 2, 0, 0, 1},      // size 1: nothing, size becomes 0
      {1, 99, 2, 0, 3},     // a vertex that does not exist: nothing
      {-1, -2, -3, -4, 2},  // every index negative: nothing
  };
  for (int f = 0; f < 6; ++f) {
    m.set_size(faces[f][4], f);
    for (int k = 0; k < 4; ++k) m.set_face_pos(faces[f][k], f * 4 + k);
  }
  // Six faces of four indexes use slots 0 to 23, so 24 is the first one outside.
  m.set_face_pos(7, 24);  // beyond the indexes: ignored
  m.set_size(3, -1);
  auto s = sets_of(m.draw_node());
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0], (std::vector<Zy_Pt>{Zy_Pt(0, 0), Zy_Pt(1, 1), Zy_Pt(2, 4), Zy_Pt(0, 0)}));
  EXPECT_EQ(s[1].size(), 5u);
  EXPECT_EQ(s[2], (std::vector<Zy_Pt>{Zy_Pt(5, 25), Zy_Pt(4, 16)}));
  EXPECT_EQ(m.face_sizes()[3], 0);
  EXPECT_EQ(m.face_sizes()[5], 0);

  Zy_Pt_List scratch;
  Zy_Pt out;
  int code = 0, index = 0;
  // The cursor lies on the triangle's edge from (0, 0) to (1, 1), about 0.7 from either end, so
  // the hit is on the edge and not at a vertex.
  ASSERT_TRUE(m.pick(Zy_Pt(0.5, 0.5), scratch, 0.1, out, code, index, nullptr));
  EXPECT_EQ(code, gx_snap::snap_near_polyline);
  m.general().color(0x123456);
  EXPECT_EQ(m.get_int(gx_prop::prop_colour, 0), 0x123456);
  EXPECT_EQ(m.get_int(gx_prop::prop_vertex_count, 0), 6);
  EXPECT_EQ(m.get_point(2, 0), Zy_Pt(2, 4));

  m.translate(translate_transf(Zy_Vec(1, 0)), 1);
  EXPECT_EQ(m.get_point(0, 0), Zy_Pt(1, 0));
  m.build_draw();
  EXPECT_EQ(sets_of(m.draw_node())[0][0], Zy_Pt(1, 0));

  // One face above the limit leaves the mesh with no faces.
  GX_Polyface_Mesh too_many(1, int(GX_Polyface_Mesh::kMaxFaces) + 1);
  EXPECT_EQ(too_many.meshn(), 0u);
}

TEST(GX_Polyface_Mesh, RecordAndHostileFaceCounts) {
  GX_Polyface_Mesh m(3, 1);
  m.add_point(Zy_Pt(1, 0), 1);
  m.set_size(4, 0);
  for (int k = 0; k < 4; ++k) m.set_face_pos(k < 3 ? k + 1 : 0, k);
  m.set_polyline_flag(0x40);
  const Bytes faces = int_bytes(1) + int_bytes(2) + int_bytes(3) + int_bytes(0) + int_bytes(4);
  // Vertices 0 and 2 were not set and stay at the origin, which gives the steps (1, 0, 0) and (-1,
  // 0, 0).
  const Bytes vertices = int_bytes(3) + pos_bytes(0, 0, 0) + pos_bytes(1, 0, 0) + pos_bytes(-1, 0, 0);
  const Bytes rec = record_of(m);
  ASSERT_TRUE(ends_with(rec, bytes_of({'Z'}) + xdata_of(m) + int_bytes(3) + int_bytes(1) +
                                 int_bytes(0x40) + faces + vertices));
  GX_Drawing d;
  ASSERT_EQ(read_into(d, rec), gx_result::ok);
  auto* back = only_entity<GX_Polyface_Mesh>(d);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->face_indexes(), (std::vector<int32_t>{1, 2, 3, 0}));
  EXPECT_EQ(back->polyline_flag(), 0x40);

  const Bytes head(rec.begin(), rec.end() - long(faces.size() + vertices.size() + 12));
  // 1000 is a believable count, but the record holds data for one face; it has to fail just as the
  // negative and the huge count do.
  for (int32_t bad : {-1, 0x7FFFFFFF, 1000}) {
    GX_Drawing b;
    EXPECT_NE(read_into(b, head + int_bytes(3) + int_bytes(bad) + int_bytes(0) + faces + vertices),
              gx_result::ok)
        << bad;
  }
}

}  // namespace
