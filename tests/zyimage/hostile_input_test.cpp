// Pictures from outside declare what they like: values at the ends of their fields must give
// a sound picture or a clean failure.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "zyimage/cx_image.h"

namespace {

// A 1 x 1 24-bit BMP file with the given resolution fields.
std::vector<BYTE> bmp_with_resolution(int32_t xppm, int32_t yppm) {
  std::vector<BYTE> f(58, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, 58);
  put32(10, 54);
  put32(14, 40);
  put32(18, 1);   // width
  put32(22, 1);   // height
  f[26] = 1;      // planes
  f[28] = 24;     // bits per pixel
  put32(34, 4);   // image bytes
  put32(38, uint32_t(xppm));
  put32(42, uint32_t(yppm));
  f[54] = 0x10;  // blue
  f[55] = 0x20;
  f[56] = 0x30;
  return f;
}

// Resolutions are converted from pixels per metre in floating point: huge values stay
// positive and in proportion, none overflows.
TEST(CxImageHostile, ResolutionFieldsOfAnySizeConvert) {
  struct Case {
    int32_t ppm;
    LONG dpi;
  };
  const Case cases[] = {{3780, 96}, {572662306, 14545623}, {INT32_MAX, 54546085}};
  for (const Case& c : cases) {
    const std::vector<BYTE> file = bmp_with_resolution(c.ppm, c.ppm);
    CxImage img;
    ASSERT_TRUE(img.Decode(file.data(), DWORD(file.size()), CXIMAGE_FORMAT_UNKNOWN))
        << img.GetLastError();
    EXPECT_EQ(img.GetXDPI(), c.dpi) << c.ppm;
    EXPECT_EQ(img.GetYDPI(), c.dpi) << c.ppm;
  }
}

// A BMP file: 40-byte header, `colours` grey palette entries, then `pixels` as given.
std::vector<BYTE> bmp_file(int32_t w, int32_t h, uint16_t bpp, uint32_t compression,
                           uint32_t colours, const std::vector<BYTE>& pixels) {
  const uint32_t offset = 54 + 4 * colours;
  std::vector<BYTE> f(offset, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, uint32_t(offset + pixels.size()));
  put32(10, offset);
  put32(14, 40);
  put32(18, uint32_t(w));
  put32(22, uint32_t(h));
  f[26] = 1;
  f[28] = BYTE(bpp);
  put32(30, compression);
  put32(46, colours);
  for (uint32_t i = 0; i < colours; ++i)
    f[54 + 4 * i] = f[55 + 4 * i] = f[56 + 4 * i] = BYTE(i * 255 / (colours > 1 ? colours - 1 : 1));
  f.insert(f.end(), pixels.begin(), pixels.end());
  return f;
}

// The 43-byte form: a 12-byte core header and a few bytes where the rows should be.
std::vector<BYTE> core_bmp(uint16_t w, uint16_t h, uint16_t bpp) {
  std::vector<BYTE> f(43, 0x7F);
  const BYTE head[26] = {'B',       'M',
                         43,        0,
                         0,         0,
                         0,         0,
                         0,         0,
                         26,        0,
                         0,         0,
                         12,        0,
                         0,         0,
                         BYTE(w),   BYTE(w >> 8),
                         BYTE(h),   BYTE(h >> 8),
                         1,         0,
                         BYTE(bpp), 0};
  std::memcpy(f.data(), head, sizeof(head));
  return f;
}

}  // namespace

// Headers that declare the largest picture the caps allow over a few bytes of rows are
// refused before the reader takes any pixel memory (the error says which check refused:
// the reader's own limits would say otherwise).
TEST(CxImageHostile, BmpHeadersPromisingMoreThanTheirBytesAreRefused) {
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"core, 24 bits", core_bmp(8192, 8192, 24)},
      {"core, 1 bit", core_bmp(8192, 8192, 1)},
      {"two rows missing", bmp_file(100, 10, 24, BI_RGB, 0, std::vector<BYTE>(300 * 8, 1))},
      {"run-length, no rows", bmp_file(8192, 8192, 8, BI_RLE8, 256, {0, 1, 0, 1})},
      {"run-length, top-down",
       bmp_file(16, -1000, 4, BI_RLE4, 16, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})},
  };
  for (const Case& c : cases) {
    for (DWORD type : {DWORD(CXIMAGE_FORMAT_UNKNOWN), DWORD(CXIMAGE_FORMAT_BMP)}) {
      CxImage img;
      EXPECT_FALSE(img.Decode(c.bytes.data(), DWORD(c.bytes.size()), type)) << c.what;
      EXPECT_STREQ(img.GetLastError(), "image data cut short") << c.what;
      EXPECT_EQ(img.GetDIB(), nullptr) << c.what;
    }
  }
}

// What the check must let through: rows present in full (the last without its padding), run
// lengths that jump far with few bytes, and 1-bit rows whose width is no multiple of 8.
TEST(CxImageHostile, BmpsWhoseBytesHoldTheirRowsDecode) {
  // 10 x 3 at 1 bit: row y has pixel x set when (x + y) % 3 == 0.
  std::vector<BYTE> mono(3 * 4, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x)
      if ((x + y) % 3 == 0) mono[4 * y + x / 8] |= BYTE(0x80 >> (x % 8));
  mono.resize(mono.size() - 2);  // the top row without its padding
  const std::vector<BYTE> mono_file = bmp_file(10, 3, 1, BI_RGB, 2, mono);
  CxImage one_bit;
  ASSERT_TRUE(one_bit.Decode(mono_file.data(), DWORD(mono_file.size()), CXIMAGE_FORMAT_BMP))
      << one_bit.GetLastError();
  ASSERT_EQ(one_bit.GetWidth(), 10u);
  for (LONG y = 0; y < 3; ++y)
    for (LONG x = 0; x < 10; ++x)
      EXPECT_EQ(one_bit.GetPixelColor(x, y).rgbRed, (x + y) % 3 == 0 ? 255 : 0) << x << "," << y;

  // 4 x 200 at 8 bits: two pixels in the bottom row, a jump 198 rows up, two more.
  const std::vector<BYTE> rle = {2, 5, 0, 2, 0, 198, 2, 7, 0, 1};
  const std::vector<BYTE> rle_file = bmp_file(4, 200, 8, BI_RLE8, 8, rle);
  CxImage runs;
  ASSERT_TRUE(runs.Decode(rle_file.data(), DWORD(rle_file.size()), CXIMAGE_FORMAT_BMP))
      << runs.GetLastError();
  EXPECT_EQ(runs.GetHeight(), 200u);
  EXPECT_EQ(runs.GetPixelIndex(0, 0), 5);
  EXPECT_EQ(runs.GetPixelIndex(3, 198), 7);
}
