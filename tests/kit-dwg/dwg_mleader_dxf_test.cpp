// Multileaders read from DXF written into DWG as their own records, with their styles and the
// drawing's materials, and read back with the values the DXF gave.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "exchange/kit/db_opaque.h"
#include "exchange/kit/db_symtab.h"
#include "exchange/kit/dwg/dwg_mleader.h"
#include "exchange/kit/dwg/dwg_reader.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "tests/kit-dwg/dwg_forms_util.h"
#include "tests/kit-dwg/dwg_test_util.h"

namespace {

// What a reference names: a kept object's kind, a table record's name.
std::string targetOf(const OdDbObjectId& id) {
  OdDbObjectPtr o = id.openObject();
  if (!o) return "null";
  if (auto kept = odCast<OdDbOpaqueObject>(o)) return kept->kind();
  if (auto rec = odCast<OdDbSymbolTableRecord>(o)) return odUtf8(rec->getName());
  return "other";
}

// The own groups of each multileader of the model space, as text.
std::vector<std::vector<std::string>> leadersOf(OdDbDatabase& db) {
  std::vector<std::vector<std::string>> out;
  for (const OdDbEntityPtr& e : entitiesOf(db.getModelSpaceId())) {
    auto kept = odCast<OdDbOpaqueEntity>(e);
    if (!kept || kept->kind() != "MULTILEADER") continue;
    std::vector<std::string>& groups = out.emplace_back();
    for (size_t i = kept->commonGroups(); i < kept->groups().size(); ++i) {
      const OdDbXrecordItem& g = kept->groups()[i];
      const OdDbObjectId* id = std::get_if<OdDbObjectId>(&g.value);
      OdDbXrecordItem item = g;
      if (const double* d = std::get_if<double>(&g.value); d && *d == 0) item.value = 0.0;  // -0
      groups.push_back(id ? std::to_string(g.code) + "->" + targetOf(*id) : formsGroupText(item));
    }
    // Programs give the text's top and bottom attachment in either order.
    for (size_t i = 1; i < groups.size(); ++i)
      if (groups[i].rfind("272=", 0) == 0 && groups[i - 1].rfind("273=", 0) == 0) std::swap(groups[i], groups[i - 1]);
  }
  return out;
}

// The first of `want` that `got` does not give in the same order ("" for none): the later
// forms add groups at their usual values.
std::string firstMissing(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  size_t j = 0;
  for (const std::string& g : want) {
    while (j < got.size() && got[j] != g) ++j;
    if (j++ >= got.size()) return g;
  }
  return "";
}

size_t objectsOf(OdDbDatabase& db, const std::string& kind) {
  size_t n = 0;
  for (uint64_t h = 1; h < db.handseed(); ++h)
    if (auto o = odCast<OdDbOpaqueObject>(db.getObject(h)); o && !o->isErased() && o->kind() == kind) ++n;
  return n;
}

// `want` without the groups only the 2010 and later forms have (the version, each leader
// line's own settings, each leader's attachment direction, the text's top and bottom
// attachment, the extended text flag), which a 2000 to 2007 record holds at their usual values.
std::vector<std::string> before2010(const std::vector<std::string>& want) {
  std::vector<std::string> out;
  bool line = false, ownTail = false;
  const auto is = [](const std::string& g, const char* code) { return g.rfind(code, 0) == 0; };
  for (size_t i = 0; i < want.size(); ++i) {
    const std::string& g = want[i];
    if (ownTail || (i == 1 && is(g, "270="))) continue;
    if (is(g, "304=LEADER_LINE{")) line = true;
    else if (is(g, "305=}")) line = false;
    else if (line && !is(g, "10=") && !is(g, "20=") && !is(g, "30=") && !is(g, "91=")) continue;
    else if (!line && (is(g, "271=") || is(g, "272=") || is(g, "273="))) continue;
    out.push_back(g);
    // The multileader's own settings end with its scale (45) before the later forms' groups.
    if (is(g, "45=") && std::count_if(want.begin() + std::ptrdiff_t(i) + 1, want.end(),
                                      [&](const std::string& x) { return is(x, "45="); }) == 0)
      ownTail = true;
  }
  return out;
}

// `db` written as DWG of `version` and that read back, as the DXF of 2018 it gives.
OdDbDatabasePtr throughDwg(OdDbDatabase& db, int version, FormsHost& host) {
  OdDbDatabasePtr back = formsThroughDwg(db, version, host);
  if (!back) return back;
  const std::vector<uint8_t> text = formsDxfOf(*back, OdDb::vAC33);
  return odDxfReadBuffer(nullptr, text.data(), text.size());
}

}  // namespace

// AutoCAD's 2007 DXF (no groups of the later forms) and ezdxf's (a text and a block content;
// no leader line type, no block scale flag in the style, its own material groups) into each
// form that has multileaders: every group comes back, in order, references naming the same
// objects, and the note names nothing of theirs.
TEST(DwgMLeaderFromDxf, LeadersStylesAndMaterialsGoIntoDwg) {
  odDxfSetKeptEntities(&OdDxfKeptLeaders::make);
  struct Case {
    const char* file;
    size_t leaders, styles, materials;
  };
  for (const Case& c : {Case{"Leader_2007.dxf.gz", 1, 2, 3}, Case{"mleaders_ezdxf.dxf.gz", 2, 1, 3}}) {
    FormsHost host;
    const std::vector<uint8_t> text = dwgFixtureGunzip(c.file);
    OdDbDatabasePtr dxf = odDxfReadBuffer(&host, text.data(), text.size());
    ASSERT_TRUE(dxf);
    const auto given = leadersOf(*dxf);
    ASSERT_EQ(given.size(), c.leaders);
    ASSERT_EQ(objectsOf(*dxf, "MLEADERSTYLE"), c.styles);
    ASSERT_EQ(objectsOf(*dxf, "MATERIAL"), c.materials);
    for (int version : {int(OdDb::vAC23), int(OdDb::vAC25), int(OdDb::vAC29), int(OdDb::vAC31),
                        int(OdDb::vAC33)}) {
      SCOPED_TRACE(std::string(c.file) + " into " + std::to_string(version));
      OdDbDatabasePtr back = throughDwg(*dxf, version, host);
      ASSERT_TRUE(back);
      for (const char* kind : {"MULTILEADER", "MLEADERSTYLE", "MATERIAL"})
        EXPECT_EQ(host.all.find(kind), std::string::npos) << host.all;
      const auto got = leadersOf(*back);
      ASSERT_EQ(got.size(), c.leaders);
      for (size_t i = 0; i < given.size(); ++i) {
        std::vector<std::string> want = version < OdDb::vAC29 ? before2010(given[i]) : given[i];
        // The extended text flag, last, came with 2013; the 2010 form holds it unset.
        if (version < OdDb::vAC31 && want.back() == "295=0") want.pop_back();
        EXPECT_EQ(firstMissing(want, got[i]), "") << i;
      }
      EXPECT_EQ(objectsOf(*back, "MLEADERSTYLE"), c.styles);
      EXPECT_EQ(objectsOf(*back, "MATERIAL"), c.materials);
    }
  }
}

// Groups that are not a multileader's, or a value the form written has no place for (a true
// colour in 2000), are refused whole and named; the drawing's other multileader is written.
TEST(DwgMLeaderFromDxf, WhatAFormCannotHoldIsNamed) {
  odDxfSetKeptEntities(&OdDxfKeptLeaders::make);
  FormsHost host;
  const std::vector<uint8_t> text = dwgFixtureGunzip("mleaders_ezdxf.dxf.gz");
  enum class Change { kDrop, kText, kTrueColour };
  struct Damage {
    const char* what;
    int code;  // the first group of this code is changed
    Change change;
    int version;
  };
  for (const Damage& d : {Damage{"no content flag", 290, Change::kDrop, OdDb::vAC33},
                          Damage{"a text for a number", 90, Change::kText, OdDb::vAC33},
                          Damage{"no context end", 301, Change::kDrop, OdDb::vAC33},
                          Damage{"a true colour", 90, Change::kTrueColour, OdDb::vAC23}}) {
    SCOPED_TRACE(d.what);
    OdDbDatabasePtr db = odDxfReadBuffer(&host, text.data(), text.size());
    ASSERT_TRUE(db);
    for (const OdDbEntityPtr& e : entitiesOf(db->getModelSpaceId()))
      if (auto kept = odCast<OdDbOpaqueEntity>(e); kept && kept->kind() == "MULTILEADER") {
        std::vector<OdDbXrecordItem> g = kept->groups();
        auto it = std::find_if(g.begin() + std::ptrdiff_t(kept->commonGroups()), g.end(),
                               [&](const OdDbXrecordItem& item) { return item.code == d.code; });
        ASSERT_NE(it, g.end());
        if (d.change == Change::kText) it->value = OdString(u"x");
        else if (d.change == Change::kTrueColour) it->value = int64_t(int32_t(0xC2FF8000u));
        else g.erase(it);
        kept->setGroups(std::move(g));
        break;
      }
    OdDbDatabasePtr back = throughDwg(*db, d.version, host);
    ASSERT_TRUE(back);
    EXPECT_NE(host.all.find("left out: 1 MULTILEADER"), std::string::npos) << host.all;
    EXPECT_EQ(leadersOf(*back).size(), 1u);
  }
}
