// Objects of kinds the kit does not model are read into the database as they came and written
// back: their class record, their groups with the references following the objects they name,
// their place in a dictionary or under an owner that is no dictionary, and the dictionaries'
// owning and cloning flags. A version that does not hold the kind names them instead.

#include <gtest/gtest.h>

#include <sstream>

#include "exchange/kit/db_objects.h"
#include "exchange/kit/db_symtab.h"
#include "exchange/kit/db_opaque.h"
#include "exchange/kit/dxf/dxf_reader.h"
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

// A 2010 drawing: a line, an application's class, a dictionary of the application holding one
// of its objects (which points at the line), and another owned by the line itself.
const std::string kSource = dxf({
    "0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1", "AC1024", "0", "ENDSEC",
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

}  // namespace
