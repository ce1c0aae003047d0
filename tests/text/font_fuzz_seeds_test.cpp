// Replays the seeds (and every input that ever crashed) of the font file fuzzer.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/text/font_file_input.h"

TEST(FontFuzzSeeds, EverySeedLoadsAndDraws) {
  int seeds = 0;
  for (const auto& e : std::filesystem::directory_iterator(ZY_FUZZ_SEEDS_DIR)) {
    std::ifstream f(e.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    read_font_file(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ++seeds;
  }
  EXPECT_GT(seeds, 0);
}
