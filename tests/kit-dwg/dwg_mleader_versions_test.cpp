// A DWG's multileader saved as DWG of another version: its record read into its groups and
// written anew in the target's form, with its style, never as the plain entities its graphics
// show.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "exchange/kit/dwg/dwg_mleader.h"
#include "exchange/kit/dwg/dwg_reader.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "tests/kit-dwg/dwg_forms_util.h"
#include "tests/kit-dwg/dwg_mleader_util.h"
#include "tests/kit-dwg/dwg_test_util.h"

namespace {

// The groups two forms both hold: those of 2007 when either is older than 2010, and without
// 2013's extended text flag (last) when either is 2010.
std::vector<std::string> shared(const std::vector<std::string>& groups, int a, int b) {
  const int older = std::min(a, b);
  if (older < OdDb::vAC29) return before2010(groups);
  std::vector<std::string> out = groups;
  if (older < OdDb::vAC31 && !out.empty() && out.back().rfind("295=", 0) == 0) out.pop_back();
  return out;
}

}  // namespace

// Every sample's multileader (2000 to 2018) into DWG of every version written from 2000: read back,
// it is one multileader record whose groups equal the source's field for field (those both
// forms hold), its references naming the same objects (its style among them), the model space
// holds what it held, and the note names no multileader.
TEST(DwgMLeaderVersions, EverySampleGoesIntoEveryFormAsItsRecord) {
  odDxfSetKeptEntities(&OdDxfKeptLeaders::make);
  struct Sample {
    const char* file;
    int version;
  };
  // Every form the writer makes (not 2007).
  const int targets[] = {OdDb::vAC23, OdDb::vAC25, OdDb::vAC29, OdDb::vAC31, OdDb::vAC33};
  for (const Sample& s : {Sample{"Leader_2000.dwg", OdDb::vAC23}, Sample{"Leader_2004.dwg", OdDb::vAC25},
                          Sample{"Leader_2007.dwg", OdDb::vAC27}, Sample{"Leader_2010.dwg", OdDb::vAC29},
                          Sample{"Leader_2013.dwg", OdDb::vAC31}, Sample{"Leader_2018.dwg", OdDb::vAC33}}) {
    FormsHost host;
    const std::vector<uint8_t> bytes = dwgFixtureBytes(s.file);
    OdDbDatabasePtr db = odDwgReadBuffer(&host, bytes.data(), bytes.size());
    ASSERT_TRUE(db);
    const std::vector<uint8_t> dxf = formsDxfOf(*db, OdDb::vAC33);
    OdDbDatabasePtr given = odDxfReadBuffer(nullptr, dxf.data(), dxf.size());
    ASSERT_TRUE(given);
    const auto want = leadersOf(*given);
    ASSERT_EQ(want.size(), 1u);
    for (int target : targets) {
      SCOPED_TRACE(std::string(s.file) + " into " + std::to_string(target));
      OdDbDatabasePtr back = throughDwg(*db, target, host);
      ASSERT_TRUE(back);
      EXPECT_EQ(host.all.find("MULTILEADER"), std::string::npos) << host.all;
      const auto got = leadersOf(*back);
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(shared(got[0], s.version, target), shared(want[0], s.version, target));
      EXPECT_EQ(entitiesOf(back->getModelSpaceId()).size(), entitiesOf(given->getModelSpaceId()).size());
      EXPECT_EQ(objectsOf(*back, "MLEADERSTYLE"), objectsOf(*given, "MLEADERSTYLE"));
    }
  }
}
