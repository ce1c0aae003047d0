// Hatch, image and OLE records truncated at every byte and with every byte overwritten:
// reading fails cleanly or succeeds, and what is read builds and draws within bounds.

#include "entity_test_util.h"
#include "kernel/entities/gx_hatch.h"
#include "kernel/entities/gx_image.h"
#include "kernel/entities/gx_ole.h"
#include "platform/ui_service.h"
#include "tests/zyimage/test_support.h"
#include "zybase/zy_loop.h"
#include "zyimage/cx_image.h"

namespace {

// Appends a hatch, an image and an OLE object to one stream. Island, gradient and vector points
// are switched on so that damage also lands in the bytes of those optional parts.
Bytes fill_kinds() {
  Record_Writer w;
  // The reader's drawing keeps display data by default, so the writer's must say the same.
  GX_Drawing src;
  GX_Hatch h;
  h.drawing(&src);
  auto* outer = new Zy_Loop();
  for (const Zy_Pt& p : {Zy_Pt(0, 0), Zy_Pt(10, 0), Zy_Pt(10, 10), Zy_Pt(0, 10)}) outer->add(p);
  auto* island = new Zy_Loop();
  for (const Zy_Pt& p : {Zy_Pt(4, 4), Zy_Pt(6, 4), Zy_Pt(5, 6)}) island->add(p);
  h.loop_add(outer);
  h.loop_add(island);
  h.get_hatchtype()->name("P");
  h.get_hatchtype()->add_define_string("45, 0,0, 0,1, 1,-.5,0,-.5");
  h.get_hatchtype()->patterntype(3);
  h.is_gradient(true);
  h.gradient_name("CYLINDER");
  h.build_draw();
  EXPECT_EQ(h.serialize(w.io), gx_result::ok);

  CxImage pic = zyimage_test::make_pattern(4, 3);
  std::vector<BYTE> png;
  EXPECT_TRUE(pic.Encode(png, CXIMAGE_FORMAT_PNG));
  GX_Image img;
  img.image(new CxImage(png.data(), DWORD(png.size()), CXIMAGE_FORMAT_PNG));
  img.image_format(CXIMAGE_FORMAT_PNG);
  img.width(4);
  img.height(3);
  img.build_draw();
  // Needs the picture set above, since the points follow its pixels: 4 x 3 gives 12.
  img.create_vector_pts(true);
  EXPECT_EQ(img.serialize(w.io), gx_result::ok);

  GX_Ole ole;
  const unsigned char data[] = {9, 8, 7};
  ole.set_data(data, 3);
  EXPECT_EQ(ole.serialize(w.io), gx_result::ok);
  return w.bytes();
}

// The cast relies on each object in the list being a GX_Drawable.
void build_and_draw(GX_Drawing& d) {
  Raster r(16, 16);
  Zy_Tran view;
  for (GX_Object* o = d.object_list().get_head(); o; o = o->next()) {
    auto* e = static_cast<GX_Drawable*>(o);
    e->build_draw();
    e->draw(nullptr, r.q, view);
  }
}

TEST(HostileFillRecords, TruncatedAndOverwrittenStreamsFailCleanly) {
  zy::UiRecorder quiet;
  Context_Scope ctx;
  const Bytes all = fill_kinds();
  {
    // The intact stream must give all three objects; otherwise the loops below would only be
    // damaging a stream that was refused anyway.
    GX_Drawing d;
    ASSERT_EQ(read_into(d, all), gx_result::ok);
    EXPECT_EQ(d.object_list().count(), 3);
    build_and_draw(d);
  }
  // The result is ignored: a cut exactly between two records may read well, so only a crash or a
  // hang fails here.
  for (size_t cut = 0; cut < all.size(); ++cut) {
    GX_Drawing d;
    read_into(d, Bytes(all.begin(), all.begin() + long(cut)));
  }
  // In the top byte of a 32-bit count, 0x7F gives at least 2130706432 and 0xFF a negative number.
  for (size_t i = 0; i < all.size(); ++i)
    for (uint8_t v : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0xFF)}) {
      Bytes bad = all;
      if (bad[i] == v) continue;
      bad[i] = v;
      GX_Drawing d;
      // A changed coordinate or colour can still be accepted, so whatever was read must also
      // survive building and drawing.
      if (read_into(d, bad) == gx_result::ok) build_and_draw(d);
    }
}

}  // namespace
