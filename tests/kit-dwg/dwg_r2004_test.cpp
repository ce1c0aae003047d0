// The 2004 container: its decompressor on hand-made streams (every opcode form, and streams
// that lie), and the paged sections of a sample.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "exchange/kit/dwg/dwg_r2004.h"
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
std::string expand(const Bytes& in, size_t cap = 1 << 20) {
  std::string out(cap, '\0');
  const long n =
      odDwgDecompress2004(in.data(), in.size(), reinterpret_cast<uint8_t*>(out.data()), out.size());
  return n < 0 ? "<error>" : out.substr(0, size_t(n));
}

// A literal run of `n` bytes (n >= 18) in its long form: zeros add 0xFF each.
Bytes longLiteral(size_t n, uint8_t fill) {
  Bytes b{0x00};
  size_t rest = n - 0x12;
  for (; rest > 0xFF; rest -= 0xFF) b.push_back(0x00);
  b.push_back(uint8_t(rest));
  b.insert(b.end(), n, fill);
  return b;
}

TEST(DwgDecompress2004, EveryOpcodeForm) {
  const std::string far(0x4000, 'q');
  struct Case {
    const char* what;
    Bytes in;
    std::string out;
  };
  const Case cases[] = {
      {"short literal run", cat({{0x01}, text("abcd"), {0x11}}), "abcd"},
      {"long literal run", cat({longLiteral(300, 'z'), {0x11}}), std::string(300, 'z')},
      // 0x40-0xFF: length from the high nibble, a one-byte offset, literals in the low bits.
      {"one-byte offset, overlapping", cat({{0x01}, text("abcd"), {0x50, 0x00, 0x11}}), "abcddddd"},
      {"one-byte offset, two literals after",
       cat({{0x01}, text("abcd"), {0x52, 0x00}, text("xy"), {0x11}}), "abcdddddxy"},
      {"one-byte offset, a literal run after",
       cat({{0x01}, text("abcd"), {0x50, 0x00, 0x02}, text("uvwxy"), {0x11}}), "abcddddduvwxy"},
      // 0x21-0x3F: length from the opcode, a two-byte offset.
      {"two-byte offset", cat({{0x01}, text("abcd"), {0x22, 0x0C, 0x00, 0x11}}), "abcdabcd"},
      {"two-byte offset, one literal after",
       cat({{0x01}, text("abcd"), {0x22, 0x0D, 0x00}, text("e"), {0x11}}), "abcdabcde"},
      // 0x20: a long length.
      {"long length, near", cat({{0x01}, text("abcd"), {0x20, 0x01, 0x0C, 0x00, 0x11}}),
       "abcd" + std::string("abcd").append("abcdabcdabcdabcdabcdabcdabcdab")},
      // 0x12-0x1F and 0x10: offsets from 0x4000 on.
      {"far offset", cat({longLiteral(0x4000, 'q'), {0x12, 0x00, 0x00, 0x11}}), far + "qqqq"},
      {"far offset, long length", cat({longLiteral(0x4000, 'q'), {0x10, 0x01, 0x00, 0x00, 0x11}}),
       far + std::string(10, 'q')},
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.in), c.out) << c.what;
}

TEST(DwgDecompress2004, LyingStreamsFail) {
  struct Case {
    const char* what;
    Bytes in;
    size_t cap;
  };
  const Case cases[] = {
      {"empty", {}, 64},
      {"no end mark", cat({{0x01}, text("abcd")}), 64},
      {"literal run past the input", cat({{0x0F}, text("abc")}), 64},
      {"back-reference before the start", cat({{0x01}, text("abcd"), {0x22, 0x10, 0x00, 0x11}}),
       64},
      {"far back-reference before the start", cat({{0x01}, text("abcd"), {0x12, 0x00, 0x00, 0x11}}),
       64},
      {"output past the declared size", cat({{0x01}, text("abcd"), {0xF0, 0x00, 0x11}}), 8},
      {"literals past the declared size", cat({longLiteral(300, 'z'), {0x11}}), 100},
      {"long length of zeros only", cat({{0x01}, text("abcd"), {0x20, 0x00, 0x00}}), 64},
      {"literal length where a copy must be", cat({{0x01}, text("abcd"), {0x05}}), 64},
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.in, c.cap), "<error>") << c.what;
  // A huge run of lengths stops at the declared size, whatever the stream claims.
  Bytes bomb = cat({{0x01}, text("abcd")});
  for (int i = 0; i < 1000; ++i) bomb.insert(bomb.end(), {0xF0, 0x00});
  bomb.push_back(0x11);
  EXPECT_EQ(expand(bomb, 4096), "<error>");
}

TEST(DwgDecompress2004, PageChecksum) {
  // Two running sums modulo 0xFFF1, from a seed.
  const Bytes b = text("Wikipedia");
  EXPECT_EQ(odDwgPageChecksum(1, b.data(), b.size()), 0x11E60398u);
  Bytes big(100000, 0xFF);
  uint32_t s1 = 0, s2 = 0;
  for (uint8_t v : big) s1 = (s1 + v) % 0xFFF1, s2 = (s2 + s1) % 0xFFF1;
  EXPECT_EQ(odDwgPageChecksum(0, big.data(), big.size()), s2 << 16 | s1);
}

TEST(DwgContainer2004, SectionsOfASample) {
  const Bytes bytes = dwgFixtureBytes("Line_2004.dwg");
  std::vector<std::string> warnings;
  DwgContainer2004 c(bytes.data(), bytes.size(), warnings);
  EXPECT_TRUE(warnings.empty());
  static constexpr uint8_t kVarsStart[4] = {0xCF, 0x7B, 0x1F, 0x23};
  for (const char* name :
       {"AcDb:Header", "AcDb:Classes", "AcDb:Handles", "AcDb:AcDbObjects", "AcDb:Preview"}) {
    const Bytes* s = c.section(name);
    ASSERT_TRUE(s) << name;
    EXPECT_FALSE(s->empty()) << name;
  }
  EXPECT_EQ(std::memcmp(c.section("AcDb:Header")->data(), kVarsStart, 4), 0);
  EXPECT_EQ(c.section("AcDb:NoSuchSection"), nullptr);
  OdDwgPreview preview;
  ASSERT_TRUE(odDwgReadPreview(bytes.data(), bytes.size(), preview));
  ASSERT_FALSE(preview.bitmap.empty());
  EXPECT_EQ(preview.bitmap[0], 0x28);  // a device-independent bitmap header
}

TEST(DwgContainer2004, DamageIsReportedOrRaised) {
  const Bytes good = dwgFixtureBytes("Line_2004.dwg");
  std::vector<std::string> warnings;
  // A byte of a data page changed: its checksum tells.
  {
    Bytes b = good;
    b[0x100 + 40] ^= 0x5A;
    try {
      DwgContainer2004 c(b.data(), b.size(), warnings);
    } catch (const OdError&) {
    }
    EXPECT_FALSE(warnings.empty());
  }
  // The masked header damaged, and a file cut before its maps: kit errors.
  Bytes header = good;
  header[0x80] ^= 0xFF;
  EXPECT_EQ(odErrorOf([&] { DwgContainer2004(header.data(), header.size(), warnings); }),
            eFilerError);
  const Bytes cut(good.begin(), good.begin() + 0x200);
  EXPECT_NE(odErrorOf([&] { DwgContainer2004(cut.data(), cut.size(), warnings); }), 0);
}

}  // namespace
