#include "kernel/core/db/gx_drawing_source.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "kernel/entities/gx_arc.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_point.h"
#include "kernel/entities/gx_polyline.h"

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

// The seal hashes records in memory: each print must be that of the very bytes the object's
// record writes to a file, whether the record is a few bytes or spans several of the hash's
// blocks, and whether it is taken alone or in a batch after other records.
TEST(Drawing_Source, PrintIsThatOfTheRecordAFileGets) {
  auto pline = [](uint32_t n) {
    auto* v = new GX_Pline_Pos[n];
    for (uint32_t i = 0; i < n; ++i) v[i].pos = Zy_Pt(i * 0.25, (i % 7) * 1.5);
    return std::make_unique<GX_Polyline>(false, n, v);
  };
  std::vector<std::unique_ptr<GX_Object>> objects;
  objects.push_back(std::make_unique<GX_Line>(Zy_Pt(1, 2), Zy_Pt(3.5, -4)));
  objects.push_back(std::make_unique<GX_Circle>(Zy_Pt(5, 5), 2.25));
  objects.push_back(std::make_unique<GX_Arc>(Zy_Pt(0, 1), 3.0, 0.5, 2.0));
  objects.push_back(std::make_unique<GX_Point>(Zy_Pt(9, 9)));
  objects.push_back(pline(3));
  objects.push_back(pline(170));  // about one hash block
  objects.push_back(pline(600));  // several
  auto file_bytes = [](GX_Object& o) {
    GX_Krx_Stream io;
    FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    io.set_stream_user_data(f);
    EXPECT_EQ(o.serialize(io), gx_result::ok);
    std::fflush(f);
    std::vector<unsigned char> bytes(size_t(std::ftell(f)));
    std::rewind(f);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    return bytes;
  };
  std::vector<uint32_t> alone;
  for (auto& o : objects) {
    const std::vector<unsigned char> bytes = file_bytes(*o);
    ASSERT_FALSE(bytes.empty());
    alone.push_back(GX_Drawing_Source::fingerprint(*o));
    EXPECT_EQ(alone.back(), GX_Drawing_Source::print_of(bytes.data(), bytes.size()))
        << "object " << alone.size() - 1 << ", " << bytes.size() << " bytes";
  }
  const GX_Drawing_Source::Print_Batch batch;
  for (size_t i = 0; i < objects.size(); ++i)
    EXPECT_EQ(GX_Drawing_Source::fingerprint(*objects[i]), alone[i]) << "object " << i;
}

// Records that differ only in length or in a trailing zero byte give different prints.
TEST(Drawing_Source, PrintTellsLengthAndTrailingZeros) {
  const unsigned char zeros[16] = {};
  std::vector<uint32_t> prints;
  for (size_t n : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(9), size_t(16)})
    prints.push_back(GX_Drawing_Source::print_of(zeros, n));
  for (size_t i = 0; i < prints.size(); ++i) {
    EXPECT_NE(prints[i], 0u);
    for (size_t j = i + 1; j < prints.size(); ++j) EXPECT_NE(prints[i], prints[j]) << i << " " << j;
  }
}

}  // namespace
