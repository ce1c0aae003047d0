// Objects of kinds the kit does not model, read from DWG and written back: in their own
// version bit for bit with every reference turned into the written file's handle; left out and
// named where the target's encoding differs, or where what they cannot do without is gone.

#include "exchange/kit/dwg/dwg_raw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <fstream>
#include <tuple>
#include <utility>

#include "exchange/kit/db_objects.h"
#include "exchange/kit/db_xrecord.h"
#include "exchange/kit/dwg/dwg_bitwriter.h"
#include "exchange/kit/dwg/dwg_file.h"
#include "exchange/kit/dwg/dwg_forms.h"
#include "exchange/kit/dwg/dwg_writer.h"
#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "tests/kit-dwg/dwg_oracle.h"
#include "tests/kit-dwg/dwg_proxy_fixture.h"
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

// The written file read back by our reader; each warning it gives fails the test.
OdDbDatabasePtr readBackClean(const std::vector<uint8_t>& written) {
  std::vector<std::string> warnings;
  OdDbDatabasePtr back = odDwgReadBuffer(nullptr, written.data(), written.size(), {}, &warnings);
  for (const std::string& w : warnings) ADD_FAILURE() << w;
  return back;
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
    OdDbDatabasePtr back = readBackClean(written);
    EXPECT_EQ(kindsOf(*back), kinds);
    std::multiset<std::pair<std::string, std::vector<uint8_t>>> was, is;
    for (const auto& raw : keptOf(*db)) was.emplace(raw->kind(), bodyOf(*raw->record()));
    for (const auto& raw : keptOf(*back)) is.emplace(raw->kind(), bodyOf(*raw->record()));
    EXPECT_TRUE(was == is);
    // With their extension dictionaries (visual styles have them).
    auto withDictionaries = [](OdDbDatabase& d) {
      size_t n = 0;
      for (const auto& raw : keptOf(d)) n += !raw->extensionDictionary().isNull();
      return n;
    };
    EXPECT_GT(withDictionaries(*db), 0u);
    EXPECT_EQ(withDictionaries(*back), withDictionaries(*db));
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

// In another version's encoding a record cannot be written as it came: it is left out and
// named, unless its kind's fields are known.
TEST(DwgKeptRecords, AnotherVersionLeavesThemOutAndNamesThem) {
  WarningHost host;
  OdDbDatabasePtr db = readWith(host, dwgFixtureBytes("Line_2004.dwg"));
  const auto kinds = kindsOf(*db);
  const std::vector<uint8_t> written = image(*db, OdDb::vAC23);
  OdDbDatabasePtr back = odDwgReadBuffer(nullptr, written.data(), written.size());
  // Kinds whose fields the kit knows in the file's version are written from them instead.
  std::set<std::string> read;
  for (uint64_t h = 1; h < db->handseed(); ++h)
    if (auto raw = odCast<OdDbDwgRawObject>(db->getObject(h)); raw && !raw->groups().empty()) read.insert(raw->kind());
  const auto got = kindsOf(*back);
  for (const auto& [kind, n] : kinds) {
    if (read.count(kind)) {
      EXPECT_EQ(got.count(kind) ? got.at(kind) : 0, n) << kind;
      EXPECT_EQ(host.all().find(" " + kind), std::string::npos) << kind << "\n" << host.all();
    } else {
      EXPECT_EQ(got.count(kind), 0u) << kind;
      EXPECT_NE(host.all().find(std::to_string(n) + " " + kind), std::string::npos) << kind << "\n" << host.all();
    }
  }
}

// A 2007 file is written in the 2010 form: its multileader, visual and table styles and its
// leader's annotation scale context are re-encoded field by field (a table style taking in the cell styles of the map in its
// extension dictionary) and come out as the 2010 sample of the same drawing holds them, bit for
// bit (the default styles are the same in both), their references alike; the note names none
// of them, nor the map.
TEST(DwgKeptRecords, A2007FilesStylesComeOutAsThe2010FormHoldsThem) {
  const std::string tool = dwgreadPath();
  for (const char* name : {"Line", "Leader", "Text"}) {
    SCOPED_TRACE(name);
    WarningHost host;
    OdDbDatabasePtr db = readWith(host, dwgFixtureBytes(std::string(name) + "_2007.dwg"));
    OdDbDatabasePtr later = readDwgFixture(std::string(name) + "_2010.dwg");
    const auto kinds = kindsOf(*db);
    const std::vector<uint8_t> written = image(*db, OdDb::vAC29);
    OdDbDatabasePtr back = readBackClean(written);
    const auto got = kindsOf(*back);
    std::vector<const char*> recoded = {"VISUALSTYLE", "MLEADERSTYLE", "TABLESTYLE"};
    if (std::string(name) == "Leader") recoded.push_back("ACDB_LEADEROBJECTCONTEXTDATA_CLASS");
    for (const char* kind : recoded) {
      SCOPED_TRACE(kind);
      ASSERT_GT(kinds.count(kind), 0u);
      EXPECT_EQ(got.count(kind) ? got.at(kind) : 0, kinds.at(kind));
      EXPECT_EQ(host.all().find(std::string(" ") + kind), std::string::npos) << host.all();
      std::multiset<std::vector<uint8_t>> is, want;
      for (const auto& raw : keptOf(*back))
        if (raw->kind() == kind) is.insert(bodyOf(*raw->record()));
      for (const auto& raw : keptOf(*later))
        if (raw->kind() == kind) want.insert(bodyOf(*raw->record()));
      EXPECT_TRUE(is == want);
      // Their own references (past the head's, whose reactors may name what was not kept) of
      // the same kinds, null where the sample's are.
      auto refKinds = [&](OdDbDatabase& d) {
        std::multiset<std::vector<std::pair<int, bool>>> out;
        for (const auto& raw : keptOf(d)) {
          if (raw->kind() != kind) continue;
          std::vector<OdDwgRawRef> refs;
          EXPECT_TRUE(odDwgRawRefs(*raw->record(), raw->fileHandle(), refs));
          std::vector<std::pair<int, bool>> k;
          for (size_t i = size_t(raw->record()->headRefs()); i < refs.size(); ++i)
            k.emplace_back(refs[i].code, refs[i].target != 0);
          out.insert(k);
        }
        return out;
      };
      EXPECT_TRUE(refKinds(*back) == refKinds(*later));
      // With their extension dictionaries (each visual style has one) and owners.
      for (const auto& raw : keptOf(*back)) {
        if (raw->kind() != kind) continue;
        EXPECT_FALSE(raw->ownerId().isNull());
        if (std::string(kind) == "VISUALSTYLE") {
          EXPECT_FALSE(raw->extensionDictionary().isNull());
        }
      }
    }
    // The map went into its table style, as the 2010 form has it.
    EXPECT_EQ(got.count("CELLSTYLEMAP"), 0u);
    EXPECT_EQ(host.all().find("CELLSTYLEMAP"), std::string::npos) << host.all();
    if (!tool.empty()) {
      const std::string path = ::testing::TempDir() + "dwg_raw_styles_" + name + ".dwg";
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(written.data()), std::streamsize(written.size()));
      const DwgreadReport report = runDwgread(tool, path, 2);
      EXPECT_TRUE(report.whole);
      for (const std::string& e : report.errors) ADD_FAILURE() << e;
    }
  }
}

// The record with a short of 0 put in first in its own data (after an object's reactors'
// count and extension dictionary flag, an entity's line weight).
std::shared_ptr<OdDwgRawRecord> withAShortMore(const OdDwgRawRecord& r) {
  const size_t at = dwgOwnDataBit(r);
  DwgBitWriter out;
  odDwgRawCopyBits(r, 0, at, out);
  out.bitShort(0);
  odDwgRawCopyBits(r, at, r.endBit, out);
  auto made = std::make_shared<OdDwgRawRecord>(r);
  made->handleBit += 2;
  made->endBit += 2;
  made->bytes = out.take();
  return made;
}

// A 2007 style record that does not read as its kind (here one field too many) is not
// written in a form it may not have: it is left out and named.
TEST(DwgKeptRecords, A2007StyleThatDoesNotReadAsItsKindIsNamed) {
  for (const std::string kind : {"MLEADERSTYLE", "VISUALSTYLE"}) {
    SCOPED_TRACE(kind);
    WarningHost host;
    OdDbDatabasePtr db = readWith(host, dwgFixtureBytes("Line_2007.dwg"));
    const size_t had = kindsOf(*db)[kind];
    OdDbDwgRawObjectPtr style;
    for (const auto& raw : keptOf(*db))
      if (raw->kind() == kind && !style) style = raw;
    ASSERT_TRUE(style);
    style->setRecord(withAShortMore(*style->record()));
    style->setGroups({});  // as the reader leaves a record that does not read as its kind
    OdDbDatabasePtr back = readBackClean(image(*db, OdDb::vAC29));
    EXPECT_EQ(kindsOf(*back)[kind], had - 1);
    EXPECT_NE(host.all().find("1 " + kind), std::string::npos) << host.all();
  }
}

// A 2007 table style whose cell style map is gone has no cell styles to take in: the 2010 form
// is written from its rows.
TEST(DwgKeptRecords, A2007TableStyleWithoutItsMapGoesFromItsRows) {
  WarningHost host;
  OdDbDatabasePtr db = readWith(host, dwgFixtureBytes("Line_2007.dwg"));
  for (const auto& raw : keptOf(*db))
    if (raw->kind() == "CELLSTYLEMAP") raw->erase();
  OdDbDatabasePtr back = readBackClean(image(*db, OdDb::vAC29));
  EXPECT_EQ(kindsOf(*back).count("TABLESTYLE"), 1u);
  EXPECT_EQ(host.all().find("TABLESTYLE"), std::string::npos) << host.all();
}

// A 2007 table style's table-wide settings.
struct TableWide {
  int flow = 0, flags = 0;
  double horizontal = 0.06, vertical = 0.06;
  bool noTitle = false, noHeader = false;
};

// The table style record `r` with its table-wide settings turned to `w`, the rest as it was.
std::shared_ptr<OdDwgRawRecord> withTableWide(const OdDwgRawRecord& r, const TableWide& w) {
  DwgBitReader in(r.bytes.data(), r.bytes.size());
  in.setBitPos(r.bodyBit);
  in.bitLong();
  in.bit();
  const size_t at = in.bitPos();
  in.bitShort();
  in.bitShort();
  in.bitDouble();
  in.bitDouble();
  in.bits(2);
  const size_t past = in.bitPos();
  DwgBitWriter out;
  odDwgRawCopyBits(r, 0, at, out);
  out.bitShort(w.flow);
  out.bitShort(w.flags);
  out.bitDouble(w.horizontal);
  out.bitDouble(w.vertical);
  out.bit(w.noTitle);
  out.bit(w.noHeader);
  const size_t now = out.bitPos();
  odDwgRawCopyBits(r, past, r.endBit, out);
  auto made = std::make_shared<OdDwgRawRecord>(r);
  made->handleBit = r.handleBit - past + now;
  made->endBit = r.endBit - past + now;
  made->bytes = out.take();
  return made;
}

// A 2007 table style's margins go to the table's own cell style of the 2010 form (the vertical
// one at top and bottom, the horizontal one left and right), as the other reader reads them;
// a flow direction, flags or hidden rows, whose 2010 place is not known, leave it out, named.
TEST(DwgKeptRecords, A2007TableStylesTableWideSettingsInThe2010Form) {
  const std::string tool = dwgreadPath();
  struct Case {
    const char* name;
    TableWide wide;
    bool kept;
  };
  const Case cases[] = {{"margins", {0, 0, 0.125, 0.25, false, false}, true},
                        {"flow up", {1, 0, 0.06, 0.06, false, false}, false},
                        {"flags", {0, 1, 0.06, 0.06, false, false}, false},
                        {"title hidden", {0, 0, 0.06, 0.06, true, false}, false},
                        {"header hidden", {0, 0, 0.06, 0.06, false, true}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WarningHost host;
    OdDbDatabasePtr db = readWith(host, dwgFixtureBytes("Line_2007.dwg"));
    const size_t had = kindsOf(*db)["TABLESTYLE"];
    OdDbDwgRawObjectPtr style;
    for (const auto& raw : keptOf(*db))
      if (raw->kind() == "TABLESTYLE" && !style) style = raw;
    ASSERT_TRUE(style);
    style->setRecord(withTableWide(*style->record(), c.wide));
    // Its groups as the reader gives them for such a record.
    std::vector<OdDbXrecordItem> groups = style->groups();
    const std::pair<int, OdDbXrecordItem> wide[] = {
        {70, {70, int64_t(c.wide.flow)}},      {71, {71, int64_t(c.wide.flags)}},
        {40, {40, c.wide.horizontal}},         {41, {41, c.wide.vertical}},
        {280, {280, int64_t(c.wide.noTitle)}}, {281, {281, int64_t(c.wide.noHeader)}}};
    for (const auto& [code, item] : wide)
      if (auto it = std::find_if(groups.begin(), groups.end(), [&](const OdDbXrecordItem& g) { return g.code == code; });
          it != groups.end())
        *it = item;
    style->setGroups(groups);
    const std::vector<uint8_t> written = image(*db, OdDb::vAC29);
    OdDbDatabasePtr back = readBackClean(written);
    EXPECT_EQ(kindsOf(*back)["TABLESTYLE"], c.kept ? had : had - 1);
    EXPECT_EQ(host.all().find("1 TABLESTYLE") == std::string::npos, c.kept) << host.all();
    if (!c.kept || tool.empty()) continue;
    const std::string path = ::testing::TempDir() + "dwg_raw_table_margins.dwg";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(written.data()), std::streamsize(written.size()));
    const DwgreadReport report = runDwgread(tool, path, 2);
    EXPECT_TRUE(report.whole);
    for (const std::string& e : report.errors) ADD_FAILURE() << e;
    std::string text;
    if (FILE* pipe = popen(("'" + tool + "' -v4 '" + path + "' 2>&1").c_str(), "r")) {
      char buf[65536];
      while (size_t n = fread(buf, 1, sizeof buf, pipe)) text.append(buf, n);
      pclose(pipe);
    }
    for (const char* field : {"sty.cellstyle.vert_margin: 0.25 ", "sty.cellstyle.horiz_margin: 0.125 ",
                              "sty.cellstyle.bottom_margin: 0.25 ", "sty.cellstyle.right_margin: 0.125 "})
      EXPECT_NE(text.find(field), std::string::npos) << field;
  }
}

// The record with its reference `at` turned to (`code`, `target`), the rest as it was.
std::shared_ptr<OdDwgRawRecord> retargeted(const OdDbDwgRawObject& raw, size_t at, int code,
                                           uint64_t target) {
  const OdDwgRawRecord& r = *raw.record();
  std::vector<OdDwgRawRef> refs;
  EXPECT_TRUE(odDwgRawRefs(r, raw.fileHandle(), refs));
  EXPECT_LT(at, refs.size());
  DwgBitReader in(r.bytes.data(), r.bytes.size());
  DwgBitWriter out;
  for (size_t left = r.handleBit; left;) {
    const int n = int(std::min<size_t>(left, 32));
    out.bits(in.bits(n), n);
    left -= size_t(n);
  }
  for (size_t i = 0; i < refs.size(); ++i) out.handle(i == at ? code : 5, i == at ? target : refs[i].target);
  auto made = std::make_shared<OdDwgRawRecord>(r);
  made->endBit = out.bitPos();
  made->bytes = out.take();
  return made;
}

// What a record cannot do without: its owner (a dictionary listing it) and what it names by a
// hard reference. Without it the record is left out and named; a soft reference becomes null.
TEST(DwgKeptRecords, ARecordNamingAnErasedObjectFollowsItsReferenceKind) {
  WarningHost host;
  OdDbDatabasePtr db = readWith(host, dwgFixtureBytes("Leader_2000.dwg"));
  const auto kinds = kindsOf(*db);
  ASSERT_GT(kinds.at("SCALE"), 0u);
  // The owner: the scale list erased takes every scale along.
  auto root = odOpen<OdDbDictionary>(db->getNamedObjectsDictionaryId());
  odOpen<OdDbDictionary>(root->getAt(u"ACAD_SCALELIST"))->erase();
  // The two multileader styles name an XRECORD of the file past their heads, one hard and one
  // softly; then it is erased.
  std::vector<OdDbDwgRawObjectPtr> styles;
  for (const auto& raw : keptOf(*db))
    if (raw->kind() == "MLEADERSTYLE") styles.push_back(raw);
  ASSERT_EQ(styles.size(), 2u);
  OdDbObjectId xrecord;
  for (uint64_t h = 1; h < db->handseed() && xrecord.isNull(); ++h)
    if (odCast<OdDbXrecord>(db->getObject(h)) && db->fileHandleOf(h)) xrecord = db->getOdDbObjectId(h);
  ASSERT_FALSE(xrecord.isNull());
  const uint64_t target = db->fileHandleOf(xrecord.getHandle());
  const size_t at = size_t(styles[0]->record()->headRefs());
  styles[0]->setRecord(retargeted(*styles[0], at, 5, target));
  styles[1]->setRecord(retargeted(*styles[1], at, 4, target));
  const std::vector<uint8_t> softBody = bodyOf(*styles[1]->record());
  xrecord.openObject()->erase();

  const std::vector<uint8_t> written = image(*db, OdDb::vAC23);
  OdDbDatabasePtr back = readBackClean(written);
  auto got = kindsOf(*back);
  EXPECT_EQ(got.count("SCALE"), 0u);
  EXPECT_EQ(got["MLEADERSTYLE"], 1u);
  EXPECT_NE(host.all().find("1 MLEADERSTYLE, " + std::to_string(kinds.at("SCALE")) + " SCALE"), std::string::npos)
      << host.all();
  // The one naming it softly is written, that reference null.
  for (const auto& raw : keptOf(*back)) {
    if (raw->kind() != "MLEADERSTYLE") continue;
    EXPECT_TRUE(bodyOf(*raw->record()) == softBody);
    std::vector<OdDwgRawRef> refs;
    ASSERT_TRUE(odDwgRawRefs(*raw->record(), raw->fileHandle(), refs));
    ASSERT_GT(refs.size(), at);
    EXPECT_EQ(refs[at].target, 0u);
  }
  // Everything else kept is there.
  for (const auto& [kind, n] : kinds) {
    if (kind != "SCALE" && kind != "MLEADERSTYLE") {
      EXPECT_EQ(got[kind], n) << kind;
    }
  }
}



// ---- Entities -----------------------------------------------------------------------------

std::vector<OdDbDwgRawEntityPtr> keptEntitiesOf(OdDbDatabase& db) {
  std::vector<OdDbDwgRawEntityPtr> out;
  for (const auto& e : entitiesOf(db.getModelSpaceId()))
    if (auto raw = odCast<OdDbDwgRawEntity>(e)) out.push_back(raw);
  return out;
}

// An entity's bits past its mode and links' flag, which the writer writes anew.
std::vector<uint8_t> entityBodyOf(const OdDwgRawRecord& r) {
  OdDwgRawRecord rest = r;
  rest.bodyBit = r.linksBit != SIZE_MAX ? r.linksBit + 1 : r.entmodeBit + 2;
  return bodyOf(rest);
}

// Kept entities (the samples' multileader) come back in their version as they came, in their
// place among the block's entities, every reference naming an object of the file written.
TEST(DwgKeptRecords, EntitiesComeBackInTheirPlaceInTheirOwnVersion) {
  for (const auto& [file, version] : {std::tuple{"Leader_2000.dwg", int(OdDb::vAC23)},
                                      std::tuple{"Leader_2004.dwg", int(OdDb::vAC25)},
                                      std::tuple{"Leader_2010.dwg", int(OdDb::vAC29)},
                                      std::tuple{"Leader_2018.dwg", int(OdDb::vAC33)}}) {
    SCOPED_TRACE(file);
    WarningHost host;
    OdDbDatabasePtr db = readWith(host, dwgFixtureBytes(file));
    const auto kept = keptEntitiesOf(*db);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->dxfClass().dxfName, "MULTILEADER");
    // Moved onto a layer of its own, it is written there.
    auto notes = odNew<OdDbLayerTableRecord>();
    notes->setName(u"Notes");
    odOpen<OdDbLayerTable>(db->getLayerTableId())->add(notes);
    kept[0]->setLayer(notes->objectId());
    const std::vector<uint8_t> written = image(*db, version);
    EXPECT_EQ(host.all().find("MULTILEADER"), std::string::npos) << host.all();
    OdDbDatabasePtr back = readBackClean(written);
    const auto again = keptEntitiesOf(*back);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_TRUE(entityBodyOf(*again[0]->record()) == entityBodyOf(*kept[0]->record()));
    auto layer = odOpen<OdDbLayerTableRecord>(again[0]->layerId());
    ASSERT_TRUE(layer);
    EXPECT_EQ(odUtf8(layer->getName()), "Notes");
    EXPECT_EQ(entityCounts(back->getModelSpaceId()), entityCounts(db->getModelSpaceId()));
    std::vector<std::string> was, is;
    for (const auto& e : entitiesOf(db->getModelSpaceId())) was.push_back(odDbKindName(e.get()));
    for (const auto& e : entitiesOf(back->getModelSpaceId())) is.push_back(odDbKindName(e.get()));
    EXPECT_EQ(is, was);
    std::set<uint64_t> inFile;
    for (uint64_t h = 1; h < back->handseed(); ++h)
      if (const uint64_t f = back->fileHandleOf(h)) inFile.insert(f);
    std::vector<OdDwgRawRef> refs;
    ASSERT_TRUE(odDwgRawRefs(*again[0]->record(), again[0]->fileHandle(), refs));
    for (const OdDwgRawRef& ref : refs) {
      if (ref.target) {
        EXPECT_TRUE(inFile.count(ref.target)) << "names " << ref.target;
      }
    }
    // 2000 links the entity to its neighbours in the block, which the file has.
    if (version == OdDb::vAC23) {
      EXPECT_TRUE(again[0]->record()->links);
    }
  }
  // In another version a multileader is written anew (from its groups), its graphics kept.
  WarningHost host;
  OdDbDatabasePtr db = readWith(host, dwgFixtureBytes("Leader_2004.dwg"));
  const std::vector<uint8_t> written = image(*db, OdDb::vAC23);
  OdDbDatabasePtr back = odDwgReadBuffer(nullptr, written.data(), written.size());
  const auto again = keptEntitiesOf(*back);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0]->dxfClass().dxfName, "MULTILEADER");
  EXPECT_EQ(again[0]->graphicsData(), keptEntitiesOf(*db)[0]->graphicsData());
  EXPECT_EQ(host.all().find("MULTILEADER"), std::string::npos) << host.all();
}

// A 2007 multileader is written in the 2010 form (its version, each leader line's own fields
// and two references, the attachments the 2010 form added) and comes out as the 2010 sample of
// the same drawing holds it, bit for bit past its mode, its references of the same kinds; the
// other reader reads it cleanly. One that does not read as a multileader (here a short too
// many in its context) goes as its graphics, named.
TEST(DwgKeptRecords, A2007MultileaderComesOutAsThe2010FormHoldsIt) {
  const std::string tool = dwgreadPath();
  OdDbDatabasePtr later = readDwgFixture("Leader_2010.dwg");
  const auto want = keptEntitiesOf(*later);
  ASSERT_EQ(want.size(), 1u);
  auto refKinds = [](const OdDbDwgRawEntity& e) {
    std::vector<OdDwgRawRef> refs;
    EXPECT_TRUE(odDwgRawRefs(*e.record(), e.fileHandle(), refs));
    std::vector<std::pair<int, bool>> k;
    for (const OdDwgRawRef& ref : refs) k.emplace_back(ref.code, ref.target != 0);
    return k;
  };
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "as read");
    WarningHost host;
    OdDbDatabasePtr db = readWith(host, dwgFixtureBytes("Leader_2007.dwg"));
    const auto kept = keptEntitiesOf(*db);
    ASSERT_EQ(kept.size(), 1u);
    if (damaged) kept[0]->setRecord(withAShortMore(*kept[0]->record()));
    const std::vector<uint8_t> written = image(*db, OdDb::vAC29);
    OdDbDatabasePtr back = readBackClean(written);
    const auto again = keptEntitiesOf(*back);
    if (damaged) {
      EXPECT_TRUE(again.empty());
      EXPECT_NE(host.all().find("1 MULTILEADER"), std::string::npos) << host.all();
      continue;
    }
    EXPECT_EQ(host.all().find("MULTILEADER"), std::string::npos) << host.all();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->dxfClass().dxfName, "MULTILEADER");
    EXPECT_TRUE(entityBodyOf(*again[0]->record()) == entityBodyOf(*want[0]->record()));
    EXPECT_EQ(refKinds(*again[0]), refKinds(*want[0]));
    if (!tool.empty()) {
      const std::string path = ::testing::TempDir() + "dwg_raw_mleader.dwg";
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(written.data()), std::streamsize(written.size()));
      const DwgreadReport report = runDwgread(tool, path, 2);
      EXPECT_TRUE(report.whole);
      EXPECT_EQ(report.entities.count("MULTILEADER") ? report.entities.at("MULTILEADER") : 0, 1);
      for (const std::string& e : report.errors) ADD_FAILURE() << e;
    }
  }
}

// ---- Proxies ------------------------------------------------------------------------------

// A proxy's data after its class number, which the writer numbers anew: the version that
// wrote it (up to 2013 one field, the maintenance release in its high half; two from 2018) and
// the rest.
struct ProxyData {
  uint32_t wrote = 0, release = 0;
  std::vector<uint8_t> rest;
  bool operator==(const ProxyData&) const = default;
};
ProxyData proxyDataOf(const OdDwgRawRecord& r) {
  DwgBitReader in(r.bytes.data(), r.bytes.size());
  in.setBitPos(r.classBit);
  in.bitLong();
  ProxyData p;
  p.wrote = uint32_t(in.bitLong());
  if (r.version >= OdDb::vAC33) {
    p.release = uint32_t(in.bitLong());
  } else {
    p.release = p.wrote >> 16;
    p.wrote &= 0xFFFF;
  }
  OdDwgRawRecord rest = r;
  rest.bodyBit = in.bitPos();
  p.rest = bodyOf(rest);
  return p;
}

// A proxy entity and a proxy object name the class they stand for by the file's number, which
// the file written numbers anew: they come back as the same class with the same data, in their
// own version, a 2007 file's in the 2010 form, and a 2010 to 2018 file's in each of those
// forms (the head's 2013 flag and the proxy's version fields written anew), its graphics with
// it. The number the source gave (777) is no class of the file written.
TEST(DwgKeptRecords, ProxiesNameTheirClassByTheWrittenFilesNumber) {
  const std::string tool = dwgreadPath();
  for (const auto& [file, version] :
       {std::tuple{"Leader_2007.dwg", int(OdDb::vAC29)}, std::tuple{"Leader_2010.dwg", int(OdDb::vAC29)},
        std::tuple{"Leader_2018.dwg", int(OdDb::vAC33)}, std::tuple{"Leader_2010.dwg", int(OdDb::vAC31)},
        std::tuple{"Leader_2010.dwg", int(OdDb::vAC33)}, std::tuple{"Leader_2013.dwg", int(OdDb::vAC29)},
        std::tuple{"Leader_2018.dwg", int(OdDb::vAC29)}, std::tuple{"Leader_2018.dwg", int(OdDb::vAC31)}}) {
    SCOPED_TRACE(std::string(file) + " as " + OdDb::tagFromVersion(version));
    WarningHost host;
    OdDbDatabasePtr db = readWith(host, dwgFixtureBytes(file));
    const auto kept = keptEntitiesOf(*db);
    ASSERT_EQ(kept.size(), 1u);
    OdDbDwgRawEntity& leader = *kept[0];
    leader.setRecord(dwgProxyRecordOf(*leader.record(), leader.fileHandle(), 777));
    OdDbDwgRawObjectPtr scale;
    for (const auto& raw : keptOf(*db))
      if (raw->kind() == "SCALE" && !scale) scale = raw;
    ASSERT_TRUE(scale);
    scale->setRecord(dwgProxyRecordOf(*scale->record(), scale->fileHandle(), 777));
    const std::vector<uint8_t> written = image(*db, version);
    EXPECT_EQ(host.all().find("MULTILEADER"), std::string::npos) << host.all();
    OdDbDatabasePtr back = readBackClean(written);

    const auto again = keptEntitiesOf(*back);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->dxfClass().dxfName, "MULTILEADER");
    EXPECT_EQ(odUtf8(again[0]->originalClassName()), "MULTILEADER");
    ASSERT_EQ(again[0]->record()->type, 498);
    EXPECT_TRUE(proxyDataOf(*again[0]->record()) == proxyDataOf(*leader.record()));
    EXPECT_TRUE(again[0]->graphicsData() == leader.graphicsData());
    EXPECT_FALSE(again[0]->graphicsData().empty());
    EXPECT_EQ(again[0]->colorIndex(), leader.colorIndex());
    EXPECT_EQ(again[0]->lineWeight(), leader.lineWeight());
    size_t proxies = 0;
    for (const auto& raw : keptOf(*back)) {
      if (raw->record()->type != 499) continue;
      ++proxies;
      EXPECT_EQ(raw->kind(), "SCALE");
      EXPECT_TRUE(proxyDataOf(*raw->record()) == proxyDataOf(*scale->record()));
    }
    EXPECT_EQ(proxies, 1u);
    // The other reader reads the proxy object and the classes cleanly. It reads a proxy
    // entity's data with its graphics' size, past the record's end: that one is erased here.
    if (!tool.empty()) {
      leader.erase();
      const std::vector<uint8_t> rest = image(*db, version);
      const std::string path =
          ::testing::TempDir() + "dwg_raw_proxy_" + file + "_" + std::to_string(version) + ".dwg";
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(rest.data()), std::streamsize(rest.size()));
      const DwgreadReport report = runDwgread(tool, path, 2);
      EXPECT_TRUE(report.whole);
      for (const std::string& e : report.errors) ADD_FAILURE() << e;
    }
  }
}

// A proxy standing for a class the writer declares itself (the layouts') takes the writer's
// number, and the class section declares each class once.
TEST(DwgKeptRecords, AProxyOfAClassTheWriterDeclaresShareItsNumber) {
  WarningHost host;
  OdDbDatabasePtr db = readWith(host, dwgFixtureBytes("Leader_2018.dwg"));
  const auto kept = keptEntitiesOf(*db);
  ASSERT_EQ(kept.size(), 1u);
  kept[0]->setRecord(dwgProxyRecordOf(*kept[0]->record(), kept[0]->fileHandle(), 777));
  kept[0]->setDxfClass({"LAYOUT", "AcDbLayout", "ObjectDBX Classes", 0, false});
  const std::vector<uint8_t> written = image(*db, OdDb::vAC33);
  DwgFile file(written.data(), written.size());
  std::map<std::string, int> declared;
  for (const DwgClassDef& c : file.classes()) ++declared[c.dxfName];
  for (const auto& [name, n] : declared) EXPECT_EQ(n, 1) << name;
  EXPECT_EQ(declared.count("LAYOUT"), 1u);
  OdDbDatabasePtr back = odDwgReadBuffer(nullptr, written.data(), written.size());
  const auto again = keptEntitiesOf(*back);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0]->dxfClass().dxfName, "LAYOUT");
}

}  // namespace

namespace {

// A file's whole record (size to checksum) at `offset`.
std::span<const uint8_t> wholeRecordAt(const DwgFile& f, uint64_t offset) {
  DwgBitReader r(f.data() + offset, f.size() - size_t(offset));
  const uint32_t size = r.modularShort();
  if (f.isR2010()) r.modularCharUnsigned();
  if (r.failed() || size_t(size) + 2 > f.size() - size_t(offset) - r.bytePos()) return {};
  return {f.data() + offset, r.bytePos() + size_t(size) + 2};
}

}  // namespace

// The same drawings saved by one program as 2007 and as 2010: a 2007 record of a kind whose
// bits stayed, put in the 2010 form, is the 2010 file's record of the same object bit for bit
// (but for a class's number, which each file gives); kinds that changed are not taken.
TEST(DwgKeptRecords, A2007RecordInThe2010FormIsThe2010FilesOwn) {
  std::map<std::string, int> same;
  std::set<std::string> changed;
  // Leader_2010 holds more than its 2007 sibling.
  for (const char* name : {"Arc", "Ellipse", "Line", "Polyline", "Spline", "Text", "circle"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> a = dwgFixtureBytes(std::string(name) + "_2007.dwg"),
                               b = dwgFixtureBytes(std::string(name) + "_2010.dwg");
    DwgFile fa(a.data(), a.size()), fb(b.data(), b.size());
    std::map<uint64_t, uint64_t> at;
    for (const DwgObjectLocation& l : fb.objectMap()) at[l.handle] = l.offset;
    for (const DwgObjectLocation& l : fa.objectMap()) {
      if (!at.count(l.handle)) continue;
      const std::span<const uint8_t> ra = wholeRecordAt(fa, l.offset), rb = wholeRecordAt(fb, at[l.handle]);
      OdDwgRecordRefs was, theirs, ours;
      ASSERT_TRUE(odDwgReadRecordRefs(ra, OdDb::vAC27, was));
      ASSERT_TRUE(odDwgReadRecordRefs(rb, OdDb::vAC29, theirs));
      const DwgClassDef* c = was.type >= 500 ? fa.classOf(was.type) : nullptr;
      const std::string kind = c ? c->dxfName : std::to_string(was.type);
      const std::vector<uint8_t> conv = odDwgRecordAs2010(ra, c ? c->isEntity : dwgtype::isFixedEntityType(was.type));
      ASSERT_TRUE(odDwgReadRecordRefs(conv, OdDb::vAC29, ours)) << kind;
      // Another object under the same handle (the 2010 save numbered some anew).
      if (ours.targets != theirs.targets) continue;
      bool equal = conv.size() == rb.size() && ours.typeEnd == theirs.typeEnd;
      DwgBitReader x(conv.data() + ours.dataAt, conv.size() - 2 - ours.dataAt),
          y(rb.data() + theirs.dataAt, rb.size() - 2 - theirs.dataAt);
      x.setBitPos(ours.typeEnd);
      y.setBitPos(theirs.typeEnd);
      while (equal && x.bitsLeft() > 0) equal = x.bit() == y.bit();
      if (!odDwgSameBodyIn2010(was.type, c ? c->dxfName : std::string())) {
        if (!equal) changed.insert(kind);
        continue;
      }
      // An XRECORD of other data (the 2010 save rewrote some).
      if (conv.size() != rb.size()) continue;
      EXPECT_TRUE(equal) << kind << " " << std::hex << l.handle;
      ++same[kind];
    }
  }
  // Entities (with the graphics' size and visual styles' flags), tables, dictionaries, classes.
  for (const char* kind : {"17", "19", "36", "44", "77", "4", "49", "51", "42", "79", "82", "SCALE", "DICTIONARYVAR"})
    EXPECT_GT(same[kind], 0) << kind;
  // Dimension styles gained a field in 2010.
  EXPECT_TRUE(changed.count("69"));
}

TEST(DwgKeptRecords, A2007RecordThatDoesNotHoldTogetherIsNotRecoded) {
  const std::vector<uint8_t> a = dwgFixtureBytes("Line_2007.dwg");
  DwgFile f(a.data(), a.size());
  const DwgObjectLocation& last = f.objectMap().back();
  std::vector<uint8_t> rec(wholeRecordAt(f, last.offset).begin(), wholeRecordAt(f, last.offset).end());
  ASSERT_FALSE(rec.empty());
  // Its size past its bytes, and its handles said to start past its end.
  std::vector<uint8_t> cut(rec.begin(), rec.end() - 3);
  EXPECT_TRUE(odDwgRecordAs2010(cut, false).empty());
  OdDwgRecordRefs refs;
  ASSERT_TRUE(odDwgReadRecordRefs(rec, OdDb::vAC27, refs));
  std::vector<uint8_t> wide = rec;
  DwgBitWriter w;
  w.rawBytes(wide.data() + refs.dataAt, wide.size() - refs.dataAt);
  w.patchBits(refs.typeEnd, 0xFF, 8);
  w.patchBits(refs.typeEnd + 8, 0xFF, 8);
  std::copy(w.bytes().begin(), w.bytes().end(), wide.begin() + std::ptrdiff_t(refs.dataAt));
  EXPECT_TRUE(odDwgRecordAs2010(wide, dwgtype::isFixedEntityType(refs.type)).empty());
}
