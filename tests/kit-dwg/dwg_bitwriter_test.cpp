/*
 * Checks the DWG bit writer in two ways: by reading its output back with DwgBitReader, and by
 * comparing its bytes with bit strings spelled out by hand. The stream carries no type tags, so
 * the reads in the round trip must follow the writes in the same order, with the same flags and
 * defaults; one mismatch shifts what comes after it. The hand-written strings catch what a round
 * trip cannot, such as a value stored in a longer form than needed or an error shared by writer
 * and reader.
 */
#include "exchange/kit/dwg/dwg_bitwriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/kit-dwg/bit_strings.h"

namespace {

// Compares representations because == treats -0.0 and 0.0 as equal, which would hide a lost sign.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, 8) == 0; }

// Every value type written at odd bit offsets (a leading bit) reads back unchanged.
TEST(DwgBitWriter, EveryValueTypeRoundTripsThroughTheReader) {
  const int shorts[] = {0, 1, 255, 256, 257, -1, -32768, 32767};
  const int32_t longs[] = {0, 1, 255, 256, -1, INT32_MIN, INT32_MAX};
  const double doubles[] = {0.0, -0.0,  1.0,       -1.0,
                            0.1, 1e300, -2.5e-300, std::numeric_limits<double>::infinity()};
  const double defaults[] = {0.0, 1.0, 1234.5678, -7.25};
  // 63 and 64 straddle a length boundary: the last byte of a signed modular char has six value
  // bits beside its sign, so 64 needs a second byte. INT64_MIN must stay out, as llabs below
  // cannot represent its magnitude.
  const int64_t modular[] = {0, 1, 63, 64, -64, 4610, -133, INT64_MAX / 3, -(INT64_MAX / 5)};
  // Each 16-bit word carries 15 value bits, so 0x7FFF fills one word, 0x8000 starts a second and
  // 0x3FFFFFFF fills two.
  const uint32_t modShorts[] = {0, 49, 0x7FFF, 0x8000, (2u << 15) | 1, 0x3FFFFFFF};
  const uint64_t handles[] = {0, 1, 0x10A, 0xFFFFFFFFFFull, UINT64_MAX};
  DwgBitWriter w;
  w.bit(true);
  for (int v : shorts) w.bitShort(v);
  for (int32_t v : longs) w.bitLong(v);
  for (int32_t v : longs) w.rawLong(v);
  for (double v : doubles) w.bitDouble(v);
  for (double v : doubles) w.rawDouble(v);
  for (double d : defaults)
    for (double v : doubles) w.defaultDouble(v, d);
  for (int64_t v : modular) w.modularChar(v);
  for (int64_t v : modular) w.modularCharUnsigned(uint64_t(std::llabs(v)));
  for (uint32_t v : modShorts) w.modularShort(v);
  for (uint64_t v : handles) w.handle(5, v);
  w.handle(0xC, 3);
  // The last value is seven bytes long, the most that the three-bit length can announce.
  for (uint64_t v : {uint64_t(0), uint64_t(0x1234), uint64_t(0xFFFFFFFFFFFFFF)}) w.bitLongLong(v);
  w.bits2(2);
  w.rawShort(-2);
  w.rawChar(0xAB);
  w.bits(0x1ABCD, 17);
  w.extrusion({0, 0, 1}, true);
  w.extrusion({0, 1, 0}, true);
  w.extrusion({0, 0, 1}, false);
  w.thickness(0.0, true);
  w.thickness(2.0, true);
  w.thickness(0.0, false);
  w.raw2d({1.5, -2});
  w.raw3d({1, 2, 3});
  w.bit3d({0, 1, 7.5});
  // One coordinate differs from its default and the rest match, so both the stored and the
  // defaulted path run within a single point.
  w.default2d({1, 2.5}, {1, 2});
  w.default3d({4, 5, 6}, {4, 0, 6});
  w.cmColor({7, false, 0}, false);
  w.cmColor({256, false, 0}, true);
  w.cmColor({0, true, 0x123456}, true);
  w.cmColor({3, false, 0}, true);
  w.text8("Layer \xC4");
  w.text8("");
  w.text16(u"\u4E2D\u6587");

  const std::vector<uint8_t>& b = w.bytes();
  DwgBitReader r(b.data(), b.size());
  EXPECT_TRUE(r.bit());
  for (int v : shorts) EXPECT_EQ(r.bitShort(), int16_t(v));
  for (int32_t v : longs) EXPECT_EQ(r.bitLong(), v);
  for (int32_t v : longs) EXPECT_EQ(r.rawLong(), v);
  for (double v : doubles) EXPECT_TRUE(sameBits(r.bitDouble(), v)) << v;
  for (double v : doubles) EXPECT_TRUE(sameBits(r.rawDouble(), v)) << v;
  for (double d : defaults)
    for (double v : doubles) EXPECT_TRUE(sameBits(r.defaultDouble(d), v)) << v << " " << d;
  for (int64_t v : modular) EXPECT_EQ(r.modularChar(), v);
  for (int64_t v : modular) EXPECT_EQ(r.modularCharUnsigned(), uint64_t(std::llabs(v)));
  for (uint32_t v : modShorts) EXPECT_EQ(r.modularShort(), v);
  for (uint64_t v : handles) {
    const DwgHandleRef h = r.handle();
    EXPECT_EQ(h.code, 5);
    EXPECT_EQ(h.value, v);
  }
  // Code 0xC subtracts the stored offset from the referring handle: 10 - 3 = 7.
  EXPECT_EQ(r.handle().absolute(10), 7u);
  for (uint64_t v : {uint64_t(0), uint64_t(0x1234), uint64_t(0xFFFFFFFFFFFFFF)})
    EXPECT_EQ(r.bitLongLong(), v);
  EXPECT_EQ(r.bits2(), 2);
  EXPECT_EQ(r.rawShort(), -2);
  EXPECT_EQ(r.rawChar(), 0xAB);
  EXPECT_EQ(r.bits(17), 0x1ABCDu);
  EXPECT_EQ(r.extrusion(true), (OdGeVector3d{0, 0, 1}));
  EXPECT_EQ(r.extrusion(true), (OdGeVector3d{0, 1, 0}));
  EXPECT_EQ(r.extrusion(false), (OdGeVector3d{0, 0, 1}));
  EXPECT_EQ(r.thickness(true), 0.0);
  EXPECT_EQ(r.thickness(true), 2.0);
  EXPECT_EQ(r.thickness(false), 0.0);
  EXPECT_EQ(r.raw2d(), (OdGePoint2d{1.5, -2}));
  EXPECT_EQ(r.raw3d(), (OdGePoint3d{1, 2, 3}));
  EXPECT_EQ(r.bit3d(), (OdGePoint3d{0, 1, 7.5}));
  EXPECT_EQ(r.default2d({1, 2}), (OdGePoint2d{1, 2.5}));
  EXPECT_EQ(r.default3d({4, 0, 6}), (OdGePoint3d{4, 5, 6}));
  EXPECT_EQ(r.cmColor(false).index, 7);
  EXPECT_EQ(r.cmColor(true).index, 256);
  const DwgColor rgb = r.cmColor(true);
  EXPECT_TRUE(rgb.hasRgb);
  EXPECT_EQ(rgb.rgb, 0x123456u);
  EXPECT_EQ(r.cmColor(true).index, 3);
  EXPECT_EQ(r.text8(), "Layer \xC4");
  EXPECT_EQ(r.text8(), "");
  EXPECT_EQ(r.text16(), u"\u4E2D\u6587");
  EXPECT_FALSE(r.failed());
  // Nothing but the padding of the last byte is left.
  EXPECT_LT(r.bitsLeft(), 8u);
}

// The shortest forms, bit for bit, as the format defines them.
TEST(DwgBitWriter, WritesTheShortestCodes) {
  DwgBitWriter w;
  w.bitShort(0);
  w.bitShort(256);
  w.bitShort(200);
  w.bitLong(0);
  w.bitDouble(1.0);
  w.bitDouble(0.0);
  w.handle(3, 0);
  // The codes take 28 bits, so the last four bits of the fourth byte are padding.
  EXPECT_EQ(w.bytes(), bitsOf("10 11 01" + le(200, 1) + "10 01 10" + "0011 0000"));
}

TEST(DwgBitWriter, PatchAndAppendKeepTheOtherBits) {
  DwgBitWriter a;
  a.bit(true);
  const size_t at = a.bitPos();
  a.rawLong(0);
  a.bits(0b101, 3);
  // Starting at bit 1, the patch crosses a byte boundary. It replaces the low byte of the
  // little-endian long, leaving three zero bytes after it.
  a.patchBits(at, 0xA5, 8);
  DwgBitWriter b;
  b.bits(0b11, 2);
  b.rawChar(0x3C);
  a.append(b);
  // Only the 10 bits written to b are appended, not its padded two bytes, which would give 52
  // instead of 46.
  EXPECT_EQ(a.bitPos(), 1u + 32 + 3 + 10);
  EXPECT_EQ(a.bytes(), bitsOf("1" + le(0xA5, 1) + le(0, 3) + "101" + "11" + le(0x3C, 1)));
  // Rounds 46 up to 48 without adding a byte, since 46 bits already occupy six.
  a.alignByte();
  EXPECT_EQ(a.bitPos(), 48u);
  EXPECT_EQ(a.bytes().size(), 6u);
}

}  // namespace
