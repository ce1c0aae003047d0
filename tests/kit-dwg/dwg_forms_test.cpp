// Objects of kinds the kit keeps without modelling them, between DWG records and DXF groups:
// read from each DWG version into the groups AutoCAD's own DXF export has, written into DXF,
// and (from DXF) written into DWG and read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/kit/dwg/dwg_forms.h"
#include "exchange/kit/dwg/dwg_raw.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "tests/kit-dwg/dwg_forms_util.h"
#include "tests/kit-dwg/dwg_test_util.h"

namespace {

// Each live kept object of `kind` as its groups' "code=value" text, sorted, with references
// and the codes `without` left out (handles differ between files).
std::vector<std::string> groupsOf(OdDbDatabase& db, const std::string& kind, const std::vector<int>& without = {}) {
  std::vector<std::string> out;
  for (uint64_t h = 1; h < db.handseed(); ++h) {
    auto o = odCast<OdDbOpaqueObject>(db.getObject(h));
    if (!o || o->isErased() || o->kind() != kind) continue;
    // In any order: readers take these groups by their code.
    std::vector<std::string> items;
    for (const OdDbXrecordItem& g : o->groups()) {
      // Extended data: DXF holds it with the groups, DWG apart.
      if (std::holds_alternative<OdDbObjectId>(g.value) || g.code >= 1000 ||
          std::find(without.begin(), without.end(), g.code) != without.end())
        continue;
      items.push_back(formsGroupText(g));
    }
    std::sort(items.begin(), items.end());
    std::string all;
    for (const std::string& i : items) all += i + " ";
    out.push_back(all);
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct Version {
  const char* suffix;
  int version;
  const char* drawing = "Arc";
};
void PrintTo(const Version& v, std::ostream* os) { *os << v.suffix; }

class DwgForms : public ::testing::TestWithParam<Version> {};

// The 2007 DXF AutoCAD exported of the same drawing is the reference for every version's
// records: the scales' names and ratios, the variables' values.
TEST_P(DwgForms, RecordsReadAsTheGroupsOfAutocadsExportAndGoIntoDxf) {
  FormsHost host;
  const std::vector<uint8_t> bytes = dwgFixtureBytes(std::string(GetParam().drawing) + GetParam().suffix + ".dwg");
  OdDbDatabasePtr dwg = odDwgReadBuffer(&host, bytes.data(), bytes.size());
  ASSERT_TRUE(dwg);
  OdDbDatabasePtr reference = readDxfFixture(std::string(GetParam().drawing) + "_2007.dxf.gz");
  const auto scales = groupsOf(*dwg, "SCALE");
  // The multileader styles, but for the fields the 2010 form added.
  const std::vector<int> later = {179, 271, 272, 273, 298};
  const auto leaders = groupsOf(*dwg, "MLEADERSTYLE");
  ASSERT_GE(leaders.size(), 2u);
  EXPECT_EQ(groupsOf(*dwg, "MLEADERSTYLE", later), groupsOf(*reference, "MLEADERSTYLE", later));
  ASSERT_EQ(scales.size(), 33u);
  EXPECT_EQ(scales, groupsOf(*reference, "SCALE"));
  // The 2007 files hold one variable more than the later ones; the 2018 save set two anew.
  const auto vars = groupsOf(*dwg, "DICTIONARYVAR"), known = groupsOf(*reference, "DICTIONARYVAR");
  ASSERT_GE(vars.size(), 13u);
  size_t found = 0;
  for (const auto& v : vars) found += std::find(known.begin(), known.end(), v) != known.end();
  EXPECT_GE(found, GetParam().version == OdDb::vAC33 ? vars.size() - 2 : vars.size());

  // Written into DXF of the file's own version: the same groups, and each kind's class.
  host.all.clear();
  const std::vector<uint8_t> text = formsDxfOf(*dwg, GetParam().version);
  OdDbDatabasePtr back = odDxfReadBuffer(nullptr, text.data(), text.size());
  EXPECT_EQ(groupsOf(*back, "SCALE"), scales);
  EXPECT_EQ(groupsOf(*back, "DICTIONARYVAR"), vars);
  EXPECT_EQ(groupsOf(*back, "MLEADERSTYLE"), leaders);
  EXPECT_EQ(host.all.find("SCALE"), std::string::npos) << host.all;
  EXPECT_EQ(host.all.find("DICTIONARYVAR"), std::string::npos) << host.all;
  // A kind whose groups the writer does not know is named for that, not as of a later version.
  bool unknown = false;
  for (uint64_t h = 1; h < dwg->handseed(); ++h)
    if (auto raw = odCast<OdDbDwgRawObject>(dwg->getObject(h)); raw && !raw->isErased() && raw->groups().empty())
      unknown = true;
  EXPECT_EQ(host.all.find(" left out (kept as DWG data") != std::string::npos, unknown) << host.all;
  EXPECT_EQ(host.all.find("later version"), std::string::npos) << host.all;
}

INSTANTIATE_TEST_SUITE_P(Versions, DwgForms,
                         ::testing::Values(Version{"_2000", OdDb::vAC23}, Version{"_2004", OdDb::vAC25},
                                           Version{"_2007", OdDb::vAC27}, Version{"_2010", OdDb::vAC29},
                                           Version{"_2013", OdDb::vAC31}, Version{"_2018", OdDb::vAC33},
                                           Version{"_2018", OdDb::vAC33, "Leader"}),
                         [](const auto& v) { return std::string(v.param.drawing) + (v.param.suffix + 1); });

// Kept DXF groups go into every DWG version the writer writes, and so do a 2018 file's records
// into the forms whose bits differ; our reader reads back the same groups with no warning.
TEST(DwgForms, GroupsGoIntoEveryDwgVersionAndReadBack) {
  FormsHost host;
  const std::vector<uint8_t> text = dwgFixtureGunzip("Arc_2007.dxf.gz"), file = dwgFixtureBytes("Arc_2018.dwg");
  OdDbDatabasePtr dxf = odDxfReadBuffer(&host, text.data(), text.size());
  OdDbDatabasePtr dwg = odDwgReadBuffer(&host, file.data(), file.size());
  ASSERT_TRUE(dxf && dwg);
  for (OdDbDatabase* from : {dxf.get(), dwg.get()})
    for (int version : {OdDb::vAC23, OdDb::vAC25, OdDb::vAC29, OdDb::vAC31, OdDb::vAC33}) {
      SCOPED_TRACE(std::string(from == dxf.get() ? "dxf" : "dwg") + " into " + std::to_string(version));
      host.all.clear();
      const std::vector<uint8_t> bytes = formsDwgOf(*from, version);
      std::vector<std::string> warnings;
      OdDbDatabasePtr back = odDwgReadBuffer(nullptr, bytes.data(), bytes.size(), {}, &warnings);
      for (const std::string& w : warnings) ADD_FAILURE() << w;
      for (const char* kind : {"SCALE", "DICTIONARYVAR", "MLEADERSTYLE"}) {
        // The fields a later form added take their usual values, or go when they hold them.
        const std::vector<int> later = version != from->originalFileVersion() ? std::vector<int>{179, 271, 272, 273, 298}
                                                                               : std::vector<int>{};
        EXPECT_EQ(groupsOf(*back, kind, later), groupsOf(*from, kind, later)) << kind;
        EXPECT_EQ(host.all.find(kind), std::string::npos) << host.all;
      }
    }
}

// A record that does not read as its kind's, field for field to its end, gets no groups.
TEST(DwgForms, ARecordThatDoesNotReadAsItsKindGetsNoGroups) {
  OdDbDatabasePtr db = readDwgFixture("Arc_2018.dwg");
  OdDbDwgRawObjectPtr scale = firstRecordOf(*db, "SCALE");
  ASSERT_TRUE(scale);
  struct Ids : DwgIdResolver {
    OdDbObjectId idOf(uint64_t) const override { return {}; }
  } ids;
  std::vector<OdDbXrecordItem> groups;
  ASSERT_TRUE(odDwgFormRead("SCALE", *scale->record(), CP_ANSI_1252, scale->fileHandle(), ids, groups));
  // Read as another kind, or cut short.
  EXPECT_FALSE(odDwgFormRead("DICTIONARYVAR", *scale->record(), CP_ANSI_1252, scale->fileHandle(), ids, groups));
  EXPECT_TRUE(groups.empty());
  OdDwgRawRecord cut = *scale->record();
  cut.handleBit -= 9;
  EXPECT_FALSE(odDwgFormRead("SCALE", cut, CP_ANSI_1252, scale->fileHandle(), ids, groups));
  EXPECT_FALSE(odDwgFormRead("VISUALSTYLE", *scale->record(), CP_ANSI_1252, scale->fileHandle(), ids, groups));
}

}  // namespace
