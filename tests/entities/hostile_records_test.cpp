// A record stream holding every kind of this layer, truncated at every byte and with every
// byte overwritten: reading must fail cleanly or succeed, never crash, hang or leak.

#include "entity_test_util.h"
#include "kernel/entities/gx_arc.h"
#include "kernel/entities/gx_bspline.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_ellipse_arc.h"
#include "kernel/entities/gx_face.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_point.h"
#include "kernel/entities/gx_polyface_mesh.h"
#include "kernel/entities/gx_polygon.h"
#include "kernel/entities/gx_polygon_mesh.h"
#include "kernel/entities/gx_polyline.h"
#include "kernel/entities/gx_solid.h"
#include "platform/ui_service.h"

namespace {

// The list owns the entities until the function returns; they are serialized in list order into
// one stream. Adding a kind here means raising the count of 13 that the test expects.
Bytes every_kind() {
  Record_Writer w;
  std::vector<std::unique_ptr<GX_Object>> all;
  all.emplace_back(new GX_Line(Zy_Pt(1, 2), Zy_Pt(3, 4)));
  all.emplace_back(new GX_Point(Zy_Pt(5, 5)));
  all.emplace_back(new GX_Circle(Zy_Pt(0, 0), 2));
  all.emplace_back(new GX_Arc(Zy_Pt(0, 0), 2, 0, 1));
  all.emplace_back(new GX_Ellipse(Zy_Pt(0, 0), 3, 1, 0.5));
  all.emplace_back(new GX_Ellipse_Arc(Zy_Pt(0, 0), 3, 1, 0.5, 0.1, 2));
  all.emplace_back(new GX_Solid(Zy_Pt(0, 0), Zy_Pt(1, 0), Zy_Pt(1, 1), Zy_Pt(0, 1)));
  all.emplace_back(new GX_Face(3));
  auto* s = new GX_Bspline(4, 2);
  s->create_kont_array(8);
  all.emplace_back(s);
  auto* p = api_gx_create_polyline(3);
  // A non-zero bulge turns the segment that starts at the second vertex into an arc; 0.5 is the
  // tangent of a quarter of its angle, about 106 degrees in all.
  p->pline_pos()[1].bulge = 0.5;
  all.emplace_back(p);
  all.emplace_back(new GX_Polygon(Zy_Pt(1, 1), 2, 6));
  all.emplace_back(new GX_Polygon_Mesh(2, 2, 0, 0));
  auto* f = new GX_Polyface_Mesh(3, 1);
  f->set_size(4, 0);
  // Slots 0 to 2 get 1, 2 and 3, and the last slot gets 0.
  for (int k = 0; k < 4; ++k) f->set_face_pos(k < 3 ? k + 1 : 0, k);
  all.emplace_back(f);
  for (auto& o : all) EXPECT_EQ(o->serialize(w.io), gx_result::ok);
  return w.bytes();
}

TEST(HostileRecords, TruncatedAndOverwrittenStreamsFailCleanly) {
  zy::UiRecorder quiet;  // damaged counts are reported to the user
  const Bytes all = every_kind();
  {
    // Proves that the undamaged stream is readable and that its entities build, so later failures
    // come from the damage alone.
    GX_Drawing d;
    ASSERT_EQ(read_into(d, all), gx_result::ok);
    EXPECT_EQ(d.object_list().count(), 13);
    for (GX_Object* o = d.object_list().get_head(); o; o = o->next())
      static_cast<GX_Drawable*>(o)->build_draw();
  }
  // Runs from the empty stream to one byte short of the whole, with a fresh drawing each time so
  // that nothing carries over.
  for (size_t cut = 0; cut < all.size(); ++cut) {
    GX_Drawing d;
    read_into(d, Bytes(all.begin(), all.begin() + long(cut)));
  }
  for (size_t i = 0; i < all.size(); ++i)
    for (uint8_t v : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0xFF)}) {
      Bytes bad = all;
      // Skipped because the stream would equal the intact one checked above.
      if (bad[i] == v) continue;
      bad[i] = v;
      GX_Drawing d;
      // Refusal is a valid outcome; accepted entities must still build from their altered values.
      if (read_into(d, bad) == gx_result::ok)
        for (GX_Object* o = d.object_list().get_head(); o; o = o->next())
          static_cast<GX_Drawable*>(o)->build_draw();
    }
}

}  // namespace
