// Per-kind entity counts of every DWG fixture equal to an independent reader's (LibreDWG as
// WebAssembly under node, tools/dwg_oracle). Skipped when node or the package is missing.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/kit-dwg/dwg_oracle.h"
#include "tests/kit-dwg/dwg_pages.h"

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

// Every DWG the project holds (its fixtures, the shared samples beside the checkout when they
// are there, and samples whose object map fills several pages as a large drawing's does) has
// as many objects as LibreDWG's reader finds, and one it reads whole is read here with no
// note of damage. Skipped without that reader.
TEST(DwgOracle, ObjectCountsMatchAndSoundFilesReadWhole) {
  const std::string tool = dwgreadPath();
  if (tool.empty()) GTEST_SKIP() << "LibreDWG's dwgread is not there";
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  const std::string root = ZY_TEST_SOURCE_DIR;
  for (const std::string& dir : {root + "/tests/kit-dwg/fixtures", root + "/../shared/samples/dwg",
                                 root + "/../../shared/samples/dwg"}) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".dwg") files.push_back(it->path().string());
  }
  const fs::path scratch = fs::temp_directory_path() / ("dwg_oracle_" + std::to_string(getpid()));
  fs::create_directories(scratch);
  for (const char* name : {"Leader_2004.dwg", "Leader_2018.dwg"}) {
    const std::string path = (scratch / (std::string("paged_map_") + name)).string();
    const Bytes b = sectionInPages(dwgFixtureBytes(name), "AcDb:Handles", 0x100);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), long(b.size()));
    files.push_back(path);
  }
  std::set<std::vector<uint8_t>> seen;  // the shared samples are the fixtures' sources
  for (const std::string& path : files) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    if (!seen.insert(bytes).second) continue;
    SCOPED_TRACE(path);
    const DwgreadReport theirs = runDwgread(tool, path, 2);
    ASSERT_TRUE(theirs.ran);
    std::vector<std::string> warnings;
    OdDbDatabasePtr db = odDwgReadBuffer(nullptr, bytes.data(), bytes.size(), {}, &warnings);
    DwgFile file(bytes.data(), bytes.size());
    EXPECT_EQ(int(file.objectMap().size()), theirs.objects);
    if (theirs.whole) {
      EXPECT_EQ(warnings, std::vector<std::string>());
      EXPECT_EQ(db->readState(), OdDbDatabase::kReadWhole);
    }
  }
  fs::remove_all(scratch);
}

}  // namespace
