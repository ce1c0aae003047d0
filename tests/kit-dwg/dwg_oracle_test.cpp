// Per-kind entity counts of every DWG fixture equal to an independent reader's (LibreDWG as
// WebAssembly under node, tools/dwg_oracle). Skipped when node or the package is missing.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "tests/kit-dwg/dwg_oracle.h"

namespace {

TEST(DwgOracle, EntityCountsPerKindMatchAnIndependentReader) {
  std::vector<std::string> fixtures;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(ZY_TEST_SOURCE_DIR) + "/tests/kit-dwg/fixtures"))
    if (entry.path().extension() == ".dwg") fixtures.push_back(entry.path().filename().string());
  std::sort(fixtures.begin(), fixtures.end());
  std::vector<std::string> paths;
  for (const std::string& f : fixtures) paths.push_back(dwgFixturePath(f));
  std::map<std::string, std::map<std::string, int>> theirs;
  std::string out;
  const int status = runDwgOracle(paths, theirs, out);
  if (status == 77) GTEST_SKIP() << "node or the oracle package is not installed";
  ASSERT_EQ(status, 0) << out;
  ASSERT_EQ(theirs.size(), fixtures.size()) << out;
  for (const std::string& f : fixtures) {
    std::map<std::string, int> ours = oracleCountsOf(readDwgFixture(f).get());
    // Kinds the oracle does not convert (regions, face meshes, lights ...) cannot be compared;
    // every kind it reports must match.
    for (const auto& [kind, n] : theirs[dwgFixturePath(f)]) EXPECT_EQ(ours[kind], n) << f << " " << kind;
  }
}

}  // namespace
