// Section and detail view styles between the forms of every file version: R13 to 2000 files
// give colours as their index alone, 2004 on in the later colour form, 2018 adds a display name
// and flags. Each sample form saved as DWG and DXF of other versions reads back with the same
// style; what a target cannot hold is named.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "exchange/kit/db_symtab.h"
#include "exchange/kit/dwg/dwg_forms.h"
#include "exchange/kit/dwg/dwg_raw.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "tests/kit-dwg/dwg_forms_util.h"
#include "tests/kit-dwg/dwg_test_util.h"

namespace {

using Groups = std::vector<OdDbXrecordItem>;

bool isViewStyle(const std::string& kind) {
  return kind == "ACDBSECTIONVIEWSTYLE" || kind == "ACDBDETAILVIEWSTYLE";
}

// Each live view style, sorted, as "KIND: description, then its own part's groups", references by the
// name of the table record they point at. The part is the same in every form; what lies
// before it (2018's display name and flags) is left to the tests that look at it.
std::vector<std::string> stylesOf(OdDbDatabase& db) {
  std::vector<std::string> out;
  for (uint64_t h = 1; h < db.handseed(); ++h) {
    auto o = odCast<OdDbOpaqueObject>(db.getObject(h));
    if (!o || o->isErased() || !isViewStyle(o->kind())) continue;
    const std::span<const OdDbXrecordItem> all(o->groups());
    const std::span<const OdDbXrecordItem> own = all.first(odDwgFormOwnGroups(all));
    std::string text = o->kind() + ":";
    if (own.size() < 3) {
      out.push_back(text + " not read");
      continue;
    }
    text += " " + formsGroupText(own[2]);
    size_t part = 1;
    while (part < own.size() && own[part].code != 100) ++part;
    for (size_t i = part; i < own.size(); ++i) {
      if (const OdDbObjectId* id = std::get_if<OdDbObjectId>(&own[i].value)) {
        auto record = odOpen<OdDbSymbolTableRecord>(*id);
        text += " " + std::to_string(own[i].code) + "=" + (record ? odUtf8(record->getName()) : id->isNull() ? "null" : "?");
      } else {
        text += " " + formsGroupText(own[i]);
      }
    }
    out.push_back(text);
  }
  std::sort(out.begin(), out.end());
  return out;
}

OdDbDatabasePtr readFixture(const std::string& name, OdDbHostAppServices* host) {
  const bool dxf = name.ends_with(".gz");
  const std::vector<uint8_t> bytes = dxf ? dwgFixtureGunzip(name) : dwgFixtureBytes(name);
  return dxf ? odDxfReadBuffer(host, bytes.data(), bytes.size()) : odDwgReadBuffer(host, bytes.data(), bytes.size());
}

struct Target {
  bool dxf;
  int version;
};

std::string nameOf(Target t) { return (t.dxf ? "DXF " : "DWG ") + std::to_string(t.version); }

// Saved as the target by the database's host, which hears what the writer leaves out, and
// read back.
OdDbDatabasePtr through(OdDbDatabase& db, Target t) {
  const std::vector<uint8_t> bytes = t.dxf ? formsDxfOf(db, t.version) : formsDwgOf(db, t.version);
  return t.dxf ? odDxfReadBuffer(nullptr, bytes.data(), bytes.size())
               : odDwgReadBuffer(nullptr, bytes.data(), bytes.size());
}

constexpr Target kTargets[] = {{true, OdDb::vAC23},  {true, OdDb::vAC33},  {false, OdDb::vAC23},
                               {false, OdDb::vAC25}, {false, OdDb::vAC29}, {false, OdDb::vAC33}};

// Every sample form's styles (AutoCAD's DXF of 2007 among them, with a colour of its own so
// that a colour other than the usual goes through each form) saved into DXF 2000 and 2018 and
// DWG of 2000 to 2018: the same styles come back, and no save names them.
TEST(DwgViewStyles, EachFormGoesIntoEveryOther) {
  const char* const sources[] = {"example_r13.dwg",  "Leader_r14.dwg",  "Leader_2000.dwg",   "Leader_2004.dwg",
                                 "Leader_2007.dwg",  "Leader_2018.dwg", "Leader_2007.dxf.gz"};
  for (const char* source : sources) {
    SCOPED_TRACE(source);
    FormsHost host;
    OdDbDatabasePtr db = readFixture(source, &host);
    ASSERT_TRUE(db);
    if (std::string(source).ends_with(".gz")) {
      // The detail style's identifier in red.
      for (uint64_t h = 1; h < db->handseed(); ++h)
        if (auto o = odCast<OdDbOpaqueObject>(db->getObject(h)); o && o->kind() == "ACDBDETAILVIEWSTYLE") {
          Groups g = o->groups();
          auto marker = std::find_if(g.begin(), g.end(), [](const OdDbXrecordItem& i) {
            const OdString* t = std::get_if<OdString>(&i.value);
            return i.code == 100 && t && *t == u"AcDbDetailViewStyle";
          });
          auto colour = std::find_if(marker, g.end(), [](const OdDbXrecordItem& i) { return i.code == 62; });
          ASSERT_NE(colour, g.end());
          colour->value = int64_t(1);
          o->setGroups(std::move(g));
        }
    }
    const std::vector<std::string> styles = stylesOf(*db);
    ASSERT_EQ(styles.size(), 2u);
    for (const std::string& s : styles) EXPECT_EQ(s.find("not read"), std::string::npos) << s;
    for (Target t : kTargets) {
      SCOPED_TRACE(nameOf(t));
      host.all.clear();
      OdDbDatabasePtr back = through(*db, t);
      ASSERT_TRUE(back);
      EXPECT_EQ(host.all.find("VIEWSTYLE"), std::string::npos) << host.all;
      EXPECT_EQ(stylesOf(*back), styles);
    }
  }
}

// A 2018 display name other than the description, or display flags that are set, have no place
// in an older form: such a style is left out of those files, and the save names it. An empty
// name, or the description, is what an older form's style takes.
TEST(DwgViewStyles, WhatAnOlderFormCannotHoldIsNamed) {
  struct Case {
    const char* what;
    OdDbXrecordItem name, flags;
    bool older;  // whether files before 2018 take it
  };
  const Case cases[] = {
      {"the description as the name", {300, OdString(u"Imperial24")}, {90, int64_t(0)}, true},
      {"no name", {300, OdString()}, {90, int64_t(0)}, true},
      {"a name of its own", {300, OdString(u"Shown")}, {90, int64_t(0)}, false},
      {"flags set", {300, OdString(u"Imperial24")}, {90, int64_t(1)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FormsHost host;
    OdDbDatabasePtr db = readFixture("Leader_2007.dxf.gz", &host);
    ASSERT_TRUE(db);
    OdDbOpaqueObjectPtr detail;
    for (uint64_t h = 1; h < db->handseed() && !detail; ++h)
      if (auto o = odCast<OdDbOpaqueObject>(db->getObject(h)); o && o->kind() == "ACDBDETAILVIEWSTYLE") detail = o;
    ASSERT_TRUE(detail);
    Groups g = detail->groups();
    ASSERT_GT(g.size(), 5u);
    ASSERT_EQ(g[4].code, 100);
    g.insert(g.begin() + 4, {c.name, c.flags});
    detail->setGroups(std::move(g));
    for (Target t : {Target{true, OdDb::vAC23}, Target{true, OdDb::vAC31}, Target{true, OdDb::vAC33},
                     Target{false, OdDb::vAC23}, Target{false, OdDb::vAC31}, Target{false, OdDb::vAC33}}) {
      SCOPED_TRACE(nameOf(t));
      const bool held = c.older || t.version >= OdDb::vAC33;
      EXPECT_EQ(t.dxf ? odDxfOpaqueWritable(*detail, t.version) : odDwgOpaqueWritable(*detail, t.version), held);
      host.all.clear();
      OdDbDatabasePtr back = through(*db, t);
      ASSERT_TRUE(back);
      // The DXF writer names what it leaves out; for DWG the save's note names what the kit
      // says it cannot write.
      if (t.dxf) {
        EXPECT_EQ(host.all.find("1 ACDBDETAILVIEWSTYLE") != std::string::npos, !held) << host.all;
      }
      size_t details = 0;
      for (const std::string& s : stylesOf(*back)) details += s.starts_with("ACDBDETAILVIEWSTYLE");
      EXPECT_EQ(details, held ? 1u : 0u);
    }
  }
}

}  // namespace
