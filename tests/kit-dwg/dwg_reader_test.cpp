// The DWG reader's entry points: the preview alone, reading by content, partial reads, and
// damaged files (warnings where reading can go on, kit errors where it cannot).

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "exchange/kit/db_layouts.h"
#include "exchange/kit/db_objects.h"
#include "exchange/kit/formats/kit_formats.h"
#include "exchange/kit/od_stream.h"
#include "tests/kit-dwg/dwg_test_util.h"
#include "tests/kit/od_error_of.h"

namespace {

class Host : public OdDbHostAppServices {
 public:
  using OdDbHostAppServices::warning;
  void warning(const OdString& text) override { warnings.push_back(odUtf8(text)); }
  std::vector<std::string> warnings;
};

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// Where a section locator of an R13-2000 file points.
size_t sectionOffset(const std::vector<uint8_t>& b, int number) {
  const uint32_t n = le32(b, 0x15);
  for (uint32_t i = 0; i < n; ++i)
    if (b[25 + i * 9] == number) return le32(b, 25 + i * 9 + 1);
  return 0;
}

TEST(DwgReader, PreviewReadsAloneEvenWhenTheRestIsGone) {
  std::vector<uint8_t> bytes = dwgFixtureBytes("Arc_2000.dwg");
  OdDwgPreview preview;
  ASSERT_TRUE(odDwgReadPreview(bytes.data(), bytes.size(), preview));
  // A device-independent bitmap: its header states its own size (40) and the picture's.
  ASSERT_GE(preview.bitmap.size(), 40u);
  EXPECT_EQ(le32(preview.bitmap, 0), 40u);
  EXPECT_GT(int32_t(le32(preview.bitmap, 4)), 0);
  EXPECT_FALSE(preview.header.empty());
  // The picture lies before the sections: cut the file after it and only the drawing fails.
  const size_t image = le32(bytes, 0x0D);
  bytes.resize(std::min(bytes.size(), image + 16 + 4 + 1 + 9 * 3 + 80 + preview.bitmap.size() +
                                          preview.header.size()));
  OdDwgPreview again;
  EXPECT_TRUE(odDwgReadPreview(bytes.data(), bytes.size(), again));
  EXPECT_EQ(again.bitmap, preview.bitmap);
  EXPECT_NE(odErrorOf([&] { odDwgReadBuffer(nullptr, bytes.data(), bytes.size()); }), 0);
  // Not a drawing: no preview and no exception.
  const char junk[] = "not a drawing";
  EXPECT_FALSE(odDwgReadPreview(reinterpret_cast<const uint8_t*>(junk), sizeof junk, again));
}

TEST(DwgReader, ReadDatabaseChoosesByContent) {
  odRegisterKitFormats();
  Host host;
  for (const char* name : {"Line_2000.dwg", "Line_2007.dxf.gz"}) {
    std::vector<uint8_t> bytes =
        std::string(name).ends_with(".gz") ? dwgFixtureGunzip(name) : dwgFixtureBytes(name);
    OdMemoryStreamPtr stream = OdMemoryStream::createNew();
    stream->putBytes(bytes.data(), uint32_t(bytes.size()));
    stream->rewind();
    OdDbDatabasePtr db = odReadDatabase(&host, stream.get(), true, false, u"");
    EXPECT_EQ(entityCounts(db->getModelSpaceId())["OdDbLine"], 1) << name;
  }
  OdMemoryStreamPtr other = OdMemoryStream::createNew();
  const char zip[] = "PK\x03\x04 not a drawing";
  other->putBytes(zip, sizeof zip);
  other->rewind();
  EXPECT_EQ(odErrorOf([&] { odReadDatabase(&host, other.get(), true, false, u""); }),
            eUnknownFileType);
}

TEST(DwgReader, PartialAndLayerFilteredReads) {
  OdDwgReadOptions tablesOnly;
  tablesOnly.tablesOnly = true;
  OdDbDatabasePtr db = readDwgFixture("example_r13.dwg", nullptr, tablesOnly);
  EXPECT_TRUE(entitiesOf(db->getModelSpaceId()).empty());
  auto layers = odOpen<OdDbLayerTable>(db->getLayerTableId());
  EXPECT_GT(layers->recordIds().size(), 1u);

  OdDbDatabasePtr all = readDwgFixture("example_r13.dwg");
  std::map<OdString, int> perLayer;
  for (const OdDbEntityPtr& e : entitiesOf(all->getModelSpaceId())) ++perLayer[e->layer()];
  ASSERT_GE(perLayer.size(), 2u);
  const OdString keep = perLayer.begin()->first;
  OdDwgReadOptions filter;
  filter.layers = {keep};
  OdDbDatabasePtr some = readDwgFixture("example_r13.dwg", nullptr, filter);
  std::vector<OdDbEntityPtr> kept = entitiesOf(some->getModelSpaceId());
  EXPECT_EQ(int(kept.size()), perLayer.begin()->second);
  for (const OdDbEntityPtr& e : kept) EXPECT_EQ(e->layer(), keep);
  // Blocks are whole whatever the filter.
  EXPECT_EQ(odOpen<OdDbBlockTable>(some->getBlockTableId())->recordIds().size(),
            odOpen<OdDbBlockTable>(all->getBlockTableId())->recordIds().size());
}

TEST(DwgReader, ChecksumMismatchIsAWarningAndReadingGoesOn) {
  const std::vector<uint8_t> good = dwgFixtureBytes("Arc_2000.dwg");
  // Where a checksum sits: after the header variables' data, and after an object's record.
  const size_t vars = sectionOffset(good, 0);
  DwgFile file(good.data(), good.size());
  const size_t object = size_t(file.objectMap().back().offset);
  DwgBitReader r(good.data() + object, good.size() - object);
  const size_t objectSize = r.modularShort();
  const std::pair<const char*, size_t> cases[] = {
      {"header variables", vars + 20 + le32(good, vars + 16)},
      {"object", object + r.bytePos() + objectSize},
  };
  for (const auto& [what, at] : cases) {
    std::vector<uint8_t> bytes = good;
    bytes[at] ^= 0xFF;
    Host host;
    OdDbDatabasePtr db = odDwgReadBuffer(&host, bytes.data(), bytes.size());
    ASSERT_EQ(host.warnings.size(), 1u) << what;
    EXPECT_NE(host.warnings[0].find("checksum"), std::string::npos) << what;
    EXPECT_EQ(entityCounts(db->getModelSpaceId())["OdDbArc"], 1) << what;
  }
}

TEST(DwgReader, UnreadableFilesRaiseKitErrors) {
  std::vector<uint8_t> good = dwgFixtureBytes("v_r14.dwg");
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int code;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, eInvalidDwgVersion});
  cases.push_back({"a version not read", good, eInvalidDwgVersion});
  std::memcpy(cases.back().bytes.data(), "AC1009", 6);
  cases.push_back({"2007 tag without its container", good, eFilerError});
  std::memcpy(cases.back().bytes.data(), "AC1021", 6);
  cases.push_back({"2004 tag without its container", good, eFilerError});
  std::memcpy(cases.back().bytes.data(), "AC1018", 6);
  cases.push_back({"an unknown version", good, eInvalidDwgVersion});
  std::memcpy(cases.back().bytes.data(), "AC1099", 6);
  cases.push_back(
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 24), eUnexpectedEndOfFile});
  cases.push_back({"huge locator count", good, eFilerError});
  cases.back().bytes[0x15] = 0xFF;
  for (const Case& c : cases)
    EXPECT_EQ(odErrorOf([&] { odDwgReadBuffer(nullptr, c.bytes.data(), c.bytes.size()); }), c.code)
        << c.what;
}

TEST(DwgReader, DamagedObjectsAreSkippedWithAWarning) {
  std::vector<uint8_t> bytes = dwgFixtureBytes("v_r14.dwg");
  OdDbDatabasePtr whole = readDwgFixture("v_r14.dwg");
  const size_t lines = entityCounts(whole->getModelSpaceId())["OdDbLine"];
  // Point one object-map entry past the end of its section's objects: the first entry's
  // offset delta is raised so that its object reads garbage.
  DwgFile file(bytes.data(), bytes.size());
  const auto& map = file.objectMap();
  ASSERT_GT(map.size(), 10u);
  // Overwrite the size of the last object's record with one larger than the file.
  const size_t at = size_t(map.back().offset);
  bytes[at] = 0xFF;
  bytes[at + 1] = 0x7F;
  std::vector<std::string> warnings;
  OdDbDatabasePtr db = odDwgReadBuffer(nullptr, bytes.data(), bytes.size(), {}, &warnings);
  EXPECT_LE(entityCounts(db->getModelSpaceId())["OdDbLine"], int(lines));
  EXPECT_GE(entityCounts(db->getModelSpaceId())["OdDbLine"], int(lines) - 1);
  ASSERT_FALSE(warnings.empty());
  EXPECT_NE(warnings.back().find("skipped"), std::string::npos);
}

// Every table control object of a file damaged (each record's type changed): the drawing is
// read with its defaults and says so once, with the count, not once for each table.
TEST(DwgReader, DamagedTableControlsAreToldOnce) {
  std::vector<uint8_t> bytes = dwgFixtureBytes("Line_2000.dwg");
  size_t damaged = 0;
  {
    DwgFile file(bytes.data(), bytes.size());
    for (const DwgObjectLocation& loc : file.objectMap()) {
      // A record of under 32 KB: a two-byte size, then its type's two-bit code and 8 bits.
      const size_t data = size_t(loc.offset) + 2;
      DwgBitReader d(bytes.data() + data, 4);
      const int type = odDwgObjectType(d, false);
      if (type < 48 || type > 68 || type % 2 || type == 54 || type == 58) continue;
      bytes[data] ^= 1;  // another table's control
      ++damaged;
    }
  }
  ASSERT_EQ(damaged, 9u);
  std::vector<std::string> warnings;
  OdDbDatabasePtr db = odDwgReadBuffer(nullptr, bytes.data(), bytes.size(), {}, &warnings);
  std::vector<std::string> told;
  for (const std::string& w : warnings)
    if (w.find("table control") != std::string::npos) told.push_back(w);
  EXPECT_EQ(told, std::vector<std::string>{"9 table control objects damaged"});
}

// A file whose current layout is "Layout2" keeps "Layout1" in a second paper space: the
// name a new database gave the current paper space must not cost the other layout its own.
TEST(DwgReader, EveryPaperLayoutKeepsItsNameWhicheverIsCurrent) {
  OdDbDatabasePtr db = odNew<OdDbDatabase>(nullptr, true, 1);
  auto second = odNew<OdDbBlockTableRecord>();
  second->setName(u"*Paper_Space0");
  const OdDbObjectId secondId = odOpen<OdDbBlockTable>(db->getBlockTableId())->add(second.get());
  std::vector<OdLayoutRecord> records(2);
  records[0].name = u"Layout1", records[0].tab = 1, records[0].block = 100;
  records[1].name = u"Layout2", records[1].tab = 2, records[1].block = 200;
  odApplyLayouts(*db, records,
                 [&](uint64_t h) {
                   return h == 100 ? secondId : h == 200 ? db->getPaperSpaceId() : OdDbObjectId();
                 },
                 OdDbObjectId());
  std::map<std::string, OdDbObjectId> blocks;
  auto dict = odOpen<OdDbDictionary>(db->getLayoutDictionaryId());
  for (auto it = dict->newIterator(); !it.done(); it.next())
    if (auto l = odOpen<OdDbLayout>(it.objectId()))
      blocks[odUtf8(l->getLayoutName())] = l->getBlockTableRecordId();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks["Layout1"], secondId);
  EXPECT_EQ(blocks["Layout2"], db->getPaperSpaceId());
}

}  // namespace
