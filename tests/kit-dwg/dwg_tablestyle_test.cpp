// Table styles between their forms: a style read from a DWG of any version goes into DXF 2000
// and 2018 and into DWG of every version the writer writes, and reads back with the same rows
// (text style and height, alignment, colours, fill, borders, margins, flags); what the older
// form has no place for is named.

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

OdDbOpaqueObjectPtr styleOf(OdDbDatabase& db) {
  for (uint64_t h = 1; h < db.handseed(); ++h)
    if (auto o = odCast<OdDbOpaqueObject>(db.getObject(h)); o && !o->isErased() && o->kind() == "TABLESTYLE")
      return o;
  return {};
}

// The style's values as the 2007 DXF form gives them, "code=value", its text styles by name;
// empty when it has none or they do not come down to that form.
std::string rowsOf(OdDbDatabase& db) {
  OdDbOpaqueObjectPtr style = styleOf(db);
  if (!style) return "no style";
  const std::span<const OdDbXrecordItem> all(style->groups());
  Groups rows;
  if (!odDwgFormIn("TABLESTYLE", all.first(odDwgFormOwnGroups(all)), OdDb::vAC27, rows)) return "";
  std::string text;
  for (const OdDbXrecordItem& g : rows) {
    if (const OdDbObjectId* id = std::get_if<OdDbObjectId>(&g.value)) {
      auto record = odOpen<OdDbSymbolTableRecord>(*id);
      text += std::to_string(g.code) + "=" + (record ? odUtf8(record->getName()) : std::string()) + " ";
    } else {
      text += formsGroupText(g) + " ";
    }
  }
  return text;
}

// The style's own groups, references left out (handles differ between files).
std::string groupsOf(OdDbDatabase& db) {
  OdDbOpaqueObjectPtr style = styleOf(db);
  std::string text;
  if (style)
    for (const OdDbXrecordItem& g : style->groups())
      if (!std::holds_alternative<OdDbObjectId>(g.value) && g.code < 1000) text += formsGroupText(g) + " ";
  return text;
}

OdDbDatabasePtr dxfBack(const std::vector<uint8_t>& text) { return odDxfReadBuffer(nullptr, text.data(), text.size()); }

// A sample read with `host`, which hears the writers' warnings when it is saved.
OdDbDatabasePtr sampleWith(FormsHost& host, const std::string& file) {
  const std::vector<uint8_t> bytes = dwgFixtureBytes(file);
  return odDwgReadBuffer(&host, bytes.data(), bytes.size());
}

struct Target {
  bool dxf;
  int version;
};

constexpr Target kTargets[] = {{true, OdDb::vAC23},  {true, OdDb::vAC33},  {false, OdDb::vAC23}, {false, OdDb::vAC25},
                               {false, OdDb::vAC29}, {false, OdDb::vAC31}, {false, OdDb::vAC33}};

std::string nameOf(Target t) { return (t.dxf ? "DXF " : "DWG ") + std::to_string(t.version); }

OdDbDatabasePtr through(OdDbDatabase& db, Target t) {
  return t.dxf ? dxfBack(formsDxfOf(db, t.version)) : formsDwgBack(formsDwgOf(db, t.version));
}

// Each file version's style saved in every form: the same rows come back, and nothing is named.
TEST(DwgTableStyleForms, EachFormGoesIntoEveryOtherAndDxf) {
  const std::string rows = [] {
    OdDbDatabasePtr db = readDwgFixture("Arc_2007.dwg");
    return rowsOf(*db);
  }();
  // The sample's style: data, title and header rows of 0.18, 0.25 and 0.18 by block, margins
  // of 0.06.
  ASSERT_NE(rows.find("40=0.059999999999999998 41=0.059999999999999998"), std::string::npos) << rows;
  ASSERT_NE(rows.find("140=0.25 170=5"), std::string::npos) << rows;
  struct File {
    const char* name;
    bool form2010;
  };
  for (File f : {File{"Arc_2000.dwg", false}, File{"Arc_2004.dwg", false}, File{"Arc_2007.dwg", false},
                 File{"Arc_2010.dwg", true}, File{"Arc_2013.dwg", true}, File{"Arc_2018.dwg", true},
                 File{"Text_2010.dwg", true}, File{"Leader_2018.dwg", true}}) {
    SCOPED_TRACE(f.name);
    FormsHost host;
    OdDbDatabasePtr db = sampleWith(host, f.name);
    ASSERT_TRUE(db);
    EXPECT_EQ(rowsOf(*db), rows);
    const std::string own = groupsOf(*db);
    for (Target t : kTargets) {
      SCOPED_TRACE(nameOf(t));
      host.all.clear();
      OdDbDatabasePtr back = through(*db, t);
      ASSERT_TRUE(back);
      // A 2000 to 2007 style's cell style map goes with it, into 2010 on inside it.
      EXPECT_EQ(host.all.find("TABLESTYLE"), std::string::npos) << host.all;
      EXPECT_EQ(host.all.find("CELLSTYLEMAP"), std::string::npos) << host.all;
      EXPECT_EQ(rowsOf(*back), rows);
      // DXF's rows go up into the 2010 form.
      if (t.dxf) {
        OdDbDatabasePtr up = through(*back, {false, OdDb::vAC33});
        ASSERT_TRUE(up);
        EXPECT_EQ(rowsOf(*up), rows);
      }
      // A 2010 style into a 2010 form comes back group for group.
      if (f.form2010 && !t.dxf && t.version >= OdDb::vAC29) {
        EXPECT_EQ(groupsOf(*back), own);
      }
    }
  }
}

// A 2010 style holding what the rows have no place for (a cell's content scaled) is named in
// DXF and in DWG before 2010, and kept whole in DWG from 2010 (in 2018, the file's own, from its
// record as it came).
TEST(DwgTableStyleForms, WhatTheOlderFormCannotHoldIsNamed) {
  FormsHost host;
  OdDbDatabasePtr db = sampleWith(host, "Arc_2018.dwg");
  ASSERT_TRUE(db);
  OdDbOpaqueObjectPtr style = styleOf(*db);
  ASSERT_TRUE(style);
  Groups groups = style->groups();
  auto scale = std::find_if(groups.rbegin(), groups.rend(), [](const OdDbXrecordItem& g) { return g.code == 140; });
  ASSERT_NE(scale, groups.rend());
  ASSERT_EQ(formsGroupText(*scale), "140=1");
  scale->value = 2.0;
  style->setGroups(groups);
  for (Target t : kTargets) {
    SCOPED_TRACE(nameOf(t));
    host.all.clear();
    OdDbDatabasePtr back = through(*db, t);
    ASSERT_TRUE(back);
    const bool kept = !t.dxf && t.version >= OdDb::vAC29;
    EXPECT_EQ(host.all.find("TABLESTYLE") != std::string::npos, !kept) << host.all;
    if (kept) {
      EXPECT_NE(groupsOf(*back).find(t.version == OdDb::vAC33 ? "140=1 " : "140=2 "), std::string::npos);
    } else {
      EXPECT_FALSE(styleOf(*back));
    }
  }
}

// A 2004 style's cell style map holding more than the style's rows say (a border's spacing) is
// named in DWG from 2010, which keeps no map; the style itself goes.
TEST(DwgTableStyleForms, AMapHoldingMoreThanItsRowsIsNamedFrom2010) {
  FormsHost host;
  OdDbDatabasePtr db = sampleWith(host, "Arc_2004.dwg");
  ASSERT_TRUE(db);
  const std::string rows = rowsOf(*db);
  OdDbOpaqueObjectPtr map;
  for (uint64_t h = 1; h < db->handseed() && !map; ++h)
    if (auto o = odCast<OdDbOpaqueObject>(db->getObject(h)); o && o->kind() == "CELLSTYLEMAP") map = o;
  ASSERT_TRUE(map);
  Groups groups = map->groups();
  auto spacing = std::find_if(groups.rbegin(), groups.rend(), [](const OdDbXrecordItem& g) { return g.code == 40; });
  ASSERT_NE(spacing, groups.rend());
  spacing->value = 0.09;
  map->setGroups(groups);
  for (int version : {OdDb::vAC29, OdDb::vAC33}) {
    SCOPED_TRACE(version);
    host.all.clear();
    OdDbDatabasePtr back = formsDwgBack(formsDwgOf(*db, version));
    ASSERT_TRUE(back);
    EXPECT_NE(host.all.find("CELLSTYLEMAP"), std::string::npos) << host.all;
    EXPECT_EQ(rowsOf(*back), rows);
  }
}

}  // namespace
