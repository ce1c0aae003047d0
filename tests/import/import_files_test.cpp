// Real drawings: the DWG samples the kit's tests keep, and every DXF librecad-data installs,
// open into a kernel drawing without a failure.

#include <filesystem>

#include "tests/import/import_test_util.h"

using namespace importtest;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> files_under(const std::string& dir, const std::string& ext) {
  std::vector<std::string> out;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ext) out.push_back(it->path());
  std::sort(out.begin(), out.end());
  return out;
}

// Each file into a drawing of its own.
class Real_Files : public Import_Test {
 protected:
  bool open_fresh(const std::string& path) {
    GX_Operation own;
    own.create_drawing("file");
    gx_set_active_operation(&own);
    const bool ok = open(path);
    entities = own.drawing()->object_list().count();
    own.drawing()->build_draw(false);
    gx_set_active_operation(&op);
    return ok;
  }
  int entities = 0;
};

TEST_F(Real_Files, DwgSamplesOpenWithTheirEntities) {
  const auto files =
      files_under(std::string(ZY_TEST_SOURCE_DIR) + "/tests/kit-dwg/fixtures", ".dwg");
  ASSERT_FALSE(files.empty());
  for (const std::string& f : files) {
    EXPECT_TRUE(open_fresh(f)) << f << ": " << error;
    EXPECT_GT(entities, 0) << f;
  }
  EXPECT_EQ(ui.count(), 0u);
}

TEST_F(Real_Files, EveryLibrecadDxfOpens) {
  const auto files = files_under("/usr/share/librecad", ".dxf");
  if (files.empty()) GTEST_SKIP() << "librecad-data is not installed";
  for (const std::string& f : files) EXPECT_TRUE(open_fresh(f)) << f << ": " << error;
  EXPECT_EQ(ui.count(), 0u);
}

}  // namespace
