// Drawings cut short or without their maps: the reader finds the objects by walking their
// records, and from 2004 the data pages by their own headers, and says what it lost.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "exchange/kit/dwg/dwg_bitwriter.h"
#include "tests/kit-dwg/dwg_pages.h"
#include "tests/kit-dwg/dwg_test_util.h"
#include "tests/kit/od_error_of.h"

namespace {

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

size_t entitiesIn(OdDbDatabase& db) {
  size_t n = 0;
  for (const OdDbObjectId& space : {db.getModelSpaceId(), db.getPaperSpaceId()})
    for (const auto& [kind, count] : entityCounts(space)) n += size_t(count);
  return n;
}

std::vector<std::string> summaries(OdDbDatabase& db) {
  std::vector<std::string> out;
  for (const OdDbEntityPtr& e : entitiesOf(db.getModelSpaceId())) {
    EntitySummary s = summarize(e.get());
    std::string line = s.cls;
    for (const std::string& t : s.texts) line += " " + t;
    for (double v : s.numbers) line += " " + std::to_string(v);
    out.push_back(line);
  }
  return out;
}

// The entities of the whole file but those of classes (the samples' are pictures and proxies).
std::vector<std::string> withoutClassEntities(const std::vector<uint8_t>& whole) {
  std::vector<std::string> kept = summaries(*odDwgReadBuffer(nullptr, whole.data(), whole.size()));
  std::erase_if(kept, [](const std::string& s) {
    return s.starts_with("OdDbRasterImage") || s.starts_with("OdDbProxyEntity") ||
           s.starts_with("OdDbDwgRawEntity");
  });
  return kept;
}

// Where a paged file's page map lies (the file header at 0x80 is masked).
size_t pageMapAddress(const std::vector<uint8_t>& b) {
  uint8_t hdr[0x6C];
  uint32_t seed = 1;
  for (size_t i = 0; i < sizeof hdr; ++i) {
    seed = seed * 0x343FD + 0x269EC3;
    hdr[i] = b[0x80 + i] ^ uint8_t(seed >> 16);
  }
  return size_t(hdr[0x54] | hdr[0x55] << 8 | hdr[0x56] << 16 | uint32_t(hdr[0x57]) << 24) + 0x100;
}

// Every sample cut at half and at four fifths of its length either opens with entities and
// says it was mended, or fails with a kit error (2007 files, whose pages have no headers of
// their own, and files whose objects all lie past the cut). Before, every cut failed.
TEST(DwgSalvage, CutFilesOpenWithWhatTheyHold) {
  std::vector<std::string> names;
  for (std::string v : {"_2000", "_2004", "_2007", "_2010", "_2013", "_2018"})
    for (std::string kind :
         {"Arc", "circle", "Line", "Text", "Polyline", "Ellipse", "Leader", "Spline"})
      names.push_back(kind + v + ".dwg");
  for (const char* f : {"Leader_r14.dwg", "v_r14.dwg", "example_r13.dwg"}) names.push_back(f);
  // Paged files whose objects come before the cut.
  const std::set<std::string> paged = {"Arc_2004.dwg 80", "Line_2004.dwg 80",
                                       "Arc_2018.dwg 50", "Arc_2018.dwg 80",
                                       "Line_2013.dwg 80", "Leader_2018.dwg 80"};
  for (const std::string& name : names) {
    const std::vector<uint8_t> whole = dwgFixtureBytes(name);
    const bool pagedFile =
        name.find("_20") != std::string::npos && name.find("_2000") == std::string::npos;
    for (int percent : {50, 80}) {
      const std::string what = name + " " + std::to_string(percent);
      SCOPED_TRACE(what);
      const std::vector<uint8_t> cut(whole.begin(), whole.begin() + whole.size() * percent / 100);
      OdDbDatabasePtr db;
      int code = 0;
      try {
        db = odDwgReadBuffer(nullptr, cut.data(), cut.size());
      } catch (const OdError& e) {
        code = e.code();
      }
      if (!pagedFile || paged.count(what)) {
        ASSERT_EQ(code, 0);
        EXPECT_GE(entitiesIn(*db), 1u);
        // This one keeps all its sections before the cut; only its picture is lost.
        if (name != "v_r14.dwg") {
          EXPECT_EQ(db->readState(), OdDbDatabase::kReadWithRepairs);
        }
      } else if (code == 0) {
        EXPECT_EQ(db->readState(), OdDbDatabase::kReadWithRepairs);
      }
    }
  }
}

// A file whose map is gone but whose objects are whole reads as it did whole: the walk finds
// every object the map lists.
TEST(DwgSalvage, WalkFindsWhatTheMapListed) {
  struct Case {
    const char* file;
    bool paged;
  } cases[] = {{"Line_2000.dwg", false}, {"Leader_2000.dwg", false},
               {"Leader_r14.dwg", false}, {"example_r13.dwg", false},
               {"Arc_2004.dwg", true},    {"Text_2018.dwg", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<uint8_t> bytes = dwgFixtureBytes(c.file);
    OdDbDatabasePtr whole = odDwgReadBuffer(nullptr, bytes.data(), bytes.size());
    if (c.paged) {
      // Cut where the page map starts: the maps that come last are lost, the pages are not.
      bytes.resize(pageMapAddress(bytes));
    } else {
      // The map's locator points outside the file.
      for (uint32_t i = 0; i < le32(bytes, 0x15); ++i)
        if (bytes[25 + i * 9] == 2) std::memset(&bytes[25 + i * 9 + 1], 0xFF, 4);
    }
    std::vector<std::string> warnings;
    OdDbDatabasePtr db = odDwgReadBuffer(nullptr, bytes.data(), bytes.size(), {}, &warnings);
    EXPECT_EQ(summaries(*db), summaries(*whole));
    EXPECT_EQ(entityCounts(db->getPaperSpaceId()), entityCounts(whole->getPaperSpaceId()));
    std::string all;
    for (const std::string& w : warnings) all += w + "\n";
    EXPECT_NE(all.find("objects found by walking"), std::string::npos) << all;
    if (c.paged) {
      EXPECT_NE(all.find("found by their own headers"), std::string::npos) << all;
    }
  }
}

bool mentions(const std::vector<std::string>& warnings, const std::string& part) {
  return std::any_of(warnings.begin(), warnings.end(),
                     [&](const std::string& w) { return w.find(part) != std::string::npos; });
}

// Page headers that hold together over data that does not, one at every step of a file of 1
// to 8 MB after a drawing's own pages: each would have its data summed, the rest of the file
// at every step. The search sums a few times the file's bytes, keeps the pages it found
// before and says it stopped.
TEST(DwgSalvage, CraftedPageHeadersCostAFewTimesTheFile) {
  const std::vector<uint8_t> sample = dwgFixtureBytes("Line_2004.dwg");
  OdDbDatabasePtr whole = odDwgReadBuffer(nullptr, sample.data(), sample.size());
  for (size_t megabytes : {1, 8}) {
    SCOPED_TRACE(megabytes);
    // The maps come last: cut there, the drawing's pages are all that is left of it.
    std::vector<uint8_t> bytes(sample.begin(), sample.begin() + long(pageMapAddress(sample)));
    const size_t size = megabytes << 20;
    for (size_t at = bytes.size(); at + 32 <= size; at += 32) {
      const Bytes h = dataPageHeader(at, 1, uint32_t(size - at - 32), 0x7400, 0, 0x5A5A5A5A);
      bytes.insert(bytes.end(), h.begin(), h.end());
    }
    bytes.resize(size, 0);
    if (megabytes == 1) keepAsFuzzSeed("crafted_page_headers_2004.dwg", bytes);
    std::vector<std::string> warnings;
    OdDbDatabasePtr db = odDwgReadBuffer(nullptr, bytes.data(), bytes.size(), {}, &warnings);
    EXPECT_EQ(summaries(*db), summaries(*whole));
    EXPECT_TRUE(mentions(warnings, "the search stopped")) << ::testing::PrintToString(warnings);
  }
}

// Records claiming the rest of the object data, one every 16 bytes where the walk looks for
// its first record, in a file of 1 to 8 MB whose map is lost: each would have its checksum
// taken over what it claims. The walk sums a few times the data's bytes and says it stopped.
TEST(DwgSalvage, CraftedRecordsCostAFewTimesTheData) {
  for (size_t megabytes : {1, 8}) {
    SCOPED_TRACE(megabytes);
    std::vector<uint8_t> bytes = dwgFixtureBytes("Line_2000.dwg");
    size_t from = 0;
    for (uint32_t i = 0; i < le32(bytes, 0x15); ++i) {
      uint8_t* locator = &bytes[25 + i * 9];
      if (locator[0] == 1) from = le32(bytes, 25 + i * 9 + 1) + le32(bytes, 25 + i * 9 + 5);
      if (locator[0] == 2) std::memset(locator + 1, 0, 4);
    }
    ASSERT_GT(from, 0u);
    const size_t size = megabytes << 20;
    bytes.resize(size, 0);
    for (size_t k = 0; k < 1024; ++k) {
      const size_t at = from + k * 16;
      DwgBitWriter w;
      w.modularShort(uint32_t(size - at - 4 - 3));
      w.bitShort(19);  // a line
      w.rawLong(0);
      w.handle(0, 0x100 + k);
      std::copy(w.bytes().begin(), w.bytes().end(), bytes.begin() + long(at));
    }
    if (megabytes == 1) keepAsFuzzSeed("crafted_records_2000.dwg", bytes);
    DwgFile file(bytes.data(), bytes.size());
    EXPECT_TRUE(file.objectMap().empty());
    EXPECT_TRUE(mentions(file.warnings(), "the walk stopped"))
        << ::testing::PrintToString(file.warnings());
  }
}

// A file cut inside its classes section, which comes after the objects, opens with what it
// holds: the objects of classes are left out with a note, the rest is read. Before, the read
// failed.
TEST(DwgSalvage, ACutInsideTheClassesOpensWithTheRest) {
  const std::pair<const char*, int> cuts[] = {{"Arc_2004.dwg", 96},    {"circle_2013.dwg", 90},
                                              {"Text_2013.dwg", 90},   {"Line_2013.dwg", 78},
                                              {"Leader_2018.dwg", 90}, {"Spline_2018.dwg", 87}};
  for (const auto& [name, percent] : cuts) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> whole = dwgFixtureBytes(name);
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + whole.size() * size_t(percent) / 100);
    std::vector<std::string> warnings;
    OdDbDatabasePtr db;
    ASSERT_NO_THROW(db = odDwgReadBuffer(nullptr, cut.data(), cut.size(), {}, &warnings));
    EXPECT_EQ(summaries(*db), withoutClassEntities(whole));
    EXPECT_TRUE(mentions(warnings, "classes cut short")) << ::testing::PrintToString(warnings);
  }
}

// Up to 2000 the classes come before the objects: a classes section whose size runs past the
// file's end (or that is otherwise damaged) reads everything else, with a note that the
// objects of classes are left out. Before, the whole read failed. A cut inside the classes
// leaves no object at all, and that read still fails.
TEST(DwgSalvage, DamagedClassesBefore2004LeaveTheRestReadable) {
  for (const char* name : {"Leader_2000.dwg", "Line_2000.dwg", "Leader_r14.dwg", "example_r13.dwg"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> whole = dwgFixtureBytes(name);
    // The locator of section 1 (the classes): number, offset, size.
    size_t classes = 0;
    for (size_t i = 0, n = le32(whole, 0x15); i < n; ++i)
      if (whole[25 + i * 9] == 1) classes = le32(whole, 25 + i * 9 + 1);
    ASSERT_GT(classes, 0u);
    std::vector<uint8_t> damaged = whole;
    for (int i = 0; i < 4; ++i) damaged[classes + 16 + size_t(i)] = 0x7F;
    std::vector<std::string> warnings;
    OdDbDatabasePtr db;
    ASSERT_NO_THROW(db = odDwgReadBuffer(nullptr, damaged.data(), damaged.size(), {}, &warnings));
    // What is read is the whole file's entities in order, less those of classes (here
    // lightweight polylines, hatches, pictures).
    const std::vector<std::string> read = summaries(*db), all = summaries(*odDwgReadBuffer(
                                                              nullptr, whole.data(), whole.size()));
    EXPECT_FALSE(read.empty());
    auto at = all.begin();
    for (const std::string& e : read) {
      at = std::find(at, all.end(), e);
      ASSERT_NE(at, all.end()) << e;
      ++at;
    }
    EXPECT_TRUE(mentions(warnings, "classes cut short")) << ::testing::PrintToString(warnings);

    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + classes + 40);
    EXPECT_THROW(odDwgReadBuffer(nullptr, cut.data(), cut.size()), OdError);
  }
}

// Up to 2000, the classes' locator and the map's both damaged: the walk starts past the classes'
// end mark and finds every object. Before, it looked for the first record from the file's
// start, among the preview's bytes, and the read failed.
TEST(DwgSalvage, AWalkWithoutTheClassesLocatorStartsPastTheirEndMark) {
  for (const char* name : {"Leader_2000.dwg", "Line_2000.dwg", "Leader_r14.dwg", "example_r13.dwg"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> bytes = dwgFixtureBytes(name);
    const std::vector<std::string> all =
        summaries(*odDwgReadBuffer(nullptr, bytes.data(), bytes.size()));
    for (uint32_t i = 0; i < le32(bytes, 0x15); ++i) {
      uint8_t* locator = &bytes[25 + i * 9];
      if (locator[0] == 1) std::memset(locator + 5, 0xFF, 4);  // the classes' size
      if (locator[0] == 2) std::memset(locator + 1, 0xFF, 4);  // the map's offset
    }
    std::vector<std::string> warnings;
    OdDbDatabasePtr db;
    ASSERT_NO_THROW(db = odDwgReadBuffer(nullptr, bytes.data(), bytes.size(), {}, &warnings));
    EXPECT_EQ(summaries(*db), all) << ::testing::PrintToString(warnings);
    EXPECT_TRUE(mentions(warnings, "objects found by walking")) << ::testing::PrintToString(warnings);
  }
}

// Garbage in the object data ends the walk: nothing past it is taken for an object.
TEST(DwgSalvage, GarbageEndsTheWalk) {
  std::vector<uint8_t> bytes = dwgFixtureBytes("Line_2000.dwg");
  std::vector<uint64_t> offsets;
  {
    DwgFile intact(bytes.data(), bytes.size());
    for (const DwgObjectLocation& l : intact.objectMap()) offsets.push_back(l.offset);
  }
  std::sort(offsets.begin(), offsets.end());
  const size_t garbage = size_t(offsets[offsets.size() / 2]);
  for (size_t i = 0; i < 48; ++i) bytes[garbage + i] = uint8_t(0x55 ^ i);
  for (uint32_t i = 0; i < le32(bytes, 0x15); ++i)
    if (bytes[25 + i * 9] == 2) std::memset(&bytes[25 + i * 9 + 1], 0, 4);
  DwgFile file(bytes.data(), bytes.size());
  const auto& map = file.objectMap();
  EXPECT_EQ(map.size(), offsets.size() / 2);
  for (const DwgObjectLocation& l : map) EXPECT_LT(l.offset, garbage);
}

}  // namespace
