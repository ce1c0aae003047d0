// Regular polygons: the outline, its record (now with attributes) and hostile counts,
// picking, and transforms that survive a rebuild.

#include "entity_test_util.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_polygon.h"
#include "platform/ui_service.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_tran.h"

namespace {

// Builds regular polygons from a centre, a radius and a point count, and checks the outline that
// build_draw produces. The count includes the closing point, so a square has the count 5. A
// rotation is kept with the entity and survives a rebuild and a copy, but not the saved record,
// which is why saving reports it. The record tests also feed in impossible counts and expect the
// reader to refuse them.
constexpr double kPi = 3.141592653589793;

// A wrong count returns from the helper at once, so the loop cannot read past the end of the set.
// The calling test carries on after that.
void expect_outline(const Zy_Pt_Set& s, std::initializer_list<Zy_Pt> want) {
  ASSERT_EQ(s.count(), int(want.size()));
  int i = 0;
  for (const Zy_Pt& p : want) expect_pt(s[i++], p.x, p.y, p.z, 1e-12);
}

TEST(GX_Polygon, OutlineFromCentreRadiusAndCount) {
  // Count 5 means four steps of 90 degrees, starting below the centre at (0, -1) and going
  // counter-clockwise back to the start.
  GX_Polygon sq(Zy_Pt(0, 0), 1, 5);
  sq.build_draw();
  expect_outline(sq.segment_set(), {Zy_Pt(0, -1), Zy_Pt(1, 0), Zy_Pt(0, 1), Zy_Pt(-1, 0), Zy_Pt(0, -1)});
  // Three points are two steps of 180 degrees: the outline goes up and comes back. With a count of
  // 2 there is no outline at all.
  GX_Polygon three(Zy_Pt(0, 0), 1, 3);
  three.build_draw();
  expect_outline(three.segment_set(), {Zy_Pt(0, -1), Zy_Pt(0, 1), Zy_Pt(0, -1)});
  GX_Polygon two(Zy_Pt(0, 0), 1, 2);
  two.build_draw();
  EXPECT_EQ(two.segment_set().count(), 0);
  GX_Polygon tri(Zy_Pt(0, 0), 1, 4);
  tri.build_draw();
  EXPECT_EQ(tri.segment_set().count(), 4);
}

TEST(GX_Polygon, RecordKeepsAttributesAndRefusesHugeCounts) {
  GX_Polygon p(Zy_Pt(1, 2, 3), 4, 7);
  p.general().color(0x0000FF);
  const Bytes rec = record_of(p);
  // Centre, radius and count end the record. The colour lies in the bytes before them and is
  // checked after reading.
  ASSERT_TRUE(ends_with(rec, bytes_of({0x10}) + pos_bytes(1, 2, 3) + double_bytes(4) + int_bytes(7)));
  GX_Drawing d;
  ASSERT_EQ(read_into(d, rec), gx_result::ok);
  auto* back = only_entity<GX_Polygon>(d);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->center(), Zy_Pt(1, 2, 3));
  EXPECT_EQ(back->count(), 7);
  EXPECT_EQ(back->general().color(), 0x0000FF);

  // The count is the last 4 bytes, so cutting these off lets a bad one be appended.
  const Bytes head(rec.begin(), rec.end() - 4);
  for (int32_t bad : {-1, 65537, 0x7FFFFFFF}) {
    GX_Drawing b;
    EXPECT_NE(read_into(b, head + int_bytes(bad)), gx_result::ok) << bad;
  }
  // The property setter refuses a huge count as well, and the old value 7 stays.
  p.set_int(gx_prop::prop_vertex_count, 1 << 30, 0);
  EXPECT_EQ(p.count(), 7);
}

TEST(GX_Polygon, PickCornersAndEdges) {
  GX_Polygon sq(Zy_Pt(0, 0), 10, 5);
  sq.build_draw();
  Zy_Pt_List scratch;
  Zy_Pt out;
  int code = 0, index = 0;
  // A corner at exactly the tolerance counts as a hit.
  ASSERT_TRUE(sq.pick(Zy_Pt(11, 0), scratch, 1.0, out, code, index, nullptr));  // exactly tol
  EXPECT_EQ(code, gx_snap::snap_key_point);
  expect_pt(out, 10, 0, 0, 1e-9);
  // The edge from (0, -10) to (10, 0) passes about 0.42 from the cursor, and the nearest point on
  // it is (5, -5). The corners are too far away to win.
  ASSERT_TRUE(sq.pick(Zy_Pt(5.3, -5.3), scratch, 1.0, out, code, index, nullptr));
  EXPECT_EQ(code, gx_snap::snap_near_polyline);
  expect_pt(out, 5, -5, 0, 1e-9);
  // The centre is about 7.07 from the edges: the inside of a polygon is not a hit.
  EXPECT_FALSE(sq.pick(Zy_Pt(0, 0), scratch, 1.0, out, code, index, nullptr));
}

TEST(GX_Polygon, TransformsSurviveARebuildAndCopies) {
  GX_Polygon p(Zy_Pt(1, 0), 1, 5);
  p.build_draw();
  // Scaling about the origin moves the centre from (1, 0) to (2, 0) as well as doubling the
  // radius.
  p.translate(scale_transf(2), 0);
  EXPECT_DOUBLE_EQ(p.radius(), 2);
  expect_pt(p.center(), 2, 0);
  p.translate(rotate_transf(kPi / 4), 0);
  // Taken by value, because build_draw replaces the set. If the turn were not stored, the rebuilt
  // outline would start below the centre again.
  const Zy_Pt first = p.segment_set()[0];
  p.build_draw();
  expect_pt(p.segment_set()[0], first.x, first.y, 0, 1e-9);
  // The extents are those of the outline drawn: the turned square is upright now.
  EXPECT_NEAR(p.rect().lt().x, p.center().x - std::sqrt(2.0), 1e-9);

  GX_Object* copy = nullptr;
  ASSERT_TRUE(p.copy_to(copy));
  auto* c = static_cast<GX_Polygon*>(copy);
  c->build_draw();
  expect_pt(c->segment_set()[0], first.x, first.y, 0, 1e-9);
  delete copy;
  GX_Line l;
  GX_Object* wrong = &l;
  EXPECT_FALSE(p.copy_to(wrong));
}

// The KRX record holds centre, radius and count only: a turned polygon reopens upright, and the
// save says so once; an upright one saves without a word.
TEST(GX_Polygon, ASaveNamesTheTurnItCannotKeep) {
  Temp_Dir dir;
  zy::UiRecorder ui;
  GX_Drawing d;
  auto* turned = new GX_Polygon(Zy_Pt(0, 0), 1, 5);
  // A turn by pi / 7 does not map the square onto itself, so the loss on saving is real.
  turned->translate(rotate_transf(kPi / 7), 0);
  d.add_object(turned);
  d.add_object(new GX_Polygon(Zy_Pt(5, 0), 1, 5));
  GX_Krx_Stream io;
  io.drawing(&d);
  ASSERT_TRUE(io.save_jxn(dir.file("p.krx").c_str()));
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_NE(ui.entries()[0].text.find("turn of a regular polygon (saved upright): 1"),
            std::string::npos)
      << ui.entries()[0].text;

  GX_Drawing back;
  GX_Krx_Stream in;
  in.drawing(&back);
  ASSERT_TRUE(in.load_jxn(dir.file("p.krx").c_str()));
  EXPECT_EQ(back.object_list().count(), 2);
  // The first message has to be cleared, or it would be counted again. After reopening, both
  // polygons are upright, so the second save has nothing to report.
  ui.clear();
  ASSERT_TRUE(in.save_jxn(dir.file("q.krx").c_str()));
  EXPECT_EQ(ui.count(), 0u);
}

}  // namespace
