// Multileaders kept as their DWG record, written into DXF as AutoCAD's DXF holds them: the
// context with its leaders and lines, the text, the style and the references, all resolved to
// the objects written.
#include "exchange/kit/dwg/dwg_mleader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "exchange/kit/db_opaque.h"
#include "exchange/kit/dwg/dwg_bitwriter.h"
#include "exchange/kit/dwg/dwg_raw.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "tests/kit-dwg/dwg_forms_util.h"
#include "tests/kit-dwg/dwg_test_util.h"

namespace {

OdDbOpaqueEntityPtr leaderIn(OdDbDatabase& db) {
  for (const OdDbEntityPtr& e : entitiesOf(db.getModelSpaceId()))
    if (auto kept = odCast<OdDbOpaqueEntity>(e); kept && kept->kind() == "MULTILEADER") return kept;
  return {};
}

// One group: its code, and its value as a number or a text (a reference as the file's handle
// of the object it names, a point as three numbers).
struct Group {
  int code = 0;
  std::vector<double> numbers;
  std::string text;
};

std::vector<Group> ownGroups(const OdDbOpaqueEntity& e) {
  const OdDbDatabase& db = *e.database();
  std::vector<Group> out;
  for (size_t i = e.commonGroups(); i < e.groups().size(); ++i) {
    const OdDbXrecordItem& g = e.groups()[i];
    Group o{g.code, {}, {}};
    if (const auto* p = std::get_if<OdGePoint3d>(&g.value)) o.numbers = {p->x, p->y, p->z};
    else if (const auto* d = std::get_if<double>(&g.value)) o.numbers = {*d};
    else if (const auto* n = std::get_if<int64_t>(&g.value)) o.numbers = {double(*n)};
    else if (const auto* id = std::get_if<OdDbObjectId>(&g.value))
      o.text = "#" + std::to_string(db.fileHandleOf(id->getHandle()));
    else o.text = formsGroupText(g);
    out.push_back(o);
  }
  return out;
}

// Equal, numbers to the 16 digits AutoCAD's DXF gives.
void expectSame(const std::vector<Group>& got, const std::vector<Group>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("group " + std::to_string(i) + " code " + std::to_string(want[i].code));
    EXPECT_EQ(got[i].code, want[i].code);
    EXPECT_EQ(got[i].text, want[i].text);
    ASSERT_EQ(got[i].numbers.size(), want[i].numbers.size());
    for (size_t k = 0; k < got[i].numbers.size(); ++k)
      EXPECT_NEAR(got[i].numbers[k], want[i].numbers[k],
                  1e-13 * std::max(1.0, std::abs(want[i].numbers[k])));
  }
}

// The groups without those only the 2010 and later forms have, which AutoCAD's 2007 DXF
// lacks: the version, each line's own properties, each leader's attachment direction, the
// text's top and bottom attachment (in the context and the multileader's own), the extended
// text flag (2013).
std::vector<Group> without2010(const std::vector<Group>& groups) {
  std::vector<Group> out;
  enum { kHead, kContext, kLine, kLeader, kTail } at = kHead;
  bool scaled = false;  // past the multileader's own scale (45), its last 2007 group
  for (const Group& g : groups) {
    bool later = false;
    switch (at) {
      case kHead: later = g.code == 270; break;
      case kLine:
        later = g.code == 170 || g.code == 92 || g.code == 340 || g.code == 171 || g.code == 40 ||
                g.code == 341 || g.code == 93;
        break;
      case kLeader: later = g.code == 271; break;
      case kContext: later = g.code == 272 || g.code == 273; break;
      case kTail: later = scaled; break;
    }
    if (g.code == 300) at = kContext;
    if (g.code == 302) at = kLeader;
    if (g.code == 304 && g.text.ends_with("LEADER_LINE{")) at = kLine;
    if (g.code == 305) at = kLeader;
    if (g.code == 303) at = kContext;
    if (g.code == 301) at = kTail;
    if (at == kTail && g.code == 45) scaled = true;
    if (!later) out.push_back(g);
  }
  return out;
}

// The multileader of a DWG: its kept record, or (R14) a proxy.
OdSmartPtr<OdDbProxyEntity> proxyLeaderIn(OdDbDatabase& db) {
  for (const OdDbEntityPtr& e : entitiesOf(db.getModelSpaceId()))
    if (auto proxy = odCast<OdDbProxyEntity>(e); proxy && odDbKindName(e.get()) == "MULTILEADER")
      return proxy;
  return {};
}

// The record with one bit more ahead of bit `at` of its data: every field after it is read a
// bit off.
std::shared_ptr<OdDwgRawRecord> withBitAt(const OdDwgRawRecord& r, size_t at) {
  DwgBitWriter w;
  odDwgRawCopyBits(r, 0, at, w);
  w.bit(true);
  odDwgRawCopyBits(r, at, r.endBit, w);
  auto out = std::make_shared<OdDwgRawRecord>(r);
  out->bytes = w.take();
  out->handleBit += 1;
  out->endBit += 1;
  return out;
}

// The writer takes kept multileaders as the formats' registration sets it to.
void setMaker() { odDxfSetKeptEntities(&OdDxfKeptLeaders::make); }

}  // namespace

// Every sample's multileader (one per file) goes into DXF with the groups AutoCAD's own DXF of
// the drawing holds, field by field, its references naming the same objects; the forms of 2010
// on add their groups in DXF of 2010 on only, and DXF 2000 and 2004 take the 2007 ones.
TEST(DwgMLeader, SamplesGoIntoDxfAsAutoCadWritesThem) {
  setMaker();
  OdDbDatabasePtr theirs = readDxfFixture("Leader_2007.dxf.gz");
  ASSERT_TRUE(theirs);
  OdDbOpaqueEntityPtr expected = leaderIn(*theirs);
  ASSERT_TRUE(expected);
  for (const auto& [file, version] : {std::tuple{"Leader_2000.dwg", int(OdDb::vAC27)},
                                      std::tuple{"Leader_2018.dwg", int(OdDb::vAC23)},
                                      std::tuple{"Leader_2004.dwg", int(OdDb::vAC25)},
                                      std::tuple{"Leader_2004.dwg", int(OdDb::vAC33)},
                                      std::tuple{"Leader_2007.dwg", int(OdDb::vAC27)},
                                      std::tuple{"Leader_2007.dwg", int(OdDb::vAC33)},
                                      std::tuple{"Leader_2010.dwg", int(OdDb::vAC27)},
                                      std::tuple{"Leader_2010.dwg", int(OdDb::vAC29)},
                                      std::tuple{"Leader_2013.dwg", int(OdDb::vAC31)},
                                      std::tuple{"Leader_2018.dwg", int(OdDb::vAC33)}}) {
    SCOPED_TRACE(std::string(file) + " into " + std::to_string(version));
    FormsHost host;
    const std::vector<uint8_t> bytes = dwgFixtureBytes(file);
    OdDbDatabasePtr db = odDwgReadBuffer(&host, bytes.data(), bytes.size());
    ASSERT_TRUE(db);
    host.all.clear();
    const std::vector<uint8_t> dxf = formsDxfOf(*db, version);
    EXPECT_EQ(host.all.find("MULTILEADER"), std::string::npos) << host.all;
    OdDbDatabasePtr back = odDxfReadBuffer(nullptr, dxf.data(), dxf.size());
    ASSERT_TRUE(back);
    OdDbOpaqueEntityPtr ours = leaderIn(*back);
    ASSERT_TRUE(ours);
    const std::vector<Group> got = ownGroups(*ours);
    expectSame(without2010(got), ownGroups(*expected));
    const bool later = std::string(file) >= "Leader_2010" && version >= OdDb::vAC29;
    EXPECT_EQ(got.size() != without2010(got).size(), later);
    EXPECT_EQ(ours->layerId().getHandle(), expected->layerId().getHandle());
  }
}

// A record that does not read as a multileader to its end (a field a bit off, in each of its
// parts) is never written in part, nor is an R14 file's proxy of one: each goes as the plain
// entities its graphics show, every one of them, and the note says so.
TEST(DwgMLeader, DamagedRecordsAndEarlyFormsGoAsTheirGraphics) {
  setMaker();
  constexpr const char* kShown =
      "DXF: 1 MULTILEADER written as the lines, arcs, fills and texts its graphics show";
  struct Case {
    const char* file;
    int version;
    // Where the extra bit goes: bits past the visual style flags, or (negative) before the
    // strings, past every field but the last ones; none for 0.
    long shift;
    const char* note;
  };
  for (const Case& c : {Case{"Leader_2018.dwg", int(OdDb::vAC33), 40, kShown},
                        Case{"Leader_2018.dwg", int(OdDb::vAC33), -2, kShown},
                        Case{"Leader_2018.dwg", int(OdDb::vAC33), 900, kShown},
                        Case{"Leader_2007.dwg", int(OdDb::vAC27), 1200, kShown},
                        Case{"Leader_r14.dwg", int(OdDb::vAC33), 0, kShown}}) {
    SCOPED_TRACE(std::string(c.file) + " shifted at " + std::to_string(c.shift));
    FormsHost host;
    const std::vector<uint8_t> bytes = dwgFixtureBytes(c.file);
    OdDbDatabasePtr db = odDwgReadBuffer(&host, bytes.data(), bytes.size());
    ASSERT_TRUE(db);
    host.all.clear();
    OdSmartPtr<OdDbProxyEntity> leader = proxyLeaderIn(*db);
    ASSERT_TRUE(leader);
    if (c.shift) {
      OdDbDwgRawEntityPtr raw = odCast<OdDbDwgRawEntity>(leader);
      ASSERT_TRUE(raw);
      const OdDwgRawRecord& r = *raw->record();
      DwgBitReader in(r.bytes.data(), r.bytes.size());
      const size_t strings = odDwgStringStream(in, r.handleBit).bitPos();
      auto damaged =
          withBitAt(r, c.shift > 0 ? r.stylesBit + size_t(c.shift) : strings - size_t(-c.shift));
      std::vector<OdDbXrecordItem> groups{{1, OdString(u"kept")}};
      EXPECT_FALSE(odDwgMLeaderGroups(
          *damaged, raw->fileHandle(), c.version, [](uint64_t) { return OdDbObjectId(); }, groups));
      EXPECT_EQ(groups.size(), 1u);
      raw->setRecord(damaged);
    }
    const std::vector<uint8_t> dxf = formsDxfOf(*db, c.version);
    EXPECT_NE(host.all.find(c.note), std::string::npos) << host.all;
    OdDbDatabasePtr back = odDxfReadBuffer(nullptr, dxf.data(), dxf.size());
    ASSERT_TRUE(back);
    EXPECT_FALSE(leaderIn(*back));
    const size_t shown = leader->explodeGraphics().size();
    EXPECT_GT(shown, 0u);
    EXPECT_EQ(entitiesOf(back->getModelSpaceId()).size(),
              entitiesOf(db->getModelSpaceId()).size() - 1 + shown);
    const std::string text(dxf.begin(), dxf.end());
    EXPECT_EQ(text.find("\nMULTILEADER"), std::string::npos);
  }
}

// The graphics each version's multileader carries show its leader line and landing (two
// lines) and its arrowhead (a solid): from 2018 the lines come with their plane's normal.
TEST(DwgMLeader, GraphicsShowTheLinesAndTheArrowhead) {
  for (const char* file : {"Leader_2007.dwg", "Leader_2013.dwg", "Leader_2018.dwg"}) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> bytes = dwgFixtureBytes(file);
    OdDbDatabasePtr db = odDwgReadBuffer(nullptr, bytes.data(), bytes.size());
    ASSERT_TRUE(db);
    OdSmartPtr<OdDbProxyEntity> leader = proxyLeaderIn(*db);
    ASSERT_TRUE(leader);
    size_t lines = 0, solids = 0;
    for (const OdDbEntityPtr& e : leader->explodeGraphics()) {
      lines += odCast<OdDbLine>(e) || odCast<OdDbPolyline>(e);
      solids += bool(odCast<OdDbSolid>(e));
    }
    EXPECT_EQ(lines, 2u);
    EXPECT_EQ(solids, 1u);
  }
}
