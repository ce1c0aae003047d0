// The later program's objects an R13 file holds (its settings, associations and lists), each
// kept in every form that can hold it.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/kit/db_objects.h"
#include "exchange/kit/db_opaque.h"
#include "exchange/kit/dwg/dwg_forms.h"
#include "exchange/kit/dwg/dwg_reader.h"
#include "exchange/kit/dwg/dwg_writer.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/dxfout/dxf_writer.h"
#include "exchange/kit/od_stream.h"
#include "tests/kit-dwg/dwg_test_util.h"

namespace {

// The own groups of each kept object of `kind` (its extended data left aside), in handle
// order, written out with its owner's kind; references as the kinds they name.
std::vector<std::string> groupsOf(OdDbDatabase& db, const std::string& kind) {
  std::vector<std::string> out;
  for (uint64_t h = 1; h < db.handseed(); ++h) {
    auto o = odCast<OdDbOpaqueObject>(db.getObject(h));
    if (!o || o->isErased() || o->kind() != kind) continue;
    OdDbObjectPtr owner = o->ownerId().openObject();
    std::string text = owner ? owner->isA()->name() : "no owner";
    const std::span<const OdDbXrecordItem> all(o->groups());
    for (const OdDbXrecordItem& g : all.first(odDwgFormOwnGroups(all))) {
      text += " " + std::to_string(g.code) + ":";
      if (auto s = std::get_if<OdString>(&g.value)) text += odUtf8(*s);
      else if (auto n = std::get_if<int64_t>(&g.value)) text += std::to_string(*n);
      else if (auto d = std::get_if<double>(&g.value)) text += std::to_string(*d);
      else if (auto p = std::get_if<OdGePoint3d>(&g.value)) text += std::to_string(p->x) + "," + std::to_string(p->y);
      else if (auto id = std::get_if<OdDbObjectId>(&g.value)) {
        OdDbObjectPtr to = id->openObject();
        text += to ? to->isA()->name() : "null";
      }
    }
    out.push_back(text);
  }
  return out;
}

}  // namespace

// Each kind the file holds beyond what R13 knows, saved into each form and read back equal.
TEST(DwgR13Keep, LaterObjectsComeAlong) {
  const struct {
    const char* kind;
    size_t count;
  } kinds[] = {{"SUN", 1}, {"FIELDLIST", 1}, {"DIMASSOC", 7}};
  OdDbDatabasePtr db = readDwgFixture("example_r13.dwg");
  for (const auto& k : kinds) {
    auto source = groupsOf(*db, k.kind);
    // The arc dimension's association, its dimension read as an insert, is not read into groups.
    std::erase_if(source, [](const std::string& g) { return g.find(' ') == std::string::npos; });
    ASSERT_EQ(source.size(), k.count) << k.kind;
    for (const int saveType : {int(OdDb::kDwg), int(OdDb::kDxf)})
      for (const int version : {int(OdDb::vAC23), int(OdDb::vAC29), int(OdDb::vAC33)}) {
        SCOPED_TRACE(std::string(k.kind) + (saveType == OdDb::kDwg ? " dwg " : " dxf ") + std::to_string(version));
        EXPECT_EQ(groupsOf(*writtenAndRead(db.get(), saveType, version), k.kind), source);
      }
  }
}


// An entity DXF has no record for (the file's light, a proxy without graphics) is left out
// with what lies under it: no object of the text names an owner the text lacks.
TEST(DwgR13Keep, DxfLeavesNoObjectWithoutItsOwner) {
  OdDbDatabasePtr db = readDwgFixture("example_r13.dwg");
  OdDxfWriteOptions opt;
  opt.version = OdDb::vAC33;
  auto mem = OdMemoryStream::createNew(1 << 16);
  odWriteDxf(db.get(), mem.get(), opt);
  const std::vector<uint8_t> bytes = mem->contents();
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  // Each record's handle, and each object's owner: its first 330 outside the reactors' braces.
  std::set<std::string> handles;
  std::vector<std::pair<std::string, std::string>> owners;  // object, owner
  std::string code, value, section, record, self;
  bool inBraces = false, ownerSeen = false;
  const auto trim = [](std::string s) {
    s.erase(0, s.find_first_not_of(" \t"));
    s.erase(s.find_last_not_of(" \t\r") + 1);
    return s;
  };
  while (std::getline(in, code) && std::getline(in, value)) {
    code = trim(code), value = trim(value);
    if (code == "0") {
      record = value, self.clear(), inBraces = false, ownerSeen = false;
    } else if (code == "2" && record == "SECTION") {
      section = value;
    } else if (code == "5" || code == "105") {
      self = value;
      handles.insert(value);
    } else if (code == "102") {
      inBraces = value != "}";
    } else if (code == "330" && !inBraces && !ownerSeen && section == "OBJECTS") {
      ownerSeen = true;
      owners.emplace_back(record + " " + self, value);
    }
  }
  ASSERT_GT(owners.size(), 100u);
  for (const auto& [object, owner] : owners)
    EXPECT_TRUE(owner == "0" || handles.count(owner)) << object << " names owner " << owner;
}
