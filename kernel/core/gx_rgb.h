#pragma once

// Colour value types: GX_RGB (red, green, blue bytes) and GX_RGBA32 (one 32-bit value whose
// bytes from the lowest are alpha, blue, green, red).

#include <cstdint>

// A component in 0..1 scaled to a byte as the stored colours are: times 255.99, truncated;
// values outside 0..1 saturate.
inline uint8_t gx_unit_to_byte(float v) {
  float s = v * 255.99f;
  return s <= 0.0f ? 0 : (s >= 255.0f ? 255 : uint8_t(s));
}

struct GX_RGB {
  uint8_t r, g, b;

  GX_RGB() = default;  // unset
  GX_RGB(int red, int green, int blue) : r(uint8_t(red)), g(uint8_t(green)), b(uint8_t(blue)) {}
  // Each component times 255.99, truncated.
  GX_RGB(const float& red, const float& green, const float& blue)
      : r(gx_unit_to_byte(red)), g(gx_unit_to_byte(green)), b(gx_unit_to_byte(blue)) {}
  bool operator==(const GX_RGB& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const GX_RGB& o) const { return !(*this == o); }
};

struct GX_RGBA32 {
  uint32_t value;

  GX_RGBA32() = default;  // unset
  GX_RGBA32(int r, int g, int b, int a) : value(pack(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a))) {}
  GX_RGBA32(const float& r, const float& g, const float& b, float a)
      : value(pack(gx_unit_to_byte(r), gx_unit_to_byte(g), gx_unit_to_byte(b), gx_unit_to_byte(a))) {}
  // Red, green and blue of c, opaque.
  GX_RGBA32& operator=(const GX_RGB& c) {
    value = pack(c.r, c.g, c.b, 255);
    return *this;
  }
  uint8_t alpha() const { return uint8_t(value); }
  uint8_t blue() const { return uint8_t(value >> 8); }
  uint8_t green() const { return uint8_t(value >> 16); }
  uint8_t red() const { return uint8_t(value >> 24); }
  bool operator==(const GX_RGBA32& o) const { return value == o.value; }
  bool operator!=(const GX_RGBA32& o) const { return value != o.value; }

  static constexpr uint32_t pack(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t(a) | (uint32_t(b) << 8) | (uint32_t(g) << 16) | (uint32_t(r) << 24);
  }
};
