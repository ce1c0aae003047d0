// Solids and 3-D faces: records, hostile corner counts, metrics, picking, offsets, copies,
// transforms and drawing.

#include <limits>

#include "entity_test_util.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/display/gx_draw_node_kinds.h"
#include "kernel/entities/gx_face.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_solid.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_tran.h"

namespace {

constexpr double kPi = 3.141592653589793;

// The corners run counter-clockwise, which is what makes a positive offset shrink the square in
// the tests below.
GX_Solid unit_square() { return GX_Solid(Zy_Pt(0, 0), Zy_Pt(1, 0), Zy_Pt(1, 1), Zy_Pt(0, 1)); }

void expect_corners(const Zy_Pt_Set& s, std::initializer_list<Zy_Pt> want) {
  // The count is checked first because the loop indexes s by the wanted corners. A failed ASSERT
  // leaves only this helper; the calling test goes on.
  ASSERT_EQ(s.count(), int(want.size()));
  int i = 0;
  for (const Zy_Pt& p : want) expect_pt(s[i++], p.x, p.y, p.z, 1e-12);
}

TEST(GX_Solid, RecordBytesRoundTripAndHostileCounts) {
  GX_Solid s(Zy_Pt(1, 1), Zy_Pt(3, 1), Zy_Pt(3, 4), Zy_Pt(1, 4));
  const Bytes rec = record_of(s);
  // The corner count comes first, then the corners with x and y as steps from the one before: (3,
  // 1) after (1, 1) is written as (2, 0), and (1, 4) after (3, 4) as (-2, 0).
  const Bytes corners = int_bytes(4) + pos_bytes(1, 1, 0) + pos_bytes(2, 0, 0) + pos_bytes(0, 3, 0) +
                        pos_bytes(-2, 0, 0);
  ASSERT_TRUE(ends_with(rec, bytes_of({'D'}) + xdata_of(s) + corners));
  GX_Drawing d;
  ASSERT_EQ(read_into(d, rec), gx_result::ok);
  auto* back = only_entity<GX_Solid>(d);
  ASSERT_NE(back, nullptr);
  expect_corners(*back, {Zy_Pt(1, 1), Zy_Pt(3, 1), Zy_Pt(3, 4), Zy_Pt(1, 4)});

  // Cutting the corner data off leaves a valid start of a record, so each bad ending below is the
  // only reason for a refusal: a huge count with one corner behind it, a count of two with one
  // corner, and a corner that is not a number.
  const Bytes head(rec.begin(), rec.end() - long(corners.size()));
  for (const Bytes& bad : {head + int_bytes(0x7FFFFFFF) + pos_bytes(0, 0, 0),
                           head + int_bytes(2) + pos_bytes(0, 0, 0),
                           head + int_bytes(1) + pos_bytes(std::nan(""), 0, 0)}) {
    GX_Drawing b;
    EXPECT_NE(read_into(b, bad), gx_result::ok);
    // A refused record must leave no half-read entity in the drawing.
    EXPECT_EQ(b.object_list().count(), 0);
  }
}

TEST(GX_Solid, MetricsAndDisplay) {
  GX_Solid tri(3);
  tri.set_point(0, Zy_Pt(0, 0), 0);
  tri.set_point(1, Zy_Pt(3, 0), 0);
  // Here prop_end reaches the last corner, index 2. That completes a 3-4-5 triangle, with
  // perimeter 3 + 4 + 5 = 12 and area 3 * 4 / 2 = 6.
  tri.set_point(gx_prop::prop_end, Zy_Pt(3, 4), 0);
  tri.build_draw();
  // Three corners give four points, because the outline repeats the first to close itself.
  EXPECT_EQ(tri.segment_set().count(), 4);
  EXPECT_EQ(tri.segment_set()[3], Zy_Pt(0, 0));
  EXPECT_DOUBLE_EQ(tri.get_real(gx_prop::prop_length, 0), 12);
  EXPECT_DOUBLE_EQ(tri.get_real(gx_prop::prop_area, 0), 6);
  EXPECT_DOUBLE_EQ(tri.get_real(gx_prop::prop_angle, 0), 0);
  EXPECT_EQ(tri.get_int(gx_prop::prop_vertex_count, 0), 3);
  // This is the middle of the box 0 to 3 by 0 to 4, not the mean of the corners, which would be
  // (2, 1.33).
  expect_pt(tri.get_point(gx_prop::prop_centre, 0), 1.5, 2);
  ASSERT_NE(tri.draw_node(), nullptr);

  // No corners: no reads past the array, nothing built.
  GX_Solid empty;
  EXPECT_EQ(empty.get_real(gx_prop::prop_length, 0), 0.0);
  EXPECT_EQ(empty.get_real(gx_prop::prop_angle, 0), 0.0);
  EXPECT_EQ(empty.get_point(gx_prop::prop_start, 0), Zy_Pt());
  empty.build_draw();
  EXPECT_EQ(empty.draw_node(), nullptr);

  Zy_Loop loop;
  for (const Zy_Pt& p : {Zy_Pt(0, 0), Zy_Pt(2, 0), Zy_Pt(1, 2)}) loop.add(p);
  GX_Solid from_loop(loop);
  expect_corners(from_loop, {Zy_Pt(0, 0), Zy_Pt(2, 0), Zy_Pt(1, 2)});
  // The caller owns the loop that create_loop returns.
  std::unique_ptr<Zy_Loop> back(from_loop.create_loop());
  EXPECT_EQ(back->count(), 3);
  EXPECT_TRUE(back->closed());
}

TEST(GX_Solid, PickOffsetCopyAndTransform) {
  GX_Solid s(Zy_Pt(0, 0), Zy_Pt(10, 0), Zy_Pt(10, 10), Zy_Pt(0, 10));
  Zy_Pt_List scratch;
  Zy_Pt out;
  int code = 0, index = 0;
  // The point is 0.5 from the corner (10, 10), within the tolerance of 1, so the corner wins. (4,
  // 6) is 4 from the nearest edge and counts as inside, answering with itself, while (12, 6) is 2
  // outside.
  ASSERT_TRUE(s.pick(Zy_Pt(10.5, 10), scratch, 1.0, out, code, index, nullptr));
  EXPECT_EQ(code, gx_snap::snap_key_point);
  ASSERT_TRUE(s.pick(Zy_Pt(4, 6), scratch, 1.0, out, code, index, nullptr));
  EXPECT_EQ(code, gx_snap::snap_inside_area);
  EXPECT_EQ(out, Zy_Pt(4, 6));
  EXPECT_FALSE(s.pick(Zy_Pt(12, 6), scratch, 1.0, out, code, index, nullptr));

  GX_Solid in = unit_square();
  // Each edge moves by the distance and neighbouring edges are met again, so a square corner
  // shifts by 0.1 in both x and y. The negative distance below moves them outward.
  in.offset(0.1);
  expect_corners(in, {Zy_Pt(0.1, 0.1), Zy_Pt(0.9, 0.1), Zy_Pt(0.9, 0.9), Zy_Pt(0.1, 0.9)});
  GX_Solid outward = unit_square();
  outward.offset(-0.1);
  expect_corners(outward, {Zy_Pt(-0.1, -0.1), Zy_Pt(1.1, -0.1), Zy_Pt(1.1, 1.1), Zy_Pt(-0.1, 1.1)});
  // Collinear neighbours keep the end of the first offset edge; a repeated corner no NaN.
  GX_Solid straight(Zy_Pt(0, 0), Zy_Pt(1, 0), Zy_Pt(2, 0), Zy_Pt(1, 1));
  // Edges 0 and 1 both lie on y = 0 and have no single crossing, so corner 1 is simply (1, 0)
  // moved up by 0.5.
  straight.offset(0.5);
  expect_pt(straight[1], 1, 0.5);
  // The first edge has no length and therefore no direction to offset along.
  GX_Solid repeated(Zy_Pt(0, 0), Zy_Pt(0, 0), Zy_Pt(1, 0), Zy_Pt(0, 1));
  repeated.offset(0.1);
  EXPECT_TRUE(gx_corners::finite(repeated));

  // Copying into a smaller solid resizes it.
  GX_Solid small(2);
  // copy_to takes the pointer by reference: given an object of the right kind it fills that one,
  // and given another kind it returns false.
  GX_Object* into = &small;
  ASSERT_TRUE(s.copy_to(into));
  EXPECT_EQ(small.count(), 4);
  EXPECT_EQ(small[3], Zy_Pt(0, 10));
  GX_Line l;
  GX_Object* wrong = &l;
  EXPECT_FALSE(s.copy_to(wrong));

  s.build_draw();
  // A quarter turn takes (10, 0) to (0, 10). The corners, the outline points and the draw node
  // must all have moved, with no second build_draw between.
  s.translate(rotate_transf(kPi / 2), 1);
  expect_pt(s[1], 0, 10, 0, 1e-12);
  expect_pt(s.segment_set()[1], 0, 10, 0, 1e-12);
  auto* node = dynamic_cast<GX_Draw_Solid*>(s.draw_node());
  ASSERT_NE(node, nullptr);
  expect_pt((*node)[1], 0, 10, 0, 1e-12);
}

TEST(GX_Solid, DrawsFilled) {
  Context_Scope ctx;
  Raster r(20, 20);
  GX_Solid s(Zy_Pt(4, 4), Zy_Pt(16, 4), Zy_Pt(16, 16), Zy_Pt(4, 16));
  s.general().color(0x0000FF);
  s.build_draw();
  Zy_Tran view;
  r.q.SetColor(0x0000FF, false);  // as the renderer sets it for the entity
  s.draw(nullptr, r.q, view);
  EXPECT_EQ(r.at(10, 10), 0x0000FFu);
  EXPECT_EQ(r.at(2, 10), 0u);
}

TEST(GX_Face, RecordKeepsTheLowByteOfTheFlags) {
  GX_Face f(4);
  f.face_flag(0x10F);
  f[1] = Zy_Pt(1, 0, 2);
  const Bytes rec = record_of(f);
  // The flags take one byte, so 0x10F is kept as 0x0F. Only x and y are steps between corners; z
  // is written as it stands, which is why (0, 0, 0) after (1, 0, 2) is written as (-1, 0, 0) and
  // not with a z of -2.
  ASSERT_TRUE(ends_with(rec, bytes_of({'z'}) + xdata_of(f) + bytes_of({0x0F}) + int_bytes(4) +
                                 pos_bytes(0, 0, 0) + pos_bytes(1, 0, 2) + pos_bytes(-1, 0, 0) +
                                 pos_bytes(0, 0, 0)));
  GX_Drawing d;
  ASSERT_EQ(read_into(d, rec), gx_result::ok);
  auto* back = only_entity<GX_Face>(d);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->face_flag(), 0x000F);
  EXPECT_EQ((*back)[1], Zy_Pt(1, 0, 2));
}

// Bit i of the flags hides the edge from corner i to the next. 0x5 sets bits 0 and 2, which hides
// the bottom and top of the square and leaves its two sides. Edge 0 is drawn forwards and the
// others from their end corner back, so the expected log depends on that order. Fewer than three
// corners draw nothing.
TEST(GX_Face, DrawsOnlyTheVisibleEdgesOfTheCornersItHas) {
  Zy_Qdc q;
  Zy_Tran view;
  struct Case {
    std::vector<Zy_Pt> corners;
    uint16_t flags;
    std::vector<std::string> log;
  } cases[] = {
      {{Zy_Pt(0, 0), Zy_Pt(10, 0), Zy_Pt(10, 10), Zy_Pt(0, 10)}, 0x5,
       {"MoveToEx(10,10)", "LineTo(10,0)", "MoveToEx(0,0)", "LineTo(0,10)"}},
      {{Zy_Pt(0, 0), Zy_Pt(10, 0), Zy_Pt(10, 10)}, 0,
       {"MoveToEx(0,0)", "LineTo(10,0)", "MoveToEx(10,10)", "LineTo(10,0)", "MoveToEx(0,0)",
        "LineTo(10,10)"}},
      {{Zy_Pt(0, 0), Zy_Pt(10, 0)}, 0, {}},
      {{}, 0, {}},
  };
  for (const auto& c : cases) {
    HDC dc = zy_create_recording_dc(100, 100);
    GX_Face f(int(c.corners.size()));
    for (size_t i = 0; i < c.corners.size(); ++i) f[int(i)] = c.corners[i];
    f.face_flag(c.flags);
    f.draw(dc, q, view);
    std::vector<std::string> log;
    // Only the call and its arguments are compared. Polyline calls are kept as well, so that edges
    // drawn that way would show up as a difference.
    for (const auto& line : blanked_log(dc))
      if (line.rfind("MoveToEx", 0) == 0 || line.rfind("LineTo", 0) == 0 || line.rfind("Polyline", 0) == 0)
        log.push_back(line.substr(0, line.find(')') + 1));
    EXPECT_EQ(log, c.log) << c.corners.size();
    DeleteDC(dc);
  }
}

TEST(GX_Face, BoundsOffsetCopyAndTransform) {
  GX_Face two(2);
  // A face with two corners does not recompute its bounds, so the rectangle set here survives
  // build_draw. Its top is the larger y, hence (5, 6).
  two.rect().set_rect(Zy_Pt(5, 5), Zy_Pt(6, 6));
  two.build_draw();
  expect_pt(two.rect().lt(), 5, 6);

  GX_Face sq(4);
  sq[1] = Zy_Pt(10, 0);
  sq[2] = Zy_Pt(10, 10);
  sq[3] = Zy_Pt(0, 10);
  sq.build_draw();
  expect_pt(sq.rect().rb(), 10, 0);
  sq.face_flag(3);
  // Given a null pointer, copy_to makes the object itself and the caller deletes it.
  GX_Object* copy = nullptr;
  ASSERT_TRUE(sq.copy_to(copy));
  auto* c = dynamic_cast<GX_Face*>(copy);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->face_flag(), 3);
  EXPECT_EQ((*c)[2], Zy_Pt(10, 10));
  delete copy;
  GX_Solid other;
  GX_Object* wrong = &other;
  EXPECT_FALSE(sq.copy_to(wrong));

  sq.offset(1.0);
  expect_corners(sq, {Zy_Pt(1, 1), Zy_Pt(9, 1), Zy_Pt(9, 9), Zy_Pt(1, 9)});
  sq.translate(translate_transf(Zy_Vec(5, 0, 0)), 0);
  // The offset brought this corner from (0, 0) to (1, 1), and the move adds 5 to x.
  expect_pt(sq[0], 6, 1);
}

}  // namespace
