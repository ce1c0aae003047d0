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

}  // namespace
