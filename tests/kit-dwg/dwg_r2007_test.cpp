// The 2007 container: its decompressor on hand-made streams (literal runs of every length,
// every reference form, and streams that lie), the interleaved code words, and containers
// built by hand (sections, a protected drawing, maps that lie).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

#include "exchange/kit/dwg/dwg_r2007.h"
#include "exchange/kit/od_error.h"
#include "tests/kit-dwg/dwg_test_util.h"
#include "tests/kit/od_error_of.h"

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

// ---- A container built by hand ----------------------------------------------------------

void put64(Bytes& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// `data` as code words of `dataBytes` each (at least `least` words), interleaved, padded to
// whole words of 255 bytes and to a multiple of eight.
Bytes interleave(Bytes data, size_t dataBytes, size_t least = 1) {
  const size_t blocks = std::max(least, (data.size() + dataBytes - 1) / dataBytes);
  data.resize(blocks * dataBytes, 0);
  Bytes out((blocks * 255 + 7) & ~size_t(7), 0);
  for (size_t i = 0; i < blocks; ++i)
    for (size_t k = 0; k < dataBytes; ++k) out[k * blocks + i] = data[i * dataBytes + k];
  return out;
}

struct HandSection {
  std::string name;
  Bytes data;
  uint64_t encrypted = 0;
  int64_t pageId = 0;      // 0: its own page (the map lists itself, the section map, then these)
  uint64_t declared = 0;   // the section's size; 0 for the data's
  uint64_t pageCount = 1;  // pages the section map says follow (1: as many as are listed)
  uint64_t listings = 1;   // times the page is listed
  uint64_t start = 0;      // where the page goes in the section
  uint64_t missing = 0;    // further listed pages of 1 MB that the page map does not have
};

// A 2007 file holding `sections`, each in one stored (not compressed) page.
Bytes container2007(const std::vector<HandSection>& sections) {
  Bytes sm;
  int64_t own = 3;
  for (const HandSection& s : sections) {
    const int64_t page = s.pageId ? s.pageId : own;
    ++own;
    put64(sm, s.declared ? s.declared : s.data.size());
    put64(sm, 0x7400);
    put64(sm, s.encrypted);
    put64(sm, 0);
    put64(sm, 2 * (s.name.size() + 1));
    put64(sm, 0);
    put64(sm, 4);
    put64(sm, s.pageCount == 1 ? s.listings + s.missing : s.pageCount);
    for (char c : s.name) sm.insert(sm.end(), {uint8_t(c), 0});
    sm.insert(sm.end(), {0, 0});
    if (s.pageCount == 0) continue;
    for (uint64_t n = 0; n < s.listings; ++n)
      for (uint64_t v : {s.start, uint64_t(32), uint64_t(page), uint64_t(s.data.size()),
                         uint64_t(s.data.size()), uint64_t(0), uint64_t(0)})
        put64(sm, v);
    for (uint64_t n = 0; n < s.missing; ++n)
      for (uint64_t v : {n << 20, uint64_t(32), uint64_t(0x7000 + n), uint64_t(1) << 20,
                         uint64_t(0x100), uint64_t(0), uint64_t(0)})
        put64(sm, v);
  }
  const Bytes smStored = interleave(sm, 239);
  Bytes pm;
  const Bytes pmProbe = interleave(Bytes(16 * (2 + sections.size())), 239);
  put64(pm, pmProbe.size());
  put64(pm, 1);
  put64(pm, smStored.size());
  put64(pm, 2);
  for (size_t i = 0; i < sections.size(); ++i) {
    put64(pm, 32);
    put64(pm, 3 + i);
  }
  const Bytes pmStored = interleave(pm, 239);
  // The header's fields, stored plainly (a length of zero says so) after 32 bytes.
  Bytes fields(32, 0);
  uint64_t h[34] = {};
  h[3] = 1, h[10] = h[11] = pm.size();
  h[22] = h[25] = sm.size(), h[24] = 2, h[27] = 1;
  for (uint64_t v : h) put64(fields, v);
  Bytes file(0x80, 0);
  std::memcpy(file.data(), "AC1021", 6);
  Bytes header = interleave(fields, 239, 3);
  header.resize(0x3D8, 0);
  file.insert(file.end(), header.begin(), header.end());
  file.resize(0x480, 0);
  file.insert(file.end(), pmStored.begin(), pmStored.end());
  file.insert(file.end(), smStored.begin(), smStored.end());
  for (const HandSection& s : sections) {
    Bytes page = s.data;
    page.resize(32, 0);
    file.insert(file.end(), page.begin(), page.end());
  }
  return file;
}

TEST(DwgContainer2007, SectionsOfAHandMadeFile) {
  const Bytes hello = text("hello, 2007 file");
  std::vector<std::string> warnings;
  {
    const Bytes file = container2007({{"AcDb:Test", hello}, {"AcDb:Other", text("second")}});
    keepAsFuzzSeed("hand_made_2007.dwg", file);
    DwgContainer2007 c(file.data(), file.size(), warnings);
    EXPECT_TRUE(warnings.empty());
    ASSERT_TRUE(c.section("AcDb:Test"));
    EXPECT_EQ(*c.section("AcDb:Test"), hello);
    ASSERT_TRUE(c.section("AcDb:Other"));
    EXPECT_EQ(*c.section("AcDb:Other"), text("second"));
  }
  {
    // A page the page map does not list: reported.
    HandSection s{"AcDb:Test", hello};
    s.pageId = 99;
    const Bytes file = container2007({s});
    warnings.clear();
    DwgContainer2007 c(file.data(), file.size(), warnings);
    EXPECT_FALSE(warnings.empty());
  }
  {
    // A size no page backs allocates nothing.
    HandSection s{"AcDb:Test", {}};
    s.declared = uint64_t(256) << 20;
    s.pageCount = 0;
    const Bytes file = container2007({s});
    DwgContainer2007 c(file.data(), file.size(), warnings);
    ASSERT_TRUE(c.section("AcDb:Test"));
    EXPECT_TRUE(c.section("AcDb:Test")->empty());
  }
}

TEST(DwgContainer2007, ProtectedOrBrokenFilesRaiseKitErrors) {
  HandSection locked{"AcDb:AcDbObjects", text("secret")};
  locked.encrypted = 1;
  HandSection tooMany{"AcDb:Test", text("x")};
  tooMany.pageCount = 1000;
  const Bytes good = container2007({{"AcDb:Test", text("x")}});
  struct Case {
    const char* what;
    Bytes file;
    int code;
  };
  const Case cases[] = {
      {"encrypted section", container2007({locked}), ePasswordNeeded},
      {"more pages than the map holds", container2007({tooMany}), eFilerError},
      {"cut before the pages", Bytes(good.begin(), good.begin() + 0x400), eUnexpectedEndOfFile},
      {"cut inside the page map", Bytes(good.begin(), good.begin() + 0x500), eUnexpectedEndOfFile},
  };
  for (const Case& c : cases) {
    std::vector<std::string> warnings;
    EXPECT_EQ(odErrorOf([&] { DwgContainer2007(c.file.data(), c.file.size(), warnings); }), c.code)
        << c.what;
  }
}

// Section maps that would make the reader hold or expand far more than the file: each is
// read within the budget (what the file's bytes can expand to) or refused.
TEST(DwgContainer2007, HostileSectionMapsStayWithinTheBudget) {
  const Bytes hello = text("hello, 2007 file");
  std::vector<std::string> warnings;
  const auto warned = [&](const std::string& part) {
    return std::any_of(warnings.begin(), warnings.end(),
                       [&](const std::string& w) { return w.find(part) != std::string::npos; });
  };
  {
    // Six sections of 512 MB over 64 pages of 1 MB that do not exist: nothing to hold.
    std::vector<HandSection> junk;
    for (int n = 0; n < 6; ++n) {
      HandSection s{"AcDb:Junk" + std::to_string(n), text("x")};
      s.declared = uint64_t(512) << 20;
      s.listings = 0;
      s.missing = 64;
      junk.push_back(s);
    }
    const Bytes file = container2007(junk);
    keepAsFuzzSeed("section_map_junk_2007.dwg", file);
    DwgContainer2007 c(file.data(), file.size(), warnings);
    EXPECT_EQ(c.heldBytes(), 0u);
    EXPECT_TRUE(warned("64 pages missing"));
  }
  {
    // One page listed a thousand times is copied once.
    HandSection s{"AcDb:Test", hello};
    s.listings = 1000;
    const Bytes file = container2007({s});
    keepAsFuzzSeed("page_repeat_2007.dwg", file);
    warnings.clear();
    DwgContainer2007 c(file.data(), file.size(), warnings);
    ASSERT_TRUE(c.section("AcDb:Test"));
    EXPECT_EQ(*c.section("AcDb:Test"), hello);
    EXPECT_EQ(c.heldBytes(), hello.size());
    EXPECT_TRUE(warned("999 pages listed twice or overlapping"));
  }
  {
    // A page placed 256 MB into its section: more than the file can expand to.
    HandSection s{"AcDb:Test", hello};
    s.declared = uint64_t(512) << 20;
    s.start = uint64_t(256) << 20;
    const Bytes file = container2007({s});
    EXPECT_EQ(odErrorOf([&] { DwgContainer2007(file.data(), file.size(), warnings); }),
              eFilerError);
  }
}
