// Point entities: record with its version gate, the one-byte type, picking, drawing.

#include "entity_test_util.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_point.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_tran.h"

namespace {

// Follows a point entity through its saved record, its property codes, picking, copying and
// drawing. A record is compared byte by byte, read back into a drawing, then shortened or altered
// to test the older layout and a damaged size. The drawing test works on a small raster inside a
// context whose settings it changes, and checks single pixels. Display data has to be built before
// a transform can be seen in the segment set.
TEST(GX_Point, RecordBytesRoundTripAndVersionGate) {
  GX_Point p(Zy_Pt(2, 3, 4));
  p.point_type(3);
  p.size(2.5);
  const Bytes rec = record_of(p);
  const Bytes own = bytes_of({0x19}) + xdata_of(p) + pos_bytes(2, 3, 4) + bytes_of({3}) + double_bytes(2.5);
  ASSERT_TRUE(ends_with(rec, own));

  GX_Drawing d;
  ASSERT_EQ(read_into(d, rec), gx_result::ok);
  auto* back = only_entity<GX_Point>(d);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->point(), Zy_Pt(2, 3, 4));
  EXPECT_EQ(back->point_type(), 3);
  EXPECT_EQ(back->size(), 2.5);

  // A version-450 file has neither type nor size.
  const Bytes old(rec.begin(), rec.end() - 9);
  GX_Drawing d450;
  ASSERT_EQ(read_into(d450, old, 450), gx_result::ok);
  back = only_entity<GX_Point>(d450);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->point_type(), 1);
  EXPECT_EQ(back->size(), 1.0);

  // A size that is not finite is damage.
  GX_Drawing bad;
  const Bytes nan_size = Bytes(rec.begin(), rec.end() - 8) + double_bytes(std::nan(""));
  EXPECT_NE(read_into(bad, nan_size), gx_result::ok);
}

TEST(GX_Point, TypesAboveAByteAreHeldTo255) {
  GX_Point p;
  p.point_type(300);
  EXPECT_EQ(p.point_type(), 255);
  // Values are held to 0..255 rather than cut to their low byte: 70000 would otherwise become 112,
  // and -4 would become 252.
  p.set_int(gx_prop::prop_point_type, 70000, 0);
  EXPECT_EQ(p.get_int(gx_prop::prop_point_type, 0), 255);
  p.set_int(gx_prop::prop_point_type, -4, 0);
  EXPECT_EQ(p.get_int(gx_prop::prop_point_type, 0), 0);
  // 44 is what 300 would become if cut to a byte; here it is an ordinary value and must pass
  // unchanged.
  p.set_int(gx_prop::prop_point_type, 44, 0);
  EXPECT_EQ(p.get_int(gx_prop::prop_point_type, 0), 44);
  p.set_real(gx_prop::prop_point_size, 3.5, 0);
  EXPECT_EQ(p.get_real(gx_prop::prop_point_size, 0), 3.5);
  // Every point code reads and writes the position.
  p.set_point(gx_prop::prop_centre, Zy_Pt(1, 1), 0);
  // The code 7 differs from the one used to set the point, yet it returns the same position.
  EXPECT_EQ(p.get_point(7, 0), Zy_Pt(1, 1));
}

TEST(GX_Point, PickCopyAndTransform) {
  GX_Point p(Zy_Pt(1, 1));
  Zy_Pt_List scratch;
  Zy_Pt out;
  int code = 0, index = 0;
  // The comparison is strict: a distance of 1 with a tolerance of 1 misses, while 0.5 hits.
  EXPECT_FALSE(p.pick(Zy_Pt(2, 1), scratch, 1.0, out, code, index, nullptr));  // exactly tol
  EXPECT_TRUE(p.pick(Zy_Pt(1.5, 1), scratch, 1.0, out, code, index, nullptr));
  EXPECT_EQ(code, gx_snap::snap_point);
  // The snap returns the entity's own position, not the cursor at (1.5, 1).
  EXPECT_EQ(out, Zy_Pt(1, 1));

  // Both values differ from the defaults of 1, so a copy that forgot them would be noticed.
  p.point_type(4);
  p.size(6);
  GX_Object* copy = nullptr;
  ASSERT_TRUE(p.copy_to(copy));
  auto* c = dynamic_cast<GX_Point*>(copy);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->point_type(), 4);
  EXPECT_EQ(c->size(), 6.0);
  delete copy;
  GX_Line l;
  GX_Object* other = &l;
  EXPECT_FALSE(p.copy_to(other));

  // Built first so that a segment set exists; the transform must then move the stored position and
  // the display point together.
  p.build_draw();
  p.translate(translate_transf(Zy_Vec(2, 3)), 1);
  EXPECT_EQ(p.point(), Zy_Pt(3, 4));
  EXPECT_EQ(p.segment_set()[0], Zy_Pt(3, 4));
}

TEST(GX_Point, DrawsItsMarkerInItsColourOnTheSurface) {
  Context_Scope ctx;
  Raster r(40, 40);
  GX_Point p(Zy_Pt(20, 20));
  p.general().color(0x0000FF);
  p.point_type(0);  // square of half-width size
  p.size(3.9);      // truncated to 3
  p.build_draw();
  Zy_Tran view;
  p.draw(nullptr, r.q, view);
  EXPECT_EQ(r.at(20, 20), 0x0000FFu);
  // With a half-width of 3 the corner of the square is 20 + 3 = 23 on both axes, and x = 25 lies
  // outside.
  EXPECT_EQ(r.at(23, 23), 0x0000FFu);
  EXPECT_EQ(r.at(25, 20), 0u);
  // A colour equal to the background is drawn as its complement.
  ctx.settings().set_long_val(gx_setting::long_background_colour, 0x0000FF);
  GX_Point q(Zy_Pt(5, 5));
  q.general().color(0x0000FF);
  q.point_type(0);
  q.draw(nullptr, r.q, view);
  // 0xFFFFFF less 0x0000FF is 0xFFFF00.
  EXPECT_EQ(r.at(5, 5), 0xFFFF00u);
  // No surface device context: nothing happens.
  Zy_Qdc none;
  q.draw(nullptr, none, view);
}

}  // namespace
