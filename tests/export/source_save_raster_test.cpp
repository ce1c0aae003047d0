// A Leader drawing opened from DWG and saved unchanged into each form: its image settings,
// its images' links to their definition and its leader's scale context are kept, so the note
// names none of them.

#include <string>

#include "tests/export/opened_drawing.h"

namespace {

using namespace save_test;

const std::string kFixtures = std::string(ZY_TEST_SOURCE_DIR) + "/tests/kit-dwg/fixtures/";

class Raster_Save : public Opened_Drawing {};

}  // namespace

TEST_F(Raster_Save, LeaderDrawingsKeepImageLinksSettingsAndScaleContext) {
  for (const char* file : {"Leader_r14.dwg", "Leader_2004.dwg", "Leader_2018.dwg"})
    for (int type : {OdDb::kDwg, OdDb::kDxf})
      for (int version : {OdDb::vAC23, OdDb::vAC33}) {
        const std::string out = type == OdDb::kDwg ? "out.dwg" : "out.dxf";
        SCOPED_TRACE(std::string(file) + " as " + out + " " + std::to_string(version));
        ASSERT_TRUE(open(kFixtures + file));
        ASSERT_TRUE(save(dir.file(out), type, version)) << notes();
        const std::string n = notes();
        EXPECT_EQ(n.find("Saved as the system holds the drawing"), std::string::npos) << n;
        for (const char* kind : {"IMAGEDEF_REACTOR", "RASTERVARIABLES", "ACDB_LEADEROBJECTCONTEXTDATA_CLASS"})
          EXPECT_EQ(n.find(kind), std::string::npos) << kind << " named:\n" << n;
      }
}
