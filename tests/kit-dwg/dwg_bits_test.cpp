#include "exchange/kit/dwg/dwg_bits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/kit-dwg/bit_strings.h"

namespace {

TEST(DwgBits, CompressedShortsLongsAndDoubles) {
  // BS: 00 + RS, 01 + RC, 10 = 0, 11 = 256; BL: 00 + RL, 01 + RC, 10 = 0.
  auto bytes =
      bitsOf("00" + le(0xFFFE, 2) + "01" + le(200, 1) + "10" + "11" + "00" + le(0x12345678, 4) +
             "01" + le(7, 1) + "10" + "00" + leDouble(2.5) + "01" + "10");
  DwgBitReader r(bytes.data(), bytes.size());
  EXPECT_EQ(r.bitShort(), -2);
  EXPECT_EQ(r.bitShort(), 200);
  EXPECT_EQ(r.bitShort(), 0);
  EXPECT_EQ(r.bitShort(), 256);
  EXPECT_EQ(r.bitLong(), 0x12345678);
  EXPECT_EQ(r.bitLong(), 7);
  EXPECT_EQ(r.bitLong(), 0);
  EXPECT_EQ(r.bitDouble(), 2.5);
  EXPECT_EQ(r.bitDouble(), 1.0);
  EXPECT_EQ(r.bitDouble(), 0.0);
  EXPECT_FALSE(r.failed());
}

TEST(DwgBits, DefaultDoublesPatchTheDefault) {
  const double def = 1234.5678;
  uint64_t d;
  std::memcpy(&d, &def, 8);
  const uint64_t patched4 = (d & ~0xFFFFFFFFull) | 0xDEADBEEFull;
  const uint64_t patched6 = (d & 0xFFFF000000000000ull) | 0x0000CAFEDEADBEEFull;
  double want4, want6;
  std::memcpy(&want4, &patched4, 8);
  std::memcpy(&want6, &patched6, 8);
  auto bytes = bitsOf("00" + std::string("01") + le(0xDEADBEEF, 4) + "10" + le(0xCAFE, 2) +
                      le(0xDEADBEEF, 4) + "11" + leDouble(-3.0));
  DwgBitReader r(bytes.data(), bytes.size());
  EXPECT_EQ(r.defaultDouble(def), def);
  EXPECT_EQ(r.defaultDouble(def), want4);
  EXPECT_EQ(r.defaultDouble(def), want6);
  EXPECT_EQ(r.defaultDouble(def), -3.0);
  EXPECT_FALSE(r.failed());
}

TEST(DwgBits, ModularValuesAndHandles) {
  // MC: 7 bits a byte, low first; the last byte's 0x40 bit is the sign. MS: 15 bits a
  // little-endian short. H: code and byte count in one byte, then the bytes high first.
  std::vector<uint8_t> bytes = {0x82, 0x24,              // MC 4610
                                0x85, 0x41,              // MC -(1 << 7 | 5) = -133
                                0x31, 0x00,              // MS 0x0031 = 49
                                0x01, 0x80, 0x02, 0x00,  // MS (2 << 15) | 1
                                0x52, 0x01, 0x0A,        // H code 5, two bytes 0x010A
                                0x60};                   // H code 6 (self + 1), no bytes
  DwgBitReader r(bytes.data(), bytes.size());
  EXPECT_EQ(r.modularChar(), 4610);
  EXPECT_EQ(r.modularChar(), -133);
  EXPECT_EQ(r.modularShort(), 49u);
  EXPECT_EQ(r.modularShort(), (2u << 15) | 1u);
  DwgHandleRef h = r.handle();
  EXPECT_EQ(h.code, 5);
  EXPECT_EQ(h.absolute(99), 0x010Au);
  EXPECT_EQ(r.handle().absolute(0x41), 0x42u);
  EXPECT_FALSE(r.failed());
  // Relative forms: 8 is self - 1, 0xA self + offset, 0xC self - offset.
  EXPECT_EQ((DwgHandleRef{8, 0}).absolute(10), 9u);
  EXPECT_EQ((DwgHandleRef{0xA, 3}).absolute(10), 13u);
  EXPECT_EQ((DwgHandleRef{0xC, 3}).absolute(10), 7u);
}

TEST(DwgBits, CompositeValuesFollowTheVersion) {
  // 2000 form: flag bits stand for the usual extrusion and thickness; the R13 form has none.
  auto bytes = bitsOf(
      "1"
      "1"
      "0"
      "10"
      "10"
      "01"
      "0"
      "00" +
      leDouble(0.25) +
      "10"
      "10"
      "01"
      "00" +
      leDouble(4.0) +
      "0"
      "110");  // 3B: 0, then 1,1,0 = 6
  DwgBitReader r(bytes.data(), bytes.size());
  EXPECT_EQ(r.extrusion(true), (OdGeVector3d{0, 0, 1}));
  EXPECT_EQ(r.thickness(true), 0.0);
  EXPECT_EQ(r.extrusion(true), (OdGeVector3d{0, 0, 1}));
  EXPECT_EQ(r.thickness(true), 0.25);
  EXPECT_EQ(r.extrusion(false), (OdGeVector3d{0, 0, 1}));
  EXPECT_EQ(r.thickness(false), 4.0);
  EXPECT_EQ(r.bits3(), 0);
  EXPECT_EQ(r.bits3(), 6);
  EXPECT_FALSE(r.failed());
}

TEST(DwgBits, TextAndColours) {
  auto bytes = bitsOf("01" + le(4, 1) + le('a', 1) + le('b', 1) + le('c', 1) + le(0, 1) + "01" +
                      le(2, 1) + le(0x41, 2) + le(0x4E2D, 2) +
                      // 2004 colour: index 0, true colour 0xC2 112233, no names.
                      "10"
                      "00" +
                      le(0xC2112233u, 4) + le(0, 1));
  DwgBitReader r(bytes.data(), bytes.size());
  EXPECT_EQ(r.text8(), "abc");
  EXPECT_EQ(r.text16(), u"A\u4E2D");
  DwgColor c = r.cmColor(true);
  EXPECT_TRUE(c.hasRgb);
  EXPECT_EQ(c.rgb, 0x112233u);
  EXPECT_FALSE(r.failed());
}

TEST(DwgBits, EntityColours) {
  // Index 3 alone; true colour 0x445566; a colour-book colour, whose reference is in the handle
  // stream and not here; then a BS 5 that must still be in step.
  auto bytes = bitsOf("00" + le(3, 2) + "00" + le(0x8000, 2) + "00" + le(0xC2445566u, 4) + "00" +
                      le(0xC000, 2) + "01" + le(5, 1));
  DwgBitReader r(bytes.data(), bytes.size());
  bool book = true;
  EXPECT_EQ(r.entityColor(&book).index, 3);
  EXPECT_FALSE(book);
  DwgColor rgb = r.entityColor(&book);
  EXPECT_TRUE(rgb.hasRgb);
  EXPECT_EQ(rgb.rgb, 0x445566u);
  EXPECT_EQ(r.entityColor(&book).index, 256);
  EXPECT_TRUE(book);
  EXPECT_EQ(r.bitShort(), 5);
  EXPECT_FALSE(r.failed());
}

TEST(DwgBits, OverrunsFailStickilyWithoutReadingOutside) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    void (*read)(DwgBitReader&);
  };
  const std::vector<Case> cases = {
      {"raw long past the end", {0x01, 0x02}, [](DwgBitReader& r) { r.rawLong(); }},
      {"huge text length", bitsOf("00" + le(0xFFFF, 2)), [](DwgBitReader& r) { r.text8(); }},
      {"huge wide text", bitsOf("00" + le(0x8000, 2)), [](DwgBitReader& r) { r.text16(); }},
      {"unending modular char", std::vector<uint8_t>(12, 0x80),
       [](DwgBitReader& r) { r.modularChar(); }},
      {"handle with too many bytes",
       {0x4F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
       [](DwgBitReader& r) { r.handle(); }},
      {"unused long code", bitsOf("11"), [](DwgBitReader& r) { r.bitLong(); }},
      {"position beyond the end", {0}, [](DwgBitReader& r) { r.setBitPos(9); }},
  };
  for (const Case& c : cases) {
    DwgBitReader r(c.bytes.data(), c.bytes.size());
    c.read(r);
    EXPECT_TRUE(r.failed()) << c.what;
    EXPECT_EQ(r.bitsLeft(), 0u) << c.what;
    EXPECT_EQ(r.bitShort(), 0) << c.what;  // stays failed, reads give zero
    EXPECT_TRUE(r.failed()) << c.what;
  }
  DwgBitReader empty(nullptr, 0);
  EXPECT_EQ(empty.bitDouble(), 0.0);
  EXPECT_TRUE(empty.failed());
}

TEST(DwgBits, ChecksumMatchesTheStandardTable) {
  // The reflected 0xA001 checksum of "123456789" from seed 0 is 0xBB3D.
  const char* s = "123456789";
  EXPECT_EQ(odDwgCrc16(0, reinterpret_cast<const uint8_t*>(s), 9), 0xBB3D);
  // Continuing from a seed equals checksumming the whole at once.
  uint16_t part = odDwgCrc16(0xC0C1, reinterpret_cast<const uint8_t*>(s), 4);
  EXPECT_EQ(odDwgCrc16(part, reinterpret_cast<const uint8_t*>(s) + 4, 5),
            odDwgCrc16(0xC0C1, reinterpret_cast<const uint8_t*>(s), 9));
}

}  // namespace

TEST(DwgBits, StringStreamsAreFoundFromTheEndOfTheData) {
  // Data "1010", then the strings (one TU "Hi": 42 bits), the size, the flag.
  const std::string strings = "01 00000010" + le(u'H', 2) + le(u'i', 2);
  struct Case {
    const char* what;
    std::string bits;
    bool fails;
    std::u16string text;
  };
  const Case cases[] = {
      {"no strings", "1010 0", false, u""},
      {"15-bit size", "1010" + strings + le(42, 2) + "1", false, u"Hi"},
      {"30-bit size", "1010" + strings + le(0, 2) + le(0x8000 | 42, 2) + "1", false, u"Hi"},
      {"size beyond the start", "1010" + strings + le(500, 2) + "1", true, u""},
      {"high part beyond the start", "1010" + le(0x8000 | 2, 2) + "1", true, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = bitsOf(c.bits);
    size_t end = 0;
    for (char ch : c.bits) end += ch == '0' || ch == '1';
    DwgBitReader data(bytes.data(), bytes.size());
    DwgBitReader s = odDwgStringStream(data, end);
    EXPECT_EQ(s.failed(), c.fails);
    if (c.fails) continue;
    EXPECT_EQ(s.text16(), c.text);
    EXPECT_FALSE(s.failed());
  }
  // An end outside the data.
  const std::vector<uint8_t> one = bitsOf("1");
  EXPECT_TRUE(odDwgStringStream(DwgBitReader(one.data(), one.size()), 9).failed());
  EXPECT_TRUE(odDwgStringStream(DwgBitReader(one.data(), one.size()), 0).failed());
}
