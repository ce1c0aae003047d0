// Damaged DWG files must give a database or a kit error, never a crash or a hang: a fixed
// series of mutations of the samples (bit flips, truncation, huge counts and sizes written
// over records), and every input the fuzzer's corpus keeps.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/kit-dwg/dwg_test_util.h"

namespace {

// A small fixed generator so that every run tries the same files.
struct Rng {
  uint64_t s;
  uint64_t next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  size_t below(size_t n) { return n ? size_t(next() % n) : 0; }
};

// Reads the bytes and walks what came out; true when the reader raised a kit error.
bool readSurvives(const std::vector<uint8_t>& bytes) {
  try {
    OdDbDatabasePtr db = odDwgReadBuffer(nullptr, bytes.data(), bytes.size());
    for (const OdDbObjectId& space : {db->getModelSpaceId(), db->getPaperSpaceId()})
      for (const OdDbEntityPtr& e : entitiesOf(space)) {
        OdGeExtents3d ext;
        (void)e->getGeomExtents(ext);
      }
  } catch (const OdError&) {
    return true;
  }
  OdDwgPreview preview;
  (void)odDwgReadPreview(bytes.data(), bytes.size(), preview);
  return false;
}

TEST(DwgMutation, DamagedSamplesFailCleanly) {
  for (const char* name :
       {"v_r14.dwg", "Line_2000.dwg", "Leader_r14.dwg", "example_r13.dwg", "Leader_2004.dwg",
        "Text_2007.dwg", "Leader_2013.dwg", "Text_2018.dwg"}) {
    const std::vector<uint8_t> good = dwgFixtureBytes(name);
    ASSERT_FALSE(good.empty()) << name;
    DwgFile file(good.data(), good.size());
    std::vector<size_t> records;
    // From 2004 objects lie in compressed pages: damage lands anywhere in the file instead,
    // and mostly in the compressed streams.
    if (!file.isR2004())
      for (const DwgObjectLocation& loc : file.objectMap()) records.push_back(size_t(loc.offset));
    else
      for (size_t at = 0x100; at < good.size(); at += 97) records.push_back(at);
    Rng rng{0x5EED0000u + good.size()};
    const int rounds = good.size() > 300000 ? 100 : 400;
    for (int round = 0; round < rounds; ++round) {
      std::vector<uint8_t> bytes = good;
      switch (round % 4) {
        case 0:  // bit flips anywhere
          for (size_t k = 1 + rng.below(8); k > 0; --k)
            bytes[rng.below(bytes.size())] ^= uint8_t(1u << rng.below(8));
          break;
        case 1:  // truncation
          bytes.resize(rng.below(bytes.size()));
          break;
        case 2: {  // huge sizes and counts over an object's first bytes
          const size_t at = records[rng.below(records.size())] + rng.below(24);
          for (size_t k = 0; k < 4 && at + k < bytes.size(); ++k)
            bytes[at + k] = k == 3 ? 0x7F : 0xFF;
          break;
        }
        default: {  // random bytes inside one object
          const size_t at = records[rng.below(records.size())];
          for (size_t k = 0; k < 16 && at + 2 + k < bytes.size(); ++k)
            bytes[at + 2 + k] = uint8_t(rng.next());
          break;
        }
      }
      SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
      readSurvives(bytes);
    }
  }
}

TEST(DwgMutation, FuzzCorpusReplays) {
  const std::filesystem::path dir = std::string(ZY_TEST_SOURCE_DIR) + "/fuzz/kit-dwg/corpus";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    SCOPED_TRACE(entry.path().filename().string());
    readSurvives(bytes);
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
