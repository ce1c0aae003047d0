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
#include "tests/kit-dwg/dwg_mleader_util.h"
#include "tests/kit-dwg/dwg_test_util.h"

namespace {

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
