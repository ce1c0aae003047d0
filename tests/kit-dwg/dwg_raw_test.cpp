// Objects of kinds the kit does not model, read from DWG and written back: in their own
// version bit for bit with every reference turned into the written file's handle; left out and
// named where the target's encoding differs, or where what they cannot do without is gone.

#include "exchange/kit/dwg/dwg_raw.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

#include "exchange/kit/db_objects.h"
#include "exchange/kit/dwg/dwg_bitwriter.h"
#include "exchange/kit/dwg/dwg_writer.h"
#include "tests/kit-dwg/dwg_test_util.h"

namespace {

struct WarningHost : OdDbHostAppServices {
  std::vector<std::string> warnings;
  using OdDbHostAppServices::warning;
  void warning(const OdString& text) override { warnings.push_back(odUtf8(text)); }
  std::string all() const {
    std::string s;
    for (const std::string& w : warnings) s += w + "\n";
    return s;
  }
};

std::vector<OdDbDwgRawObjectPtr> keptOf(OdDbDatabase& db) {
  std::vector<OdDbDwgRawObjectPtr> out;
  for (uint64_t h = 1; h < db.handseed(); ++h)
    if (auto raw = odCast<OdDbDwgRawObject>(db.getObject(h)); raw && !raw->isErased()) out.push_back(raw);
  return out;
}

std::map<std::string, size_t> kindsOf(OdDbDatabase& db) {
  std::map<std::string, size_t> kinds;
  for (const auto& raw : keptOf(db)) ++kinds[raw->kind()];
  return kinds;
}

// The record's own part, from after its extended data to its handles.
std::vector<uint8_t> bodyOf(const OdDwgRawRecord& r) {
  DwgBitReader in(r.bytes.data(), r.bytes.size());
  in.setBitPos(r.bodyBit);
  DwgBitWriter out;
  for (size_t left = r.handleBit - r.bodyBit; left;) {
    const int n = int(std::min<size_t>(left, 32));
    out.bits(in.bits(n), n);
    left -= size_t(n);
  }
  out.bits(0x1F, 5);  // so that bodies differing in trailing zero bits differ
  return out.take();
}

std::vector<uint8_t> image(OdDbDatabase& db, int version) {
  OdDwgWriteOptions opt;
  opt.version = version;
  opt.now = 2460000.5;
  return odDwgFileImage(&db, opt);
}

OdDbDatabasePtr readWith(WarningHost& host, const std::vector<uint8_t>& bytes) {
  OdDbDatabasePtr db = odDwgReadBuffer(&host, bytes.data(), bytes.size());
  host.warnings.clear();
  return db;
}

TEST(DwgKeptRecords, ComeBackBitForBitInTheirOwnVersion) {
  for (const auto& [file, version] : {std::tuple{"Line_2000.dwg", int(OdDb::vAC23)},
                                      std::tuple{"Leader_2000.dwg", int(OdDb::vAC23)},
                                      std::tuple{"Line_2004.dwg", int(OdDb::vAC25)}}) {
    SCOPED_TRACE(file);
    WarningHost host;
    OdDbDatabasePtr db = readWith(host, dwgFixtureBytes(file));
    const auto kinds = kindsOf(*db);
    for (const char* kind : {"SCALE", "VISUALSTYLE", "MLEADERSTYLE", "DICTIONARYVAR", "TABLESTYLE"})
      ASSERT_GT(kinds.count(kind), 0u) << kind;
    const std::vector<uint8_t> written = image(*db, version);
    EXPECT_EQ(host.all().find("kept"), std::string::npos) << host.all();
    std::vector<std::string> warnings;
    OdDbDatabasePtr back = odDwgReadBuffer(nullptr, written.data(), written.size(), {}, &warnings);
    for (const std::string& w : warnings) ADD_FAILURE() << w;
    EXPECT_EQ(kindsOf(*back), kinds);
    std::multiset<std::pair<std::string, std::vector<uint8_t>>> was, is;
    for (const auto& raw : keptOf(*db)) was.emplace(raw->kind(), bodyOf(*raw->record()));
    for (const auto& raw : keptOf(*back)) is.emplace(raw->kind(), bodyOf(*raw->record()));
    EXPECT_TRUE(was == is);
    // Each reference names an object of the file written, the kept ones' owners among them.
    std::set<uint64_t> inFile;
    for (uint64_t h = 1; h < back->handseed(); ++h)
      if (const uint64_t f = back->fileHandleOf(h)) inFile.insert(f);
    for (const auto& raw : keptOf(*back)) {
      std::vector<OdDwgRawRef> refs;
      ASSERT_TRUE(odDwgRawRefs(*raw->record(), raw->fileHandle(), refs));
      ASSERT_FALSE(refs.empty());
      EXPECT_NE(refs[0].target, 0u) << raw->kind();
      for (const OdDwgRawRef& ref : refs) {
        if (ref.target) {
          EXPECT_TRUE(inFile.count(ref.target)) << raw->kind() << " names " << ref.target;
        }
      }
    }
  }
}

// In another version's encoding a record cannot be written: it is left out and named.
TEST(DwgKeptRecords, AnotherVersionLeavesThemOutAndNamesThem) {
  WarningHost host;
  OdDbDatabasePtr db = readWith(host, dwgFixtureBytes("Line_2004.dwg"));
  const auto kinds = kindsOf(*db);
  const std::vector<uint8_t> written = image(*db, OdDb::vAC23);
  OdDbDatabasePtr back = odDwgReadBuffer(nullptr, written.data(), written.size());
  EXPECT_TRUE(kindsOf(*back).empty());
  for (const auto& [kind, n] : kinds)
    EXPECT_NE(host.all().find(std::to_string(n) + " " + kind), std::string::npos) << kind << "\n" << host.all();
}

// What a record cannot do without: its owner (a dictionary listing it) and what it names by a
// hard reference. Without it the record is left out and named; soft references become null.
TEST(DwgKeptRecords, ARecordNamingAnErasedObjectFollowsItsReferenceKind) {
  WarningHost host;
  OdDbDatabasePtr db = readWith(host, dwgFixtureBytes("Leader_2000.dwg"));
  // The owner: the scale list erased takes every scale along.
  auto root = odOpen<OdDbDictionary>(db->getNamedObjectsDictionaryId());
  ASSERT_TRUE(root);
  const size_t scales = kindsOf(*db)["SCALE"];
  ASSERT_GT(scales, 0u);
  odOpen<OdDbDictionary>(root->getAt(u"ACAD_SCALELIST"))->erase();
  // A hard and a soft reference past the head, to objects the kit holds that are not kept
  // records: their targets erased.
  std::string hardKind;
  std::vector<uint8_t> softBody;
  size_t softAt = 0;
  std::set<uint64_t> erased;
  for (const auto& raw : keptOf(*db)) {
    if (raw->kind() == "SCALE") continue;
    std::vector<OdDwgRawRef> refs;
    ASSERT_TRUE(odDwgRawRefs(*raw->record(), raw->fileHandle(), refs));
    for (size_t i = size_t(raw->record()->headRefs); i < refs.size(); ++i) {
      if (!refs[i].target) continue;
      OdDbObjectId target;
      for (uint64_t h = 1; h < db->handseed() && target.isNull(); ++h)
        if (db->fileHandleOf(h) == refs[i].target) target = db->getOdDbObjectId(h);
      auto obj = target.openObject();
      if (!obj || odCast<OdDbDwgRawObject>(obj) || odCast<OdDbDictionary>(obj)) continue;
      const bool hard = refs[i].code == 3 || refs[i].code == 5;
      if (erased.count(refs[i].target) || (hard ? !hardKind.empty() : refs[i].code != 4 || !softBody.empty()))
        continue;
      try {
        obj->erase();
      } catch (const OdError&) {
        continue;  // a record the drawing cannot do without
      }
      erased.insert(refs[i].target);
      if (hard) {
        hardKind = raw->kind();
      } else {
        softBody = bodyOf(*raw->record());
        softAt = i;
      }
    }
  }
  ASSERT_FALSE(hardKind.empty()) << "no kept record names another object hard";
  const auto kinds = kindsOf(*db);
  const std::vector<uint8_t> written = image(*db, OdDb::vAC23);
  std::vector<std::string> warnings;
  OdDbDatabasePtr back = odDwgReadBuffer(nullptr, written.data(), written.size(), {}, &warnings);
  for (const std::string& w : warnings) ADD_FAILURE() << w;
  auto got = kindsOf(*back);
  EXPECT_EQ(got.count("SCALE"), 0u);
  EXPECT_NE(host.all().find(std::to_string(scales) + " SCALE"), std::string::npos) << host.all();
  EXPECT_EQ(got[hardKind] + 1, kinds.at(hardKind));
  EXPECT_NE(host.all().find("1 " + hardKind), std::string::npos) << host.all();
  if (!softBody.empty()) {
    // The record naming the erased object softly is written, that reference null.
    bool found = false;
    for (const auto& raw : keptOf(*back)) {
      if (bodyOf(*raw->record()) != softBody) continue;
      std::vector<OdDwgRawRef> refs;
      ASSERT_TRUE(odDwgRawRefs(*raw->record(), raw->fileHandle(), refs));
      ASSERT_GT(refs.size(), softAt);
      EXPECT_EQ(refs[softAt].target, 0u);
      found = true;
    }
    EXPECT_TRUE(found);
  }
}

}  // namespace
