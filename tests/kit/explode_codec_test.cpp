// Polyface explode on face indexes a damaged file can hold, and the kit's code-page text
// conversion when calls follow each other and run on several threads.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/entities/db_other_entities.h"
#include "exchange/kit/entities/db_polylines.h"
#include "exchange/kit/od_string.h"
#include "tests/kit/dxf_test_util.h"

namespace {

// One row of the table. The groups go into the DXF text unparsed and in this order, so a row can
// leave out a corner or name a vertex that does not exist; kept says whether explode must return a
// face for it.
struct Face {
  const char* name;
  std::vector<std::pair<int, std::string>> groups;  // 71..74 as the file gives them
  bool kept;
};

std::string group(int code, const std::string& value) {
  return std::to_string(code) + "\n" + value + "\n";
}

}  // namespace

TEST(PolyFaceExplode, FaceIndexesOutsideTheVerticesAreLeftOut) {
  // Indexes count from 1, and a minus sign hides the edge that starts at that corner. The most
  // negative 32-bit value has no positive counterpart, so dropping its sign yields no vertex
  // number. The two kept rows come first because the checks below take out[0] and out[1] to be
  // rows one and two.
  const Face faces[] = {
      {"quad with a hidden edge", {{71, "1"}, {72, "-2"}, {73, "3"}, {74, "4"}}, true},
      {"triangle", {{71, "4"}, {72, "3"}, {73, "2"}}, true},
      {"first index missing", {{72, "2"}, {73, "3"}, {74, "4"}}, false},
      {"first index zero", {{71, "0"}, {72, "2"}, {73, "3"}, {74, "4"}}, false},
      {"most negative index", {{71, "-2147483648"}, {72, "2"}, {73, "3"}}, false},
      {"most negative later", {{71, "1"}, {72, "2"}, {73, "-2147483648"}}, false},
      {"one past the last vertex", {{71, "1"}, {72, "2"}, {73, "5"}}, false},
      {"two corners", {{71, "1"}, {72, "2"}}, false},
  };
  // Groups 71 and 72 announce 4 vertices and 8 faces, so the 8 has to follow the number of rows
  // above.
  std::string text = group(0, "SECTION") + group(2, "ENTITIES") + group(0, "POLYLINE") +
                     group(8, "0") + group(66, "1") + group(70, "64") + group(71, "4") +
                     group(72, "8");
  const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const auto& c : corners)
    text += group(0, "VERTEX") + group(8, "0") + group(10, std::to_string(c[0])) +
            group(20, std::to_string(c[1])) + group(30, "0") + group(70, "192");
  size_t kept = 0;
  for (const Face& f : faces) {
    // Flag 128 alone marks a face record, whose point is a dummy; 192 (128 + 64) above marks a
    // vertex with a real position.
    text += group(0, "VERTEX") + group(8, "0") + group(10, "0") + group(20, "0") +
            group(30, "0") + group(70, "128");
    for (const auto& [code, value] : f.groups) text += group(code, value);
    kept += f.kept;
  }
  text += group(0, "SEQEND") + group(0, "ENDSEC") + group(0, "EOF");

  OdDbDatabasePtr db =
      odDxfReadBuffer(nullptr, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  auto pface = dxftest::first<OdDbPolyFaceMesh>(db);
  ASSERT_TRUE(pface);
  auto out = pface->explode();
  ASSERT_EQ(out.size(), kept);
  OdGePoint3d p;
  // Row one is 1, -2, 3, 4: corner 2 holds index 3, the vertex at (1, 1). The -2 still names
  // vertex 2 but hides edge 1.
  out[0]->getVertexAt(2, p);
  EXPECT_EQ(p, (OdGePoint3d{1, 1, 0}));
  EXPECT_FALSE(out[0]->isEdgeVisibleAt(1));
  out[1]->getVertexAt(0, p);
  EXPECT_EQ(p, (OdGePoint3d{0, 1, 0}));
  out[1]->getVertexAt(3, p);
  EXPECT_EQ(p, (OdGePoint3d{1, 0, 0}));  // a triangle repeats its last corner
}

TEST(KitCodec, CallsDoNotCarryStateOver) {
  // GBK "中文", a lead byte cut off at the end, then plain text again.
  const std::string zhongwen = "\xD6\xD0\xCE\xC4";
  EXPECT_EQ(odDecode(zhongwen, CP_ANSI_936), u"\u4E2D\u6587");
  EXPECT_EQ(odDecode("\xD6", CP_ANSI_936), u"\uFFFD");
  // Were 0xD6 still pending, the 'o' (0x6F) could be taken as its trail byte and lost.
  EXPECT_EQ(odDecode("ok", CP_ANSI_936), u"ok");
  EXPECT_EQ(odDecode(zhongwen, CP_ANSI_936), u"\u4E2D\u6587");
  // A character the code page lacks is escaped, and the next call is unaffected.
  EXPECT_EQ(odEncode(u"a\u4E2D", CP_ANSI_1252), "a\\U+4E2D");
  EXPECT_EQ(odEncode(u"\u00E9", CP_ANSI_1252), "\xE9");
  EXPECT_EQ(odEncode(u"\u4E2D\u6587", CP_ANSI_936), zhongwen);
}

TEST(KitCodec, ThreadsConvertIndependently) {
  struct Case {
    OdCodePageId cp;
    std::string bytes;
    OdString text;
  } cases[] = {
      {CP_ANSI_936, "\xD6\xD0\xCE\xC4 x", u"\u4E2D\u6587 x"},
      {CP_ANSI_1252, "caf\xE9", u"caf\u00E9"},
      {CP_ANSI_932, "\x82\xA0", u"\u3042"},
      {CP_ANSI_1251, "\xC4\xE0", u"\u0414\u0430"},
  };
  std::vector<std::thread> threads;
  // One counter per thread, sized before the threads start, so the increments need no lock.
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        // Each thread changes code page on every pass, so state kept from the pass before would
        // show.
        const Case& c = cases[(t + i) % 4];
        if (odDecode(c.bytes, c.cp) != c.text || odEncode(c.text, c.cp) != c.bytes) ++wrong[t];
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
}
