// The 2004 container: its decompressor on hand-made streams (every opcode form, and streams
// that lie), and the paged sections of a sample.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "exchange/kit/dwg/dwg_r2004.h"
#include "exchange/kit/dwg/dwg_r2007.h"
#include "exchange/kit/dwg/dwg_sentinels.h"
#include "exchange/kit/od_error.h"
#include "tests/kit-dwg/dwg_pages.h"
#include "tests/kit-dwg/dwg_test_util.h"
#include "tests/kit/od_error_of.h"

namespace {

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
  for (const char* name :
       {"AcDb:Header", "AcDb:Classes", "AcDb:Handles", "AcDb:AcDbObjects", "AcDb:Preview"}) {
    const Bytes* s = c.section(name);
    ASSERT_TRUE(s) << name;
    EXPECT_FALSE(s->empty()) << name;
  }
  EXPECT_EQ(std::memcmp(c.section("AcDb:Header")->data(), kDwgVarsStart, sizeof kDwgVarsStart), 0);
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

namespace {

TEST(DwgContainer2004, EncryptedSectionsAskForAPassword) {
  const Bytes good = dwgFixtureBytes("Line_2004.dwg");
  // The rebuilt maps alone change nothing: the drawing still reads.
  const Bytes rebuilt = withNewMaps(good, [](Bytes&) {});
  OdDbDatabasePtr db = readDwgFixture("Line_2004.dwg");
  OdDbDatabasePtr again;
  ASSERT_NO_THROW(again = odDwgReadBuffer(nullptr, rebuilt.data(), rebuilt.size()));
  EXPECT_EQ(entityCounts(again->getModelSpaceId()), entityCounts(db->getModelSpaceId()));
  const Bytes encrypted = withNewMaps(good, [](Bytes& sm) {
    wr32(sm, sectionEntry(sm, "AcDb:AcDbObjects") + 28, 1);
  });
  EXPECT_EQ(odErrorOf([&] { odDwgReadBuffer(nullptr, encrypted.data(), encrypted.size()); }),
            ePasswordNeeded);
}

TEST(DwgContainer2004, SectionsOfAHandMadeFile) {
  const Bytes hello = text("hello, 2004 file");
  for (const char* tag : {"AC1018", "AC1024", "AC1027", "AC1032"}) {
    const Bytes file = container2004(tag, {{"AcDb:Test", hello}, {"AcDb:Other", text("second")}});
    keepAsFuzzSeed(std::string("hand_made_") + tag + ".dwg", file);
    std::vector<std::string> warnings;
    DwgContainer2004 c(file.data(), file.size(), warnings);
    EXPECT_TRUE(warnings.empty()) << tag;
    ASSERT_TRUE(c.section("AcDb:Test"));
    EXPECT_EQ(*c.section("AcDb:Test"), hello);
    ASSERT_TRUE(c.section("AcDb:Other"));
    EXPECT_EQ(*c.section("AcDb:Other"), text("second"));
    EXPECT_EQ(c.heldBytes(), hello.size() + 6);
  }
}

// A section over several pages is one stretch: the object map of a large drawing, which fills
// several pages, is read whole and with no note, as in one page.
TEST(DwgContainer2004, AMapOverSeveralPagesIsReadWhole) {
  for (const char* name : {"Line_2004.dwg", "Leader_2018.dwg"}) {
    SCOPED_TRACE(name);
    const Bytes sample = dwgFixtureBytes(name);
    const Bytes paged = sectionInPages(sample, "AcDb:Handles", 0x100);
    std::vector<std::string> warnings;
    {
      DwgContainer2004 c(paged.data(), paged.size(), warnings);
      ASSERT_TRUE(c.filled("AcDb:Handles"));
      const DwgContainer2004::Stretches one = {{0, c.section("AcDb:Handles")->size()}};
      EXPECT_EQ(*c.filled("AcDb:Handles"), one);
      EXPECT_GT(one[0].second, 0x100u);  // two pages at least
    }
    DwgFile whole(sample.data(), sample.size()), split(paged.data(), paged.size());
    EXPECT_EQ(split.objectMap().size(), whole.objectMap().size());
    EXPECT_EQ(split.warnings(), std::vector<std::string>());
  }
}

// A page larger than a megabyte (a big preview picture) is read; a section whose pages the
// reader will not take is skipped with a warning, and the rest of the file is still read.
TEST(DwgContainer2004, LargePagesAreReadAndOversizedSectionsSkipped) {
  Bytes preview(1270000);
  for (size_t i = 0; i < preview.size(); ++i) preview[i] = uint8_t(i * 7);
  const Bytes hello = text("hello");
  Bytes file = container2004("AC1018", {{"AcDb:Preview", preview}, {"AcDb:Test", hello}});
  std::vector<std::string> warnings;
  {
    DwgContainer2004 c(file.data(), file.size(), warnings);
    ASSERT_TRUE(c.section("AcDb:Preview"));
    EXPECT_EQ(*c.section("AcDb:Preview"), preview);
    EXPECT_TRUE(warnings.empty());
  }
  // The same preview declared with pages of 32 MB: skipped, named, the other section read.
  file = withNewMaps(file, [](Bytes& sm) {
    wr32(sm, sectionEntry(sm, "AcDb:Preview") + 12, 32u << 20);
  });
  warnings.clear();
  DwgContainer2004 c(file.data(), file.size(), warnings);
  EXPECT_FALSE(c.section("AcDb:Preview"));
  ASSERT_TRUE(c.section("AcDb:Test"));
  EXPECT_EQ(*c.section("AcDb:Test"), hello);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("AcDb:Preview skipped"), std::string::npos);
}

// Section maps that would make the reader hold or expand far more than the file: each is
// read within the budget (what the file's bytes can expand to) or refused.
TEST(DwgContainer2004, HostileSectionMapsStayWithinTheBudget) {
  const Bytes good = dwgFixtureBytes("Line_2004.dwg");
  std::vector<std::string> warnings;
  const Bytes rebuilt = withNewMaps(good, [](Bytes&) {});
  const uint64_t honest = DwgContainer2004(rebuilt.data(), rebuilt.size(), warnings).heldBytes();
  ASSERT_GT(honest, 0u);
  const auto hasWarning = [&](const std::string& part) {
    return std::any_of(warnings.begin(), warnings.end(),
                       [&](const std::string& w) { return w.find(part) != std::string::npos; });
  };
  {
    // Six sections of 512 MB, each over 512 pages of 1 MB that do not exist: nothing to hold.
    const Bytes b = withNewMaps(good, [](Bytes& sm) {
      sm.resize(20);
      wr32(sm, 0, 6);
      for (int n = 0; n < 6; ++n) {
        Bytes d(96, 0);
        wr32(d, 0, 512u << 20);
        wr32(d, 8, 512);
        wr32(d, 12, uint32_t(DwgReadLimits::kMaxPageSize));
        wr32(d, 20, 2);
        const std::string name = "AcDb:Junk" + std::to_string(n);
        std::memcpy(&d[32], name.data(), name.size());
        for (uint32_t p = 0; p < 512; ++p) {
          Bytes e(16, 0);
          wr32(e, 0, 0x60000000 + p);
          wr32(e, 4, 0x100);
          wr32(e, 8, p << 20);
          d.insert(d.end(), e.begin(), e.end());
        }
        sm.insert(sm.end(), d.begin(), d.end());
      }
    });
    keepAsFuzzSeed("section_map_junk_2004.dwg", b);
    warnings.clear();
    DwgContainer2004 c(b.data(), b.size(), warnings);
    EXPECT_EQ(c.heldBytes(), 0u);
    EXPECT_TRUE(hasWarning("512 pages missing"));
  }
  {
    // One page listed two thousand times is expanded once.
    const Bytes b = withNewMaps(good, [](Bytes& sm) {
      const size_t at = sectionEntry(sm, "AcDb:AcDbObjects");
      const Bytes first(sm.begin() + long(at) + 96, sm.begin() + long(at) + 112);
      for (int i = 0; i < 2000; ++i) sm.insert(sm.begin() + long(at) + 96, first.begin(), first.end());
      wr32(sm, at + 8, rd32(sm, at + 8) + 2000);
    });
    keepAsFuzzSeed("page_repeat_2004.dwg", b);
    warnings.clear();
    DwgContainer2004 c(b.data(), b.size(), warnings);
    EXPECT_EQ(c.heldBytes(), honest);
    EXPECT_TRUE(hasWarning("2000 pages listed twice or overlapping"));
  }
  {
    // A page placed near the end of a 512 MB section: more than the file can expand to. The
    // map is refused and the pages are found by their own headers, within the same budget.
    const Bytes b = withNewMaps(good, [](Bytes& sm) {
      const size_t at = sectionEntry(sm, "AcDb:AcDbObjects");
      wr32(sm, at, (512u << 20) - 1);
      wr32(sm, at + 96 + 8, 500u << 20);
    });
    warnings.clear();
    DwgContainer2004 c(b.data(), b.size(), warnings);
    EXPECT_LE(c.heldBytes(), uint64_t(b.size()) * DwgReadLimits::kRatio2004);
    EXPECT_TRUE(hasWarning("found by their own headers"));
    ASSERT_TRUE(c.section("AcDb:AcDbObjects"));
    EXPECT_LT(c.section("AcDb:AcDbObjects")->size(), size_t(1) << 20);
  }
}

// The budget rests on the compressions' ratios: the densest streams of each stay within them.
TEST(DwgSectionBudget, NoStreamExpandsPastItsRatio) {
  // 2004: the long copy, 255 bytes for each extension byte.
  Bytes dense = cat({{0x01}, text("abcd")});
  for (int i = 0; i < 50; ++i) {
    dense.push_back(0x20);
    dense.insert(dense.end(), 200, 0x00);
    dense.insert(dense.end(), {0xFF, 0x00, 0x00});
  }
  dense.push_back(0x11);
  Bytes out(dense.size() * DwgReadLimits::kRatio2004);
  const long n = odDwgDecompress2004(dense.data(), dense.size(), out.data(), out.size());
  ASSERT_GT(n, 0);
  EXPECT_GT(uint64_t(n), dense.size() * 250);
  // 2007: the two-byte offset form with the longest length, five bytes each.
  Bytes dense7 = cat({{0x00}, text("abcdefgh")});
  for (int i = 0; i < 20; ++i) dense7.insert(dense7.end(), {0x2F, 0x01, 0x00, 0xFF, 0xF8});
  Bytes out7(dense7.size() * DwgReadLimits::kRatio2007);
  const long n7 = odDwgDecompress2007(dense7.data(), dense7.size(), out7.data(), out7.size());
  ASSERT_GT(n7, 0);
  EXPECT_GT(uint64_t(n7), dense7.size() * 12000);
  // The budget itself: the file's bytes times the ratio, refused past it with the section's name.
  DwgSectionBudget budget(1000, DwgReadLimits::kRatio2004);
  budget.take(200000, "AcDb:A");
  EXPECT_EQ(budget.used(), 200000u);
  try {
    budget.take(56001, "AcDb:B");
    ADD_FAILURE();
  } catch (const OdError& e) {
    EXPECT_NE(e.fileName().find("AcDb:B"), std::string::npos);
  }
  // Pages that repeat or overlap are dropped; the rest come in order.
  std::vector<DwgListedPage> pages = {{200, 100, 0}, {0, 100, 1}, {100, 100, 2}, {100, 100, 3},
                                      {150, 10, 4}};
  EXPECT_EQ(odDwgOrderPages(pages), 2u);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].entry, 1u);
  EXPECT_EQ(pages[2].entry, 0u);
}

}  // namespace
