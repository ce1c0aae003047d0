#include "kernel/core/db/gx_drawing_source.h"

#include <gtest/gtest.h>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/entities/gx_line.h"

namespace {

// The prints a seal takes in one pass over many objects are each object's own, and a later
// print of an edited object tells the change: no byte of one record may count for another or
// be left out.
TEST(Drawing_Source, SealedPrintsAreEachObjectsOwnAndTellAnEdit) {
  GX_Drawing d;
  std::vector<GX_Line*> lines;
  for (int i = 0; i < 3; ++i) {
    auto* l = new GX_Line(Zy_Pt(i, 0), Zy_Pt(i + 1.5, 2));
    d.open_obj_list().add_tail(l);
    lines.push_back(l);
  }
  ASSERT_NE(lines[0]->handle(), lines[1]->handle());
  GX_Drawing_Source source(GX_Source_File{});
  source.seal(d);
  for (GX_Line* l : lines) {
    const GX_Drawing_Source::Entry e = source.entry(l->handle());
    EXPECT_EQ(e.print, GX_Drawing_Source::fingerprint(*l));
  }
  EXPECT_NE(source.entry(lines[0]->handle()).print, source.entry(lines[1]->handle()).print);
  lines[2]->start(Zy_Pt(7, 7));
  EXPECT_NE(source.entry(lines[2]->handle()).print, GX_Drawing_Source::fingerprint(*lines[2]));
}

}  // namespace
