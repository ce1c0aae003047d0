// The 2007 container: its decompressor on hand-made streams (literal runs of every length,
// every reference form, and streams that lie) and the interleaved code words.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>

#include "exchange/kit/dwg/dwg_r2007.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string expand(const Bytes& in, size_t cap = 4096) {
  std::string out(cap, '\0');
  const long n =
      odDwgDecompress2007(in.data(), in.size(), reinterpret_cast<uint8_t*>(out.data()), out.size());
  return n < 0 ? "<error>" : out.substr(0, size_t(n));
}

// The opening of a stream whose first literal run is `n` bytes long (n < 278).
Bytes runOf(size_t n) {
  if (n < 8) return {0x20, 0x00, 0x00, uint8_t(n)};
  if (n < 0x17) return {uint8_t(n - 8)};
  return {0x0F, uint8_t(n - 0x17)};
}

TEST(DwgDecompress2007, LiteralRunsAreShuffledPermutations) {
  // Whatever the length, a run gives back each of its bytes once.
  for (size_t n = 1; n < 100; ++n) {
    Bytes run(n);
    std::iota(run.begin(), run.end(), uint8_t(1));
    const std::string out = expand(cat({runOf(n), run}));
    ASSERT_EQ(out.size(), n) << n;
    std::string sorted = out;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, std::string(run.begin(), run.end())) << n;
  }
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"ab", "ba"},
      {"abc", "cba"},
      {"abcd", "abcd"},
      {"abcde", "eabcd"},
      {"abcdefgh", "abcdefgh"},
      {"abcdefghijklmnop", "ijklmnopabcdefgh"},
      {"abcdefghijklmnopqrstuvwxyz012345", "yz012345qrstuvwxijklmnopabcdefgh"},
  };
  for (const Case& c : cases) EXPECT_EQ(expand(cat({runOf(c.in.size()), text(c.in)})), c.out);
  // A long run's length continues in 16-bit words while they are all ones.
  EXPECT_EQ(expand(cat({{0x0F, 0xFF, 0x05, 0x00}, Bytes(283, 'z')})), std::string(283, 'z'));
}

TEST(DwgDecompress2007, EveryReferenceForm) {
  const Bytes abc = cat({{0x00}, text("abcdefgh")});  // an eight-byte run, kept as it is
  struct Case {
    const char* what;
    Bytes in;
    std::string out;
  };
  std::string repeated;
  while (repeated.size() < 8 + 259) repeated += "abcdefgh";
  const Case cases[] = {
      {"short offset, overlapping", cat({abc, {0x31, 0x00}}), "abcdefghghg"},
      {"short offset, two literals after", cat({abc, {0x31, 0x02}, text("xy")}), "abcdefghghgyx"},
      {"one-byte offset", cat({abc, {0x10, 0x07, 0x00}}), "abcdefghabc"},
      {"two-byte offset", cat({abc, {0x23, 0x08, 0x00, 0x00}}), "abcdefghabc"},
      {"two-byte offset, long length", cat({abc, {0x2B, 0x07, 0x00, 0x00, 0x00}}),
       repeated.substr(0, 8 + 259)},
      {"long form", cat({abc, {0x00, 0x07, 0x00}}), "abcdefghabcdefghabcdefghabc"},
      {"references in a row", cat({abc, {0x10, 0x07, 0x00, 0x31, 0x00}}), "abcdefghabcbcb"},
      {"long form in a row", cat({abc, {0x10, 0x07, 0x00, 0xF0, 0x0A, 0x00}}),
       "abcdefghabc" + std::string("abcdefghabcabcdefgh")},
      {"a literal run after references", cat({abc, {0x10, 0x07, 0x00, 0x00}, text("12345678")}),
       "abcdefghabc12345678"},
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.in), c.out) << c.what;
}

TEST(DwgDecompress2007, LyingStreamsFail) {
  const Bytes abc = cat({{0x00}, text("abcdefgh")});
  struct Case {
    const char* what;
    Bytes in;
    size_t cap;
  };
  const Case cases[] = {
      {"empty", {}, 64},
      {"first run of no bytes", {0x20, 0x00, 0x00, 0x00}, 64},
      {"literal run past the input", cat({{0x05}, text("abc")}), 64},
      {"literal run past the declared size", cat({runOf(40), Bytes(40, 'z')}), 16},
      {"long run length past the input", {0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 64},
      {"back-reference before the start", cat({abc, {0x10, 0x10, 0x00}}), 64},
      {"back-reference of offset zero", cat({abc, {0x23, 0x00, 0x00, 0x00}}), 64},
      {"copy past the declared size", cat({abc, {0x2B, 0x07, 0x00, 0x00, 0x00}}), 64},
      {"reference cut short", cat({abc, {0x10}}), 64},
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.in, c.cap), "<error>") << c.what;
}

TEST(DwgDecompress2007, CodeWordsAreDeinterleaved) {
  // Two words of three data bytes (and two check bytes each), stored byte by byte in turn.
  const Bytes stored = {'a', 'x', 'b', 'y', 'c', 'z', 0, 0, 0, 0};
  EXPECT_EQ(odDwgDeinterleave(stored.data(), stored.size(), 2, 3), text("abcxyz"));
  EXPECT_TRUE(odDwgDeinterleave(stored.data(), 5, 2, 3).empty());
  EXPECT_TRUE(odDwgDeinterleave(stored.data(), stored.size(), 0, 3).empty());
}

}  // namespace
