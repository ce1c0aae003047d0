// What a DWG file of 1995 to 1999 holds beyond its own version's objects (a later program's
// layouts, kept as classes there) comes along into every other version and into DXF.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "exchange/kit/db_objects.h"
#include "exchange/kit/db_xrecord.h"
#include "exchange/kit/dwg/dwg_file.h"
#include "exchange/kit/dwg/dwg_reader.h"
#include "exchange/kit/dwg_types.h"
#include "exchange/kit/dwg/dwg_writer.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/dxfout/dxf_writer.h"
#include "exchange/kit/od_stream.h"
#include "tests/kit-dwg/dwg_test_util.h"

namespace {

struct Warnings : OdDbHostAppServices {
  std::vector<std::string> lines;
  using OdDbHostAppServices::warning;
  void warning(const OdString& text) override { lines.push_back(odUtf8(text)); }
};

// Each layout by name: its tab, sheet, the entities of its block (a paper one's: the model's
// kinds are the entity writers' to name) and the XRECORDs of its extension dictionary.
using LayoutSummary = std::tuple<int, double, double, std::string, std::map<std::string, int>, size_t>;

std::map<std::string, LayoutSummary> layoutsOf(OdDbDatabase& db) {
  std::map<std::string, LayoutSummary> out;
  auto dict = odOpen<OdDbDictionary>(db.getLayoutDictionaryId());
  if (!dict) return out;
  for (auto it = dict->newIterator(); !it.done(); it.next()) {
    auto l = odOpen<OdDbLayout>(it.objectId());
    if (!l) continue;
    size_t xrecords = 0;
    if (auto x = odOpen<OdDbDictionary>(l->extensionDictionary()))
      for (auto e = x->newIterator(); !e.done(); e.next()) xrecords += odOpen<OdDbXrecord>(e.objectId()) ? 1 : 0;
    const OdDbPlotSettingsData* sheet = l->plotSettings();
    out[odUtf8(l->getLayoutName())] = {l->getTabOrder(), l->paperWidth(), l->paperHeight(),
                                       sheet ? odUtf8(sheet->paperName) : std::string(),
                                       l->getBlockTableRecordId() == db.getModelSpaceId()
                                           ? std::map<std::string, int>()
                                           : entityCounts(l->getBlockTableRecordId()),
                                       xrecords};
  }
  return out;
}

// What files keep beside their owners and the kit does not hold as objects (vertices,
// attributes, sequence ends, an image's link to its definition), by handle, of DWG bytes or
// DXF text; `twice` gets the handles the file gives more than one record.
std::map<uint64_t, std::string> followerRecords(const std::vector<uint8_t>& bytes, std::set<uint64_t>& twice) {
  std::map<uint64_t, std::string> out;
  std::set<uint64_t> seen;
  const auto note = [&](uint64_t h, const char* kind) {
    if (!seen.insert(h).second) twice.insert(h);
    if (kind) out[h] = kind;
  };
  if (bytes.size() > 6 && std::memcmp(bytes.data(), "AC10", 4) == 0) {
    DwgFile file(bytes.data(), bytes.size());
    for (const DwgObjectLocation& loc : file.objectMap()) {
      DwgBitReader r(file.data() + loc.offset, file.size() - size_t(loc.offset));
      r.modularShort();
      if (file.isR2010()) r.modularCharUnsigned();
      DwgBitReader d(file.data() + loc.offset + r.bytePos(), file.size() - size_t(loc.offset) - r.bytePos());
      const int type = odDwgObjectType(d, file.isR2010());
      const DwgClassDef* c = type >= 500 ? file.classOf(type) : nullptr;
      note(loc.handle, type == dwgtype::kAttrib                                               ? "ATTRIB"
                       : type == dwgtype::kSeqend                                             ? "SEQEND"
                       : type >= dwgtype::kVertex2d && type <= dwgtype::kVertexPfaceFace ? "VERTEX"
                       : c && c->dxfName == "IMAGEDEF_REACTOR"                             ? "IMAGEDEF_REACTOR"
                                                                                              : nullptr);
    }
    return out;
  }
  std::istringstream text(std::string(bytes.begin(), bytes.end()));
  std::string code, value, kind;
  bool head = false;
  while (std::getline(text, code) && std::getline(text, value)) {
    const auto trim = [](std::string& v) { v.erase(v.find_last_not_of(" \r") + 1), v.erase(0, v.find_first_not_of(' ')); };
    trim(code), trim(value);
    if (code == "0") kind = value, head = true;
    if (code != "5" || !head) continue;
    head = false;
    note(std::stoull(value, nullptr, 16),
         kind == "ATTRIB" || kind == "SEQEND" || kind == "VERTEX" || kind == "IMAGEDEF_REACTOR" ? kind.c_str() : nullptr);
  }
  return out;
}

}  // namespace

// The layouts a later program left in the file, each with its own paper space, sheet and
// extension dictionary, read and written into each form.
TEST(DwgKeep, LayoutsOfFilesBefore2000ComeAlong) {
  const struct {
    const char* file;
    int saveType, version;
  } cases[] = {
      {"example_r13.dwg", OdDb::kDwg, OdDb::vAC23}, {"example_r13.dwg", OdDb::kDwg, OdDb::vAC33},
      {"example_r13.dwg", OdDb::kDxf, OdDb::vAC33}, {"example_r13.dwg", OdDb::kDxf, OdDb::vAC23},
      {"Leader_r14.dwg", OdDb::kDwg, OdDb::vAC25},  {"Leader_r14.dwg", OdDb::kDxf, OdDb::vAC29},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.saveType == OdDb::kDwg ? " dwg " : " dxf ") + std::to_string(c.version));
    OdDbDatabasePtr db = readDwgFixture(c.file);
    const auto source = layoutsOf(*db);
    ASSERT_EQ(source.size(), 3u);
    ASSERT_TRUE(source.count("Layout2"));
    EXPECT_EQ(std::get<0>(source.at("Layout2")), 2);
    OdDbDatabasePtr back = writtenAndRead(db.get(), c.saveType, c.version);
    EXPECT_EQ(layoutsOf(*back), source);
  }
}

// Kinds the kit has no entity for are read as another kind, and the open says so.
TEST(DwgKeep, KindsReadAsAnotherAreNamed) {
  OdDbDatabasePtr db = readDwgFixture("example_r13.dwg");
  const OdDbDatabase::KindCounts want = {{"ACAD_TABLE as INSERT of its block", 1},
                                         {"ARC_DIMENSION as INSERT of its block", 1}};
  OdDbDatabase::KindCounts got = db->kindsReadAs();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
}

// What no form can take (records of later kinds kept in R13 bits, a table's cells under its
// DATATABLE) is named by kind and count in every save, not dropped unsaid.
TEST(DwgKeep, RecordsNoFormTakesAreNamed) {
  for (const int saveType : {int(OdDb::kDwg), int(OdDb::kDxf)}) {
    SCOPED_TRACE(saveType);
    Warnings host;
    const std::vector<uint8_t> bytes = dwgFixtureBytes("example_r13.dwg");
    OdDbDatabasePtr db = odDwgReadBuffer(&host, bytes.data(), bytes.size());
    host.lines.clear();
    writtenAndRead(db.get(), saveType, OdDb::vAC33);
    std::string told;
    for (const std::string& l : host.lines) told += l + "\n";
    for (const char* kind : {"1 DIMASSOC", "1 DATATABLE", "1 TABLECONTENT"})
      EXPECT_NE(told.find(kind), std::string::npos) << kind << "\n" << told;
  }
}

// A file read and written again, in either form, keeps its blocks' BLOCK and ENDBLK under
// the file's handles and its root dictionary's entries in the file's order.
TEST(DwgKeep, BlockEndsAndRootOrderComeBackAsTheFileHadThem) {
  const auto ends = [](OdDbDatabase& db) {
    std::map<std::string, std::pair<uint64_t, uint64_t>> out;
    auto blocks = odOpen<OdDbBlockTable>(db.getBlockTableId());
    for (auto it = blocks->newIterator(); !it.done(); it.step())
      if (auto rec = odOpen<OdDbBlockTableRecord>(it.getRecordId()))
        out[odUtf8(rec->getName())] = {rec->fileBlockBegin(), rec->fileBlockEnd()};
    return out;
  };
  const auto rootKeys = [](OdDbDatabase& db) {
    std::vector<std::string> keys;
    auto root = odOpen<OdDbDictionary>(db.getNamedObjectsDictionaryId());
    for (auto it = root->newIterator(); !it.done(); it.next()) keys.push_back(odUtf8(it.name()));
    return keys;
  };
  for (const char* file : {"Leader_2000.dwg", "Leader_2018.dwg", "example_r13.dwg"}) {
    OdDbDatabasePtr db = readDwgFixture(file);
    const auto source = ends(*db);
    ASSERT_FALSE(source.empty());
    for (const auto& [name, pair] : source) {
      SCOPED_TRACE(std::string(file) + " " + name);
      EXPECT_NE(pair.first, 0u);
      EXPECT_NE(pair.second, 0u);
    }
    const std::vector<std::string> keys = rootKeys(*db);
    for (const auto& [saveType, version] : {std::pair{int(OdDb::kDwg), int(OdDb::vAC23)},
                                            std::pair{int(OdDb::kDwg), int(OdDb::vAC33)},
                                            std::pair{int(OdDb::kDxf), int(OdDb::vAC23)},
                                            std::pair{int(OdDb::kDxf), int(OdDb::vAC33)}}) {
      SCOPED_TRACE(std::string(file) + (saveType == OdDb::kDwg ? " dwg " : " dxf ") + std::to_string(version));
      OdDbDatabasePtr back = writtenAndRead(db.get(), saveType, version);
      EXPECT_EQ(ends(*back), source);
      EXPECT_EQ(rootKeys(*back), keys);
    }
  }
}

// Vertices, attributes, the ends of their sequences and images' links to their definitions
// are written under the handles their file gave them, in either form, straight from the DWG
// reading and through a DXF text read again (as an edited save carries a drawing); no record
// of the file written shares a handle with another.
TEST(DwgKeep, FollowersKeepTheFilesHandles) {
  for (const char* file : {"example_r13.dwg", "Leader_r14.dwg", "Leader_2018.dwg"}) {
    std::set<uint64_t> twice;
    const std::map<uint64_t, std::string> source = followerRecords(dwgFixtureBytes(file), twice);
    ASSERT_FALSE(source.empty());
    OdDbDatabasePtr db = readDwgFixture(file);
    const std::vector<uint8_t> carried = dwgTestWritten(db.get(), OdDb::kDxf, OdDb::vAC33);
    OdDbDatabasePtr fromText = odDxfReadBuffer(nullptr, carried.data(), carried.size());
    for (OdDbDatabase* from : {db.get(), fromText.get()})
      for (const auto& [saveType, version] : {std::pair{int(OdDb::kDwg), int(OdDb::vAC23)},
                                              std::pair{int(OdDb::kDwg), int(OdDb::vAC33)},
                                              std::pair{int(OdDb::kDxf), int(OdDb::vAC23)},
                                              std::pair{int(OdDb::kDxf), int(OdDb::vAC33)}}) {
        SCOPED_TRACE(std::string(file) + (from == db.get() ? "" : " through DXF") +
                     (saveType == OdDb::kDwg ? " dwg " : " dxf ") + std::to_string(version));
        twice.clear();
        EXPECT_EQ(followerRecords(dwgTestWritten(from, saveType, version), twice), source);
        EXPECT_EQ(twice, std::set<uint64_t>());
      }
  }
}

// A block whose file lists its entities out of handle order keeps both the handles and the
// order through DWG of either form (links up to 2000, the block's list from 2004).
TEST(DwgKeep, BlockEntitiesKeepHandlesAndOrderWhateverTheirOrder) {
  const std::string text =
      "0\nSECTION\n2\nENTITIES\n"
      "0\nLINE\n5\n3A\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n"
      "0\nLINE\n5\n2B\n8\n0\n10\n0\n20\n0\n30\n0\n11\n2\n21\n0\n31\n0\n"
      "0\nLINE\n5\n3C\n8\n0\n10\n0\n20\n0\n30\n0\n11\n3\n21\n0\n31\n0\n"
      "0\nENDSEC\n0\nEOF\n";
  OdDbDatabasePtr db = odDxfReadBuffer(nullptr, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  const auto inOrder = [](OdDbDatabase& d) {
    std::vector<std::pair<uint64_t, double>> out;  // file handle, end x
    for (const OdDbEntityPtr& e : entitiesOf(d.getModelSpaceId()))
      if (auto l = odCast<OdDbLine>(e)) out.emplace_back(d.fileHandleOf(e->objectId().getHandle()), l->endPoint().x);
    return out;
  };
  const std::vector<std::pair<uint64_t, double>> want = {{0x3A, 1}, {0x2B, 2}, {0x3C, 3}};
  ASSERT_EQ(inOrder(*db), want);
  for (const int version : {int(OdDb::vAC23), int(OdDb::vAC33)}) {
    SCOPED_TRACE(version);
    OdDbDatabasePtr back = writtenAndRead(db.get(), OdDb::kDwg, version);
    EXPECT_EQ(inOrder(*back), want);
  }
}
