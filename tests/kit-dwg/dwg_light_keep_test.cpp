// A light an R13 file holds (written there by a later program) goes into the DXF forms that
// have lights as the light it is, field for field; the forms that cannot hold it name it.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "exchange/kit/db_objects.h"
#include "exchange/kit/db_opaque.h"
#include "exchange/kit/dwg/dwg_dxf_kept.h"
#include "exchange/kit/dwg/dwg_forms.h"
#include "exchange/kit/dwg/dwg_raw.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "tests/kit-dwg/dwg_forms_util.h"
#include "tests/kit-dwg/dwg_test_util.h"

namespace {

// The sample's spot light as the file gives it (another reader's dump of the record): its
// own groups in DXF's order, the colour's index where the record has it.
const std::vector<std::string> kSpotlight = {
    "100=AcDbLight", "90=1", "1=Spotlight1", "70=3", "290=1", "63=5", "291=0", "40=5.4000000000000004",
    "10=1861.3777151756658", "20=2318.4903049715285", "30=0", "11=2474.3938016035972", "21=2128.3489742689635",
    "31=0", "72=0", "292=0", "41=1", "42=10", "50=0.78539816339744828", "51=0.87266462599716477", "293=1", "73=0",
    "91=256", "280=1"};

// A point group split as DXF files give it.
void addGroupText(const OdDbXrecordItem& g, std::vector<std::string>& out) {
  if (const OdGePoint3d* p = std::get_if<OdGePoint3d>(&g.value)) {
    const double xyz[] = {p->x, p->y, p->z};
    for (int i = 0; i < 3; ++i) out.push_back(formsGroupText({g.code + 10 * i, xyz[i]}));
  } else {
    out.push_back(formsGroupText(g));
  }
}

struct LightOf {
  std::vector<std::string> own;  // its own groups
  std::vector<std::string> underIt;  // the kinds its extension dictionary holds
  size_t count = 0;
};

// The lights a DXF read gave (unmodelled entities of their kind).
LightOf lightsOf(OdDbDatabase& db) {
  LightOf out;
  for (uint64_t h = 1; h < db.handseed(); ++h) {
    auto e = odCast<OdDbOpaqueEntity>(db.getObject(h));
    if (!e || e->isErased() || e->kind() != "LIGHT") continue;
    ++out.count;
    const std::span<const OdDbXrecordItem> all(e->groups());
    for (const OdDbXrecordItem& g : all.first(odDwgFormOwnGroups(all))) addGroupText(g, out.own);
    if (auto xdict = odOpen<OdDbDictionary>(e->extensionDictionary()))
      for (OdDbDictionaryIterator it = xdict->newIterator(); !it.done(); it.next())
        if (OdDbObjectPtr o = it.objectId().openObject())
          out.underIt.push_back(odUtf8(it.name()) + ":" + o->isA()->name());
  }
  return out;
}

OdDbDatabasePtr readSample(FormsHost& host) {
  odDxfSetKeptEntities(&OdDxfKeptDwgEntities::make);
  const std::vector<uint8_t> bytes = dwgFixtureBytes("example_r13.dwg");
  return odDwgReadBuffer(&host, bytes.data(), bytes.size());
}

OdDbDatabasePtr dxfBack(OdDbDatabase& db, int version) {
  const std::vector<uint8_t> text = formsDxfOf(db, version);
  return odDxfReadBuffer(nullptr, text.data(), text.size());
}

}  // namespace

// Into each DXF form that has lights, and again from that DXF into the latest: the light's own
// groups are the record's, its extension dictionary's record comes along, and the note does
// not name it.
TEST(DwgLightKeep, LightGoesIntoDxfFieldForField) {
  FormsHost host;
  OdDbDatabasePtr db = readSample(host);
  ASSERT_TRUE(db);
  for (const int version : {int(OdDb::vAC27), int(OdDb::vAC29), int(OdDb::vAC33)}) {
    SCOPED_TRACE(version);
    host.all.clear();
    OdDbDatabasePtr back = dxfBack(*db, version);
    ASSERT_TRUE(back);
    EXPECT_EQ(host.all.find("LIGHT"), std::string::npos) << host.all;
    const LightOf light = lightsOf(*back);
    ASSERT_EQ(light.count, 1u);
    EXPECT_EQ(light.own, kSpotlight);
    EXPECT_EQ(light.underIt, std::vector<std::string>{"ADSK_XREC_PHOTOMETRICLIGHTINFO:OdDbXrecord"});
    OdDbDatabasePtr again = dxfBack(*back, OdDb::vAC33);
    ASSERT_TRUE(again);
    EXPECT_EQ(lightsOf(*again).own, kSpotlight);
  }
}

// What cannot hold the light names it by kind and count, and writes nothing in its place: DXF
// before 2007 (no such kind), DWG (its R13 record is in no form the writer has), and DXF of
// 2018 when the record does not read as a light to its last bit.
TEST(DwgLightKeep, WhatCannotHoldTheLightNamesIt) {
  FormsHost host;
  OdDbDatabasePtr db = readSample(host);
  ASSERT_TRUE(db);
  const struct {
    const char* what;
    int saveType, version;
    bool damaged;
    const char* named;
  } cases[] = {
      {"DXF 2000", OdDb::kDxf, OdDb::vAC23, false, "DXF: 1 LIGHT not written"},
      {"DXF 2004", OdDb::kDxf, OdDb::vAC25, false, "DXF: 1 LIGHT not written"},
      {"DWG 2000", OdDb::kDwg, OdDb::vAC23, false, "1 LIGHT"},
      {"DWG 2018", OdDb::kDwg, OdDb::vAC33, false, "1 LIGHT"},
      {"DXF 2018, a record one bit short", OdDb::kDxf, OdDb::vAC33, true, "DXF: 1 LIGHT not written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OdDbDatabasePtr from = db;
    if (c.damaged) {
      from = readSample(host);
      ASSERT_TRUE(from);
      for (uint64_t h = 1; h < from->handseed(); ++h)
        if (auto raw = odCast<OdDbDwgRawEntity>(from->getObject(h)); raw && raw->dxfClass().dxfName == "LIGHT") {
          auto rec = std::make_shared<OdDwgRawRecord>(*raw->record());
          ++rec->ownBit;
          raw->setRecord(std::move(rec));
        }
    }
    host.all.clear();
    OdDbDatabasePtr back = c.saveType == OdDb::kDxf ? dxfBack(*from, c.version) : formsDwgBack(formsDwgOf(*from, c.version));
    ASSERT_TRUE(back);
    EXPECT_NE(host.all.find(c.named), std::string::npos) << host.all;
    EXPECT_EQ(lightsOf(*back).count, 0u);
  }
}
