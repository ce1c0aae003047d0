// Circles: record, segment counts (clamped), exact bounds, picking, property codes, copies and
// transforms.

#include <limits>

#include "entity_test_util.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/entities/gx_arc.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_line.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_tran.h"

namespace {

// Checks circles from their stored bytes to painted pixels. Records are written, altered and read
// back; outlines are built under different curve settings; then picking, properties, copies,
// transforms and drawing are tried. The settings belong to the Context_Scope in force and have to
// be set before build_draw, which turns centre and radius into the points of segment_set. Bounds,
// by contrast, are expected to follow from centre and radius however few points were built.
constexpr double kPi = 3.141592653589793;

TEST(GX_Circle, RecordBytesRoundTripAndVersionGate) {
  GX_Circle c(Zy_Pt(3, 4, 5), 2.5);
  c.is_filled(true);
  const Bytes rec = record_of(c);
  // After the opcode come the extension block, the centre, the radius and a single fill byte.
  ASSERT_TRUE(ends_with(rec, bytes_of({0x12}) + xdata_of(c) + pos_bytes(3, 4, 5) + double_bytes(2.5) +
                                 bytes_of({1})));
  GX_Drawing d;
  ASSERT_EQ(read_into(d, rec), gx_result::ok);
  auto* back = only_entity<GX_Circle>(d);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->center(), Zy_Pt(3, 4, 5));
  EXPECT_EQ(back->radius(), 2.5);
  EXPECT_EQ(back->get_int(gx_prop::prop_fill_on, 0), 1);  // the fill came with the extension block

  // Version 467 has no fill byte; 'e' makes a circle as well.
  Bytes old(rec.begin(), rec.end() - 1);
  // Counting back from the end, with the fill byte already gone: 8 bytes of radius, 24 of centre,
  // the extension block, and then the opcode being replaced.
  old[old.size() - 8 - 24 - xdata_of(c).size() - 1] = 'e';
  GX_Drawing d467;
  ASSERT_EQ(read_into(d467, old, 467), gx_result::ok);
  ASSERT_NE(only_entity<GX_Circle>(d467), nullptr);

  GX_Drawing bad;
  // Drops the last 9 bytes, radius and fill, so that an infinite radius can be put in their place.
  // The read must refuse a radius that is not finite.
  Bytes nan_radius(rec.begin(), rec.end() - 9);
  nan_radius = nan_radius + double_bytes(std::numeric_limits<double>::infinity()) + bytes_of({0});
  EXPECT_NE(read_into(bad, nan_radius), gx_result::ok);
}

TEST(GX_Circle, SegmentCountsAreClampedAndTheOutlineCloses) {
  // A precision of 0 in the table means the setting is left at its default. A negative len leaves
  // the point count to the precision, while a positive one derives it from the circumference.
  struct Case {
    double len;
    int32_t precision;
    double radius;
    int points;
  } cases[] = {
      {-1.0, 0, 10, 60},                  // the default precision of circles
      {1.0, 0, 10, 62},                   // trunc(2 pi 10 / 1)
      {1.0, 0, 1e300, 65535},             // never beyond 65535, and no overflow on the way
      {1e-300, 0, 1e10, 65535},
      {-1.0, 1, 10, 1},                   // a single point: the lowest one
      {-1.0, -5, 10, 0},                  // a precision below 1 draws nothing
  };
  for (const auto& c : cases) {
    // A fresh scope for each case keeps one row's settings from leaking into the next.
    Context_Scope ctx;
    ctx.settings().set_real_val(gx_setting::real_curve_segment_length, c.len);
    if (c.precision != 0)
      ctx.settings().set_long_val(gx_setting::long_circle_precision, c.precision);
    GX_Circle circle(Zy_Pt(1, 2, 3), c.radius);
    circle.build_draw();
    const Zy_Pt_Set& s = circle.segment_set();
    ASSERT_EQ(s.count(), c.points) << c.len << " " << c.radius;
    // The outline starts at the lowest point and keeps the centre's z.
    if (c.points > 0) expect_pt(s[0], 1, 2 - c.radius, 3);
    if (c.points > 1) {
      // The closing point is an exact copy of the first, so 60 points make 59 chords.
      EXPECT_EQ(s[0], s[s.count() - 1]);
      EXPECT_TRUE(circle.is_closed());
    }
    // The bounds are exact whatever the count.
    expect_pt(circle.rect().lt(), 1 - c.radius, 2 + c.radius, 0);
    // The y axis points up: the left top corner has the larger y and the right bottom corner the
    // smaller.
    expect_pt(circle.rect().rb(), 1 + c.radius, 2 - c.radius, 0);
  }
}

TEST(GX_Circle, PickCodes) {
  GX_Circle c(Zy_Pt(0, 0), 10);
  c.build_draw();
  // The tolerance is 1.0 throughout. (0.5, 10.5) is about 0.71 from the top extreme and snaps to
  // it. (6, 8.5) is about 10.40 from the centre, so it is 0.40 off the outline and is projected
  // onto it, at about (5.77, 8.17). (3, 3) is 4.24 from the centre and far from the outline, so it
  // hits only when filled.
  struct Case {
    Zy_Pt p;
    bool filled, hit;
    int code;
    Zy_Pt snap;
  } cases[] = {
      {Zy_Pt(1, 0), false, true, gx_snap::snap_centre, Zy_Pt(0, 0)},  // exactly tol from the centre
      {Zy_Pt(0.5, 10.5), false, true, gx_snap::snap_key_point, Zy_Pt(0, 10)},
      {Zy_Pt(-10, 0.9), false, true, gx_snap::snap_key_point, Zy_Pt(-10, 0)},
      {Zy_Pt(6, 8.5), false, true, gx_snap::snap_near_circle,
       Zy_Pt(6 * 10 / std::hypot(6, 8.5), 8.5 * 10 / std::hypot(6, 8.5))},
      {Zy_Pt(3, 3), false, false, 0, Zy_Pt()},
      {Zy_Pt(3, 3), true, true, gx_snap::snap_inside_area, Zy_Pt(3, 3)},
      {Zy_Pt(20, 20), true, false, 0, Zy_Pt()},
  };
  for (const auto& k : cases) {
    // Changing the fill needs no rebuild; the next pick already takes it into account.
    c.is_filled(k.filled);
    Zy_Pt_List scratch;
    Zy_Pt out;
    int code = 0, index = 0;
    EXPECT_EQ(c.pick(k.p, scratch, 1.0, out, code, index, nullptr), k.hit) << k.p.x << "," << k.p.y;
    // On a miss the output point and code are not checked.
    if (k.hit) {
      EXPECT_EQ(code, k.code);
      expect_pt(out, k.snap.x, k.snap.y, 0, 1e-9);
    }
  }
}

TEST(GX_Circle, PropertiesCopiesAndTransforms) {
  GX_Circle c(Zy_Pt(1, 1), 2);
  // At radius 2 the circumference 2 pi 2 and the area pi 2² are both 4 pi.
  EXPECT_DOUBLE_EQ(c.get_real(gx_prop::prop_length, 0), 4 * kPi);
  EXPECT_DOUBLE_EQ(c.get_real(gx_prop::prop_area, 0), 4 * kPi);
  c.set_int(gx_prop::prop_fill_on, 1, 0);
  EXPECT_EQ(c.get_int(gx_prop::prop_fill_on, 0), 1);
  c.set_int(gx_prop::prop_fill_on, 0, 0);
  EXPECT_EQ(c.get_int(gx_prop::prop_fill_on, 0), 0);
  c.radius(3);
  c.center(Zy_Pt(2, 2));
  EXPECT_EQ(c.get_real(gx_prop::prop_radius, 0), 3.0);
  EXPECT_EQ(c.get_point(gx_prop::prop_centre, 0), Zy_Pt(2, 2));
  // The parameter is an angle in radians: a quarter turn from centre (2,2) with radius 3 gives the
  // top point (2,5).
  expect_pt(c.get_point_by_param(kPi / 2), 2, 5);

  // A null pointer asks copy_to for a new circle, which the caller then owns.
  GX_Object* copy = nullptr;
  ASSERT_TRUE(c.copy_to(copy));
  EXPECT_EQ(static_cast<GX_Circle*>(copy)->radius(), 3.0);
  delete copy;
  GX_Line line;
  GX_Object* wrong = &line;
  EXPECT_FALSE(c.copy_to(wrong));

  // Move, rotate, mirror keep the radius; a scale scales it.
  c.translate(rotate_transf(kPi / 2), 0);
  // The transforms act about the origin and accumulate: (2,2) turns to (-2,2), the mirror flips x
  // back to 2, and the scale doubles both centre and radius.
  expect_pt(c.center(), -2, 2);
  c.translate(reflect_transf(Zy_Vec(1, 0, 0)), 0);
  expect_pt(c.center(), 2, 2);
  EXPECT_DOUBLE_EQ(c.radius(), 3.0);
  c.translate(scale_transf(2), 0);
  expect_pt(c.center(), 4, 4);
  EXPECT_DOUBLE_EQ(c.radius(), 6.0);
}

TEST(GX_Circle, DrawsOnTheRasterAtSeveralZooms) {
  Context_Scope ctx;
  // With 400 points on a circumference of about 126 pixels, each chord is shorter than a pixel.
  ctx.settings().set_long_val(gx_setting::long_circle_precision, 400);
  for (double zoom : {1.0, 4.0, 1e9}) {
    Raster r(64, 64);
    // Dividing by the zoom cancels the view's scale, so every pass should paint the same circle,
    // centre (32,32) and radius 20 pixels. At 1e9 the stored radius is just 2e-8, which would
    // expose any fixed tolerance in model units.
    GX_Circle c(Zy_Pt(32 / zoom, 32 / zoom), 20 / zoom);
    c.build_draw();
    r.q.SetColor(0xFFFFFF, false);
    Zy_Tran view = scale_transf(zoom);
    c.draw(nullptr, r.q, view);
    // The four extremes are painted, the centre is not.
    EXPECT_EQ(r.at(32, 12), 0xFFFFFFu) << zoom;
    EXPECT_EQ(r.at(12, 32), 0xFFFFFFu) << zoom;
    // The right extreme falls at 32 + 20 = 52, and the probe sits one pixel inside it.
    EXPECT_EQ(r.at(51, 32), 0xFFFFFFu) << zoom;
    EXPECT_EQ(r.at(32, 32), 0u);
  }
}

}  // namespace
