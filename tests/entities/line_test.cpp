// Lines, rays and construction lines: records, property codes, picking, transforms, copies,
// and the notice a save gives for the kinds the file cannot hold.

#include <limits>

#include "entity_test_util.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_point.h"
#include "kernel/entities/gx_ray.h"
#include "kernel/entities/gx_xline.h"
#include "platform/ui_service.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_tran.h"

namespace {

// Checks straight-line geometry by building objects in memory, running one operation and comparing
// with values worked out by hand. Record tests serialize an object to bytes, match or alter those
// bytes, and read them into a fresh drawing. Geometry tests read results back through the point
// getters and the display set, which is filled by build_draw and shares storage with a line's own
// ends. The construction-line test instead goes through a real save and load in a temporary
// directory, with a recorder collecting the notices.
constexpr double kPi = 3.141592653589793;

TEST(GX_Line, RecordBytesAndRoundTrip) {
  GX_Line l(Zy_Pt(1, 2, 3), Zy_Pt(4, 6, 5));
  l.general().color(0x0000FF);
  const Bytes rec = record_of(l);
  // The second triple is mixed: x and y are offsets from the start (4-1=3, 6-2=4), but z is the
  // end's own 5, not the difference 2. Reader and writer must agree on this.
  EXPECT_TRUE(ends_with(rec, bytes_of({'L'}) + xdata_of(l) + pos_bytes(1, 2, 3) + pos_bytes(3, 4, 5)));

  GX_Drawing d;
  ASSERT_EQ(read_into(d, rec), gx_result::ok);
  auto* back = only_entity<GX_Line>(d);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->object_id(), gx_id::id_line);
  EXPECT_EQ(back->start(), Zy_Pt(1, 2, 3));
  EXPECT_EQ(back->end(), Zy_Pt(4, 6, 5));
  EXPECT_EQ(back->general().color(), 0x0000FF);
  EXPECT_EQ(back->drawing(), &d);

  // The older opcode 0x0B carries the same operands.
  Bytes old = rec;
  // The opcode sits before the attribute data and two points of 3 doubles, so it is 1 + 48 = 49
  // bytes plus the attribute size from the end. The range covers that single byte, so an equal
  // value elsewhere is untouched.
  std::replace(old.end() - long(xdata_of(l).size() + 49), old.end() - long(xdata_of(l).size() + 48),
               uint8_t('L'), uint8_t(0x0B));
  GX_Drawing d2;
  ASSERT_EQ(read_into(d2, old), gx_result::ok);
  ASSERT_NE(only_entity<GX_Line>(d2), nullptr);
}

TEST(GX_Line, HostileRecordsAreRefused) {
  GX_Line l(Zy_Pt(1, 2, 3), Zy_Pt(4, 6, 5));
  const Bytes rec = record_of(l);
  const Bytes tail = pos_bytes(1, 2, 3) + pos_bytes(3, 4, 5);
  // Keeps the opcode and attributes intact, so a refusal can only come from the coordinates
  // appended below.
  const Bytes head(rec.begin(), rec.end() - long(tail.size()));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A NaN in the start, an infinity in the offset, and a record cut off before its second point.
  for (const Bytes& bad : {head + pos_bytes(nan, 2, 3) + pos_bytes(3, 4, 5),
                           head + pos_bytes(1, 2, 3) + pos_bytes(3, inf, 5),
                           head + pos_bytes(1, 2, 3)}) {
    GX_Drawing d;
    EXPECT_NE(read_into(d, bad), gx_result::ok);
    // A failed read must not leave a half-filled line in the drawing.
    EXPECT_EQ(d.object_list().count(), 0);
  }
}

TEST(GX_Ray, IsWrittenAsALineWithItsOwnAttributes) {
  GX_Line first(Zy_Pt(0, 0), Zy_Pt(1, 0));
  first.general().color(0x00FF00);
  GX_Ray ray(Zy_Pt(5, 5), Zy_Pt(6, 7));
  // Differs from the first line's colour on purpose: both go through one writer, so a ray that
  // skipped its own attributes would come back green like its predecessor.
  ray.general().color(0x0000FF);
  Record_Writer w;
  ASSERT_EQ(first.serialize(w.io), gx_result::ok);
  ASSERT_EQ(ray.serialize(w.io), gx_result::ok);
  GX_Drawing d;
  ASSERT_EQ(read_into(d, w.bytes()), gx_result::ok);
  ASSERT_EQ(d.object_list().count(), 2);
  auto* back = dynamic_cast<GX_Line*>(d.object_list().get_tail());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->object_id(), gx_id::id_line);
  EXPECT_EQ(back->start(), Zy_Pt(5, 5));
  EXPECT_EQ(back->end(), Zy_Pt(6, 7));
  EXPECT_EQ(back->general().color(), 0x0000FF);

  // No display points kept; copies and pieces are plain lines.
  ray.build_draw();
  EXPECT_EQ(ray.segment_set().count(), 0);
  GX_Object* copy = nullptr;
  // A null target makes copy_to allocate the object, and the caller deletes it.
  ASSERT_TRUE(ray.copy_to(copy));
  EXPECT_EQ(copy->object_id(), gx_id::id_line);
  delete copy;
  GX_Geom* piece = nullptr;
  ASSERT_TRUE(ray.build_by_param(piece, 0.0, 1.0));
  EXPECT_EQ(piece->object_id(), gx_id::id_line);
  delete piece;
}

TEST(GX_Line, PropertyCodes) {
  GX_Line l(Zy_Pt(1, 1, 2), Zy_Pt(4, 5, 0));
  EXPECT_EQ(l.get_point(0, 0), Zy_Pt(1, 1, 2));
  EXPECT_EQ(l.get_point(1, 0), Zy_Pt(4, 5, 0));
  expect_pt(l.get_point(gx_prop::prop_middle, 0), 2.5, 3, 1);
  EXPECT_EQ(l.get_int(gx_prop::prop_vertex_count, 0), 2);
  // Length is measured in space, with z: offsets 3, 4, -2 give the root of 29. The angle below
  // uses x and y only.
  EXPECT_DOUBLE_EQ(l.get_real(gx_prop::prop_length, 0), std::sqrt(9 + 16 + 4));
  EXPECT_NEAR(l.get_real(gx_prop::prop_angle, 0), std::atan2(4, 3), 1e-12);

  // The angle setter keeps the length and puts the end at the start's z.
  GX_Line m(Zy_Pt(0, 0, 1), Zy_Pt(3, 4, 1));
  m.set_real(gx_prop::prop_angle, kPi / 2, 0);
  expect_pt(m.end(), 0, 5, 1);
  m.set_real(gx_prop::prop_length, 10, 0);
  expect_pt(m.end(), 0, 10, 1);

  // A line without length keeps +x for its direction: no NaN.
  GX_Line z(Zy_Pt(2, 2), Zy_Pt(2, 2));
  z.set_real(gx_prop::prop_length, 3, 0);
  expect_pt(z.end(), 5, 2);
  // The parameter is a distance, so 1 lands one unit along +x from (2,2).
  expect_pt(GX_Line(Zy_Pt(2, 2), Zy_Pt(2, 2)).get_point_by_param(1), 3, 2);

  // Parameters: the straight distance from the start, not the projection.
  EXPECT_DOUBLE_EQ(m.get_param(Zy_Pt(3, 4, 1)), 5.0);
  Zy_Pt_List pts;
  // False does not mean an empty result: both ends are still added.
  EXPECT_FALSE(m.get_pt_list(pts, 0));
  EXPECT_EQ(pts.count(), 2);
}

TEST(GX_Line, SettersRecordOnlyWhatTheyChange) {
  Recording rec;
  GX_Line l(Zy_Pt(0, 0), Zy_Pt(1, 0));
  // Taken after construction, so only steps from the setters count.
  const int base = rec.steps();
  // No point has code -7, so nothing changes and no undo step may appear.
  l.set_point(-7, Zy_Pt(9, 9), 0);
  EXPECT_EQ(rec.steps(), base);
  l.end(Zy_Pt(2, 0));
  EXPECT_EQ(rec.steps(), base + 1);
  rec.undo();
  EXPECT_EQ(l.end(), Zy_Pt(1, 0));
}

TEST(GX_Line, PickCodes) {
  GX_Line l(Zy_Pt(0, 0), Zy_Pt(10, 0));
  struct Case {
    Zy_Pt p;
    bool hit;
    int code;
    Zy_Pt snap;
  } cases[] = {
      {Zy_Pt(0, 1), true, gx_snap::snap_start, Zy_Pt(0, 0)},  // exactly tol from the start
      {Zy_Pt(10.5, 0), true, gx_snap::snap_end, Zy_Pt(10, 0)},
      {Zy_Pt(5, 0.9), true, gx_snap::snap_middle, Zy_Pt(5, 0)},  // midpoint strictly closer
      {Zy_Pt(5, 1), false, 0, Zy_Pt()},  // the segment needs strictly closer too
      {Zy_Pt(3, 0.5), true, gx_snap::snap_near_line, Zy_Pt(3, 0)},
      {Zy_Pt(3, 1.5), false, 0, Zy_Pt()},
      {Zy_Pt(12, 0), false, 0, Zy_Pt()},
  };
  // With tolerance 1, ends win first and accept a distance equal to it; the midpoint and then the
  // segment need less. So (3,0.5), over 2 from the midpoint, falls through to the segment and
  // snaps to its foot (3,0).
  for (const auto& c : cases) {
    Zy_Pt_List scratch;
    Zy_Pt out;
    int code = 0, index = 0;
    // No tool: the plan-view rule, never a crash.
    EXPECT_EQ(l.pick(c.p, scratch, 1.0, out, code, index, nullptr), c.hit) << c.p.x << "," << c.p.y;
    if (c.hit) {
      EXPECT_EQ(code, c.code);
      expect_pt(out, c.snap.x, c.snap.y);
    }
  }
  // A vertical line is picked beside it within the widened box.
  GX_Line v(Zy_Pt(0, 0), Zy_Pt(0, 10));
  Zy_Pt_List scratch;
  Zy_Pt out;
  int code = 0, index = 0;
  EXPECT_TRUE(v.pick(Zy_Pt(0.5, 3), scratch, 1.0, out, code, index, nullptr));
  EXPECT_EQ(code, gx_snap::snap_near_line);
}

TEST(GX_Line, TransformsMoveThePointsAndTheDisplay) {
  const Zy_Tran cases[] = {translate_transf(Zy_Vec(5, -2, 1)), rotate_transf(kPi / 3),
                           scale_transf(2.5), reflect_transf(Zy_Vec(1, 0, 0))};
  for (const Zy_Tran& t : cases) {
    GX_Line l(Zy_Pt(1, 2), Zy_Pt(-3, 4));
    l.build_draw();
    l.translate(t, 1);
    const Zy_Pt a = Zy_Pt(1, 2) * t, b = Zy_Pt(-3, 4) * t;
    expect_pt(l.start(), a.x, a.y, a.z);
    expect_pt(l.end(), b.x, b.y, b.z);
    ASSERT_EQ(l.segment_set().count(), 2);
    expect_pt(l.segment_set()[1], b.x, b.y, b.z);
    // The display points are the line's own ends, shown in place: they follow in mode 0 too,
    // and mode 1 must not move them a second time.
    GX_Line m(Zy_Pt(1, 2), Zy_Pt(-3, 4));
    m.build_draw();
    m.translate(t, 0);
    expect_pt(m.segment_set()[1], b.x, b.y, b.z);
    // Compares addresses, not values: the display set points at the line's own array.
    EXPECT_EQ(m.segment_set().points(), m.points());
  }
}

TEST(GX_Line, DisplayCopiesAndRebuildsStayApartFromTheLine) {
  GX_Line l(Zy_Pt(1, 2), Zy_Pt(3, 4));
  l.build_draw();
  // The second build starts from a set that already shows the line's own points, and must leave
  // them intact.
  l.build_draw();
  Zy_Pt_Set copy = l.segment_set();
  // A copied set has its own storage, so this write must not reach the line.
  copy[0] = Zy_Pt(9, 9);
  expect_pt(l.start(), 1, 2);
  GX_Object* target = nullptr;
  ASSERT_TRUE(l.copy_to(target));
  auto* other = static_cast<GX_Line*>(target);
  other->build_draw();
  // No rebuild follows, yet the copy's display must show the new start while the source's stays
  // put.
  other->start(Zy_Pt(7, 7));
  expect_pt(l.segment_set()[0], 1, 2);
  expect_pt(other->segment_set()[0], 7, 7);
  delete other;
}

TEST(GX_Line, CopyChecksTheTargetKind) {
  GX_Line l(Zy_Pt(1, 2), Zy_Pt(3, 4));
  l.general().color(0x123456);
  GX_Object* copy = nullptr;
  ASSERT_TRUE(l.copy_to(copy));
  auto* c = dynamic_cast<GX_Line*>(copy);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->end(), Zy_Pt(3, 4));
  EXPECT_EQ(c->general().color(), 0x123456);
  delete copy;

  GX_Ray ray;
  GX_Object* into_ray = &ray;
  // An existing target is filled in place; a ray accepts a line's data, while the point below is
  // refused and keeps its value.
  EXPECT_TRUE(l.copy_to(into_ray));
  EXPECT_EQ(ray.start(), Zy_Pt(1, 2));
  GX_Point p;
  GX_Object* into_point = &p;
  EXPECT_FALSE(l.copy_to(into_point));
  EXPECT_EQ(p.point(), Zy_Pt());
}

TEST(GX_Xline, LeftOutOfTheSaveWithOneNotice) {
  Temp_Dir dir;
  zy::UiRecorder ui;
  GX_Drawing d;
  d.add_object(new GX_Line(Zy_Pt(0, 0), Zy_Pt(1, 1)));
  d.add_object(new GX_Xline(Zy_Pt(0, 0), Zy_Pt(1, 0)));
  d.add_object(new GX_Xline(Zy_Pt(0, 0), Zy_Pt(0, 1)));
  GX_Krx_Stream io;
  io.drawing(&d);
  const std::string path = dir.file("x.krx");
  // Leaving objects out does not fail the save; both construction lines share one notice that
  // carries their count.
  ASSERT_TRUE(io.save_jxn(path.c_str()));
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_NE(ui.entries()[0].text.find("construction line: 2"), std::string::npos);

  GX_Drawing back;
  GX_Krx_Stream in;
  in.drawing(&back);
  ASSERT_TRUE(in.load_jxn(path.c_str()));
  ASSERT_EQ(back.object_list().count(), 1);
  EXPECT_EQ(back.object_list().get_head()->object_id(), gx_id::id_line);

  // A drawing without such objects saves without a word.
  ui.clear();
  ASSERT_TRUE(in.save_jxn(dir.file("y.krx").c_str()));
  EXPECT_EQ(ui.count(), 0u);
}

}  // namespace
