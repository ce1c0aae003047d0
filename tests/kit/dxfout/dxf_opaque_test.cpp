// Objects and entities of kinds the kit does not model are read into the database as they
// came and written back: their class record, their groups with the references following the
// objects they name, their place in a dictionary, a block or under an owner that is no
// dictionary, and the dictionaries' owning and cloning flags. A version that does not hold the
// kind names them instead, and so does a record that needs an object erased since the read.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>

#include "exchange/kit/db_objects.h"
#include "exchange/kit/db_symtab.h"
#include "exchange/kit/db_opaque.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/dxf_sink.h"
#include "exchange/kit/dwg/dwg_writer.h"
#include "exchange/kit/entities/db_line.h"
#include "tests/kit/dxfout/dxf_test_util.h"

namespace {

using namespace dxftest;

// Groups as "code\nvalue" pairs, one a line.
std::string dxf(std::initializer_list<const char*> pairs) {
  std::ostringstream s;
  for (const char* p : pairs) s << p << "\n";
  return s.str();
}

const std::string kHeader2010 = dxf({"0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1", "AC1024", "0", "ENDSEC"});

// A 2010 drawing: a line, an application's class, a dictionary of the application holding one
// of its objects (which points at the line), and another owned by the line itself.
const std::string kSource = kHeader2010 + dxf({
    "0", "SECTION", "2", "CLASSES",
    "0", "CLASS", "1", "ACME_THING", "2", "AcmeThing", "3", "ACME tools", "90", "1", "91", "2",
    "280", "0", "281", "0", "0", "ENDSEC",
    "0", "SECTION", "2", "ENTITIES",
    "0", "LINE", "5", "30", "330", "1F", "100", "AcDbEntity", "8", "0", "100", "AcDbLine",
    "10", "0", "20", "0", "30", "0", "11", "4", "21", "3", "31", "0", "0", "ENDSEC",
    "0", "SECTION", "2", "OBJECTS",
    "0", "DICTIONARY", "5", "C", "330", "0", "100", "AcDbDictionary", "281", "1",
    "3", "ACME_DATA", "350", "D",
    "0", "DICTIONARY", "5", "D", "330", "C", "100", "AcDbDictionary", "280", "1", "281", "2",
    "3", "FIRST", "360", "E",
    "0", "ACME_THING", "5", "E", "102", "{ACAD_REACTORS", "330", "D", "102", "}", "330", "D",
    "100", "AcmeThing", "1", "hello", "10", "1.5", "20", "2.5", "340", "30", "70", "7",
    "0", "ACME_THING", "5", "F", "330", "30", "100", "AcmeThing", "1", "loose",
    "0", "ENDSEC", "0", "EOF"});

OdDbDatabasePtr read(const std::string& text, Host* host = nullptr) {
  return odDxfReadBuffer(host, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::vector<OdDbOpaqueObjectPtr> opaques(OdDbDatabase& db) {
  std::vector<OdDbOpaqueObjectPtr> out;
  for (uint64_t h = 1; h < db.handseed(); ++h)
    if (auto o = odCast<OdDbOpaqueObject>(db.getObject(h)); o && !o->isErased()) out.push_back(o);
  return out;
}

OdDbDictionaryPtr acmeData(OdDbDatabase& db) {
  auto root = odOpen<OdDbDictionary>(db.getNamedObjectsDictionaryId());
  return root ? odOpen<OdDbDictionary>(root->getAt(u"ACME_DATA")) : OdDbDictionaryPtr();
}

// What the database holds of the source, read from the source or from a file written of it.
void expectAsTheSource(OdDbDatabase& db) {
  OdSmartPtr<OdDbLine> line;
  auto model = odOpen<OdDbBlockTableRecord>(db.getModelSpaceId());
  ASSERT_TRUE(model);
  for (auto it = model->newIterator(); !it.done() && !line; it.step()) line = odCast<OdDbLine>(it.entity());
  ASSERT_TRUE(line);
  auto dict = acmeData(db);
  ASSERT_TRUE(dict);
  EXPECT_TRUE(dict->isTreatElementsAsHard());
  EXPECT_EQ(dict->mergeStyle(), 2);
  auto listed = odOpen<OdDbOpaqueObject>(dict->getAt(u"FIRST"));
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->kind(), "ACME_THING");
  EXPECT_EQ(listed->dxfClass().cppName, "AcmeThing");
  EXPECT_EQ(listed->dxfClass().app, "ACME tools");
  const std::vector<OdDbXrecordItem> want = {{100, OdString(u"AcmeThing")}, {1, OdString(u"hello")},
                                             {10, 1.5}, {20, 2.5}, {340, line->objectId()},
                                             {70, int64_t(7)}};
  EXPECT_TRUE(listed->groups() == want);
  ASSERT_EQ(listed->reactors().size(), 1u);
  EXPECT_EQ(listed->reactors()[0], dict->objectId());
  // The one no dictionary lists stays with its owner.
  size_t loose = 0;
  for (const auto& o : opaques(db))
    if (o->ownerId() == line->objectId()) {
      ++loose;
      ASSERT_EQ(o->groups().size(), 2u);
      EXPECT_TRUE(o->groups()[1] == (OdDbXrecordItem{1, OdString(u"loose")}));
    }
  EXPECT_EQ(loose, 1u);
}

TEST(DxfOpaque, ObjectsOfKindsNotModelledAreReadAndWrittenBackAsTheyCame) {
  OdDbDatabasePtr db = read(kSource);
  expectAsTheSource(*db);
  for (int version : {OdDb::vAC29, OdDb::vAC33}) {
    SCOPED_TRACE(version);
    OdDxfWriteOptions opt;
    opt.version = version;
    OdDbDatabasePtr again = read(toString(writeToBytes(db.get(), opt)));
    expectAsTheSource(*again);
  }
}

TEST(DxfOpaque, AVersionWithoutTheKindNamesItAndListsNothingMissing) {
  Host host;
  OdDbDatabasePtr db = read(kSource, &host);
  OdDxfWriteOptions opt;
  opt.version = OdDb::vAC23;  // older than the file
  const std::string text = toString(writeToBytes(db.get(), opt));
  EXPECT_EQ(text.find("ACME_THING"), std::string::npos);
  std::string told;
  for (const OdString& w : host.warnings) told += odUtf8(w) + "\n";
  EXPECT_NE(told.find("2 ACME_THING"), std::string::npos) << told;
  // The dictionary lists no entry of an object not written.
  OdDbDatabasePtr again = read(text);
  auto dict = acmeData(*again);
  ASSERT_TRUE(dict);
  EXPECT_EQ(dict->numEntries(), 0u);
  EXPECT_EQ(dict->mergeStyle(), 2);
}

// Another application's groups in braces come before the reactors, as ezdxf writes them: the
// head is still read whole (reactors, extension dictionary, owner), and those groups stay.
TEST(DxfOpaque, AnApplicationsGroupsInTheHeadStayAndTheHeadIsReadPastThem) {
  const std::string source = kHeader2010 + dxf({
      "0", "SECTION", "2", "OBJECTS",
      "0", "DICTIONARY", "5", "C", "330", "0", "100", "AcDbDictionary", "3", "ACME_DATA", "350", "D",
      "0", "DICTIONARY", "5", "D", "330", "C", "100", "AcDbDictionary", "3", "FIRST", "350", "E",
      "0", "ACME_THING", "5", "E", "102", "{ACME", "1", "note", "102", "}",
      "102", "{ACAD_REACTORS", "330", "D", "102", "}", "102", "{ACAD_XDICTIONARY", "360", "11", "102", "}",
      "330", "D", "100", "AcmeThing", "70", "7",
      "0", "DICTIONARY", "5", "11", "330", "E", "100", "AcDbDictionary", "3", "X", "350", "12",
      "0", "XRECORD", "5", "12", "330", "11", "100", "AcDbXrecord", "1", "under",
      "0", "ENDSEC", "0", "EOF"});
  const std::vector<OdDbXrecordItem> want = {{102, OdString(u"{ACME")}, {1, OdString(u"note")},
                                             {102, OdString(u"}")}, {100, OdString(u"AcmeThing")},
                                             {70, int64_t(7)}};
  OdDbDatabasePtr db = read(source);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto dict = acmeData(*db);
    ASSERT_TRUE(dict);
    auto thing = odOpen<OdDbOpaqueObject>(dict->getAt(u"FIRST"));
    ASSERT_TRUE(thing);
    EXPECT_TRUE(thing->groups() == want);
    ASSERT_EQ(thing->reactors().size(), 1u);
    EXPECT_EQ(thing->reactors()[0], dict->objectId());
    auto xdict = odOpen<OdDbDictionary>(thing->extensionDictionary());
    ASSERT_TRUE(xdict);
    EXPECT_TRUE(odOpen<OdDbXrecord>(xdict->getAt(u"X")));
    OdDxfWriteOptions opt;
    opt.version = OdDb::vAC29;
    db = read(toString(writeToBytes(db.get(), opt)));
  }
}

// A dictionary that owns its entries hard (280 1) names them as hard owners (360), as the file
// did; a plain one as soft owners (350).
TEST(DxfOpaque, AHardOwningDictionaryNamesItsEntriesAsHardOwners) {
  for (const bool hard : {true, false}) {
    SCOPED_TRACE(hard);
    const char* code = hard ? "360" : "350";
    OdDbDatabasePtr db = read(kHeader2010 + dxf({
        "0", "SECTION", "2", "OBJECTS",
        "0", "DICTIONARY", "5", "C", "330", "0", "100", "AcDbDictionary", "3", "ACME_DATA", "350", "D",
        "0", "DICTIONARY", "5", "D", "330", "C", "100", "AcDbDictionary", "280", hard ? "1" : "0",
        "281", "1", "3", "FIRST", code, "E",
        "0", "XRECORD", "5", "E", "330", "D", "100", "AcDbXrecord", "1", "under",
        "0", "ENDSEC", "0", "EOF"}));
    OdDxfWriteOptions opt;
    opt.version = OdDb::vAC29;
    const std::string text = toString(writeToBytes(db.get(), opt));
    std::istringstream in(text);
    std::string after_first;  // the code of the pair after "3 FIRST"
    for (std::string c, v, last; std::getline(in, c) && std::getline(in, v);) {
      if (!v.empty() && v.back() == '\r') v.pop_back();
      if (last == "FIRST") after_first = std::to_string(std::stoi(c));
      last = std::stoi(c) == 3 ? v : std::string();
    }
    EXPECT_EQ(after_first, code);
    OdDbDatabasePtr again = read(text);
    auto dict = acmeData(*again);
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->isTreatElementsAsHard(), hard);
    EXPECT_TRUE(odOpen<OdDbXrecord>(dict->getAt(u"FIRST")));
  }
}

// ---- Entities ----

const std::string kUnmodelled =
    std::string(ZY_TEST_SOURCE_DIR) + "/tests/kit/dxfout/fixtures/unmodelled_2018.dxf";
constexpr const char* kKeptKinds[] = {"MULTILEADER", "HELIX", "MESH", "LIGHT"};

std::string told(const Host& host) {
  std::string all;
  for (const OdString& w : host.warnings) all += odUtf8(w) + "\n";
  return all;
}

// The records of the kinds kept in a DXF text, in file order, each as one line of its groups
// after the head (handle, reactors, extension dictionary, owner): references as H or 0, numbers
// as their values, and the common entity part in code order, as writers order it their own way.
std::vector<std::string> keptRecords(const std::string& text) {
  std::vector<std::pair<int, std::string>> pairs;
  std::istringstream in(text);
  for (std::string code, value; std::getline(in, code) && std::getline(in, value);) {
    if (!value.empty() && value.back() == '\r') value.pop_back();
    pairs.emplace_back(std::stoi(code), value);
  }
  std::vector<std::string> out;
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (pairs[i].first != 0 ||
        std::find(std::begin(kKeptKinds), std::end(kKeptKinds), pairs[i].second) == std::end(kKeptKinds))
      continue;
    std::vector<std::string> common, own;
    bool head = true, inCommon = false, owner = false;
    for (size_t k = i + 1; k < pairs.size() && pairs[k].first != 0; ++k) {
      auto [code, value] = pairs[k];
      if (head && (code == 5 || (code == 330 && !owner))) {
        owner = owner || code == 330;
        continue;
      }
      if (head && code == 102) {
        while (k < pairs.size() && !(pairs[k].first == 102 && pairs[k].second == "}")) ++k;
        continue;
      }
      head = false;
      switch (odDxfKindOf(code)) {
        case OdDxfValueKind::kHandle: value = value == "0" ? "0" : "H"; break;
        case OdDxfValueKind::kDouble: {
          char b[32];
          std::snprintf(b, sizeof b, "%.9g", std::stod(value));
          value = b;
          break;
        }
        case OdDxfValueKind::kString: case OdDxfValueKind::kBinary: break;
        default: value = std::to_string(std::stoll(value));
      }
      if (code == 100) inCommon = value == "AcDbEntity";
      (inCommon && code != 100 ? common : own).push_back(std::to_string(code) + "=" + value);
    }
    std::sort(common.begin(), common.end());
    std::string line = pairs[i].second;
    for (const auto& g : common) line += " " + g;
    for (const auto& g : own) line += " " + g;
    out.push_back(line);
  }
  return out;
}

std::vector<OdDbEntityPtr> entitiesOf(const OdDbObjectId& block) {
  std::vector<OdDbEntityPtr> out;
  auto btr = odOpen<OdDbBlockTableRecord>(block);
  if (btr)
    for (auto it = btr->newIterator(); !it.done(); it.step()) out.push_back(it.entity());
  return out;
}

std::vector<std::string> kindsOf(const std::vector<OdDbEntityPtr>& ents) {
  std::vector<std::string> out;
  for (const auto& e : ents) {
    auto kept = odCast<OdDbOpaqueEntity>(e);
    out.push_back(kept ? kept->kind() : "modelled");
  }
  return out;
}

TEST(DxfOpaque, EntitiesOfKindsNotModelledStayInTheirBlocksAndComeBackGroupForGroup) {
  const std::string source = toString(readFile(kUnmodelled));
  OdDbDatabasePtr db = read(source);
  // Model space in file order, the block's and the paper's too.
  EXPECT_EQ(kindsOf(entitiesOf(db->getModelSpaceId())),
            (std::vector<std::string>{"modelled", "MULTILEADER", "HELIX", "MESH", "LIGHT", "modelled"}));
  EXPECT_EQ(kindsOf(entitiesOf(db->getPaperSpaceId())), (std::vector<std::string>{"modelled", "HELIX"}));
  auto blocks = odOpen<OdDbBlockTable>(db->getBlockTableId());
  EXPECT_EQ(kindsOf(entitiesOf(blocks->getAt(u"Spring"))), (std::vector<std::string>{"HELIX", "modelled"}));
  // The helix holds its layer, colour, extended data and extension dictionary as any entity.
  auto helix = odCast<OdDbOpaqueEntity>(entitiesOf(db->getModelSpaceId())[2]);
  ASSERT_TRUE(helix);
  EXPECT_EQ(odUtf8(helix->layer()), "Springs");
  EXPECT_EQ(helix->colorIndex(), 1);
  EXPECT_TRUE(helix->xData(u"OTHERAPP"));
  auto xdict = odOpen<OdDbDictionary>(helix->extensionDictionary());
  ASSERT_TRUE(xdict);
  EXPECT_TRUE(odOpen<OdDbXrecord>(xdict->getAt(u"HELIXDATA")));
  EXPECT_EQ(helix->dxfClass().cppName, "AcDbHelix");
  // The multileader's style, an object kept as it came, is found by its reference.
  auto leader = odCast<OdDbOpaqueEntity>(entitiesOf(db->getModelSpaceId())[1]);
  ASSERT_TRUE(leader);
  bool style = false;
  for (const OdDbXrecordItem& item : leader->groups())
    if (auto* ref = std::get_if<OdDbObjectId>(&item.value); ref && item.code == 340)
      if (auto o = odOpen<OdDbOpaqueObject>(*ref)) style = style || o->kind() == "MLEADERSTYLE";
  EXPECT_TRUE(style);

  const std::vector<std::string> want = keptRecords(source);
  ASSERT_EQ(want.size(), 6u);
  for (int version : {OdDb::vAC33, OdDb::vAC29}) {
    SCOPED_TRACE(version);
    Host host;
    db = read(source, &host);
    OdDxfWriteOptions opt;
    opt.version = version;
    opt.precision = 16;
    const std::string text = toString(writeToBytes(db.get(), opt));
    EXPECT_EQ(keptRecords(text), want);
    EXPECT_EQ(told(host).find(" left out"), std::string::npos) << told(host);
    // The class list declares the kinds, and a reading of the file keeps them again.
    EXPECT_NE(text.find("AcDbHelix"), std::string::npos);
    OdDbDatabasePtr again = read(text);
    EXPECT_EQ(kindsOf(entitiesOf(again->getModelSpaceId())), kindsOf(entitiesOf(db->getModelSpaceId())));
  }
}

// A form without the kind names the entities by kind and count, and writes nothing that
// lies under them.
TEST(DxfOpaque, AFormWithoutTheKindNamesTheEntitiesAndWhatLiesUnderThem) {
  struct Case {
    const char* form;
    std::function<std::string(OdDbDatabase*)> write;
    std::vector<std::string> named;
    bool helixes = false;  // the form holds them, and the XRECORD under one
  };
  auto dxf = [](int version) {
    return [version](OdDbDatabase* db) {
      OdDxfWriteOptions opt;
      opt.version = version;
      return toString(writeToBytes(db, opt));
    };
  };
  const Case cases[] = {
      {"DXF 2007", dxf(OdDb::vAC27), {"DXF: 1 MESH left out (entities of a later version)"}, true},
      {"DXF 2004", dxf(OdDb::vAC24),
       {"DXF: 3 HELIX left out (entities", "DXF: 1 LIGHT left out", "DXF: 1 MULTILEADER left out",
        "DXF: 1 MESH left out", "DXF: 1 XRECORD left out with the object it lies under"}},
      {"DXF R12", dxf(OdDb::vAC16), {"DXF R12: HELIX has no R12 form", "DXF R12: MESH has no R12 form"}},
      {"DWG 2000",
       [](OdDbDatabase* db) {
         OdDwgWriteOptions opt;
         const std::vector<uint8_t> image = odDwgFileImage(db, opt);
         return std::string(image.begin(), image.end());
       },
       {"left out: 3 HELIX, 1 LIGHT, 1 MESH"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    Host host;
    OdDbDatabasePtr db = read(toString(readFile(kUnmodelled)), &host);
    host.warnings.clear();
    const std::string written = c.write(db.get());
    for (const std::string& n : c.named) EXPECT_NE(told(host).find(n), std::string::npos) << n << "\n" << told(host);
    EXPECT_EQ(written.find("HELIXDATA") != std::string::npos, c.helixes);
  }
}

// A record kept as it came that needs an object erased since the read: a hard reference or
// its owner gone leaves it out, named; a soft reference becomes null.
TEST(DxfOpaque, ARecordNeedingAnErasedObjectIsLeftOutAndNamed) {
  const std::string source = kHeader2010 + dxf({
      "0", "SECTION", "2", "ENTITIES",
      "0", "LINE", "5", "30", "330", "1F", "100", "AcDbEntity", "8", "0", "100", "AcDbLine",
      "10", "0", "20", "0", "30", "0", "11", "4", "21", "3", "31", "0",
      "0", "HELIX", "5", "31", "330", "1F", "100", "AcDbEntity", "8", "0", "100", "AcDbHelix",
      "340", "30", "0", "ENDSEC",
      "0", "SECTION", "2", "OBJECTS",
      "0", "DICTIONARY", "5", "C", "330", "0", "100", "AcDbDictionary", "3", "ACME_DATA", "350", "D",
      "0", "DICTIONARY", "5", "D", "330", "C", "100", "AcDbDictionary",
      "3", "HARD", "350", "E", "3", "SOFT", "350", "10",
      "0", "ACME_THING", "5", "E", "330", "D", "100", "AcmeThing", "340", "30",
      "0", "ACME_THING", "5", "10", "330", "D", "100", "AcmeThing", "331", "30", "1", "soft",
      "0", "ACME_THING", "5", "F", "330", "30", "100", "AcmeThing", "1", "owned",
      "0", "ENDSEC", "0", "EOF"});
  Host host;
  OdDbDatabasePtr db = read(source, &host);
  auto model = entitiesOf(db->getModelSpaceId());
  ASSERT_EQ(model.size(), 2u);
  model[0]->erase();
  host.warnings.clear();
  OdDxfWriteOptions opt;
  opt.version = OdDb::vAC29;
  const std::string text = toString(writeToBytes(db.get(), opt));
  EXPECT_NE(told(host).find("DXF: 2 ACME_THING left out (they need an object that was erased)"),
            std::string::npos) << told(host);
  EXPECT_NE(told(host).find("DXF: 1 HELIX left out (it needs"), std::string::npos) << told(host);
  OdDbDatabasePtr again = read(text);
  std::vector<OdDbOpaqueObjectPtr> left = opaques(*again);
  ASSERT_EQ(left.size(), 1u);
  const std::vector<OdDbXrecordItem> want = {{100, OdString(u"AcmeThing")}, {331, OdDbObjectId()},
                                             {1, OdString(u"soft")}};
  EXPECT_TRUE(left[0]->groups() == want);
  EXPECT_TRUE(entitiesOf(again->getModelSpaceId()).empty());
  EXPECT_EQ(acmeData(*again)->numEntries(), 1u);
}

}  // namespace
