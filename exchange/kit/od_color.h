#pragma once

// Entity and layer colours: by layer, by block, a colour index (ACI) or a true colour, and the
// standard colour-index palette.

#include <array>
#include <cstdint>

class OdCmEntityColor {
 public:
  enum ColorMethod : uint8_t {
    kByLayer = 0xC0,
    kByBlock = 0xC1,
    kByColor = 0xC2,
    kByACI = 0xC3,
    kForeground = 0xC5,
    kNone = 0xC8,
  };
  // Index values with a meaning of their own.
  static constexpr int16_t kACIbyBlock = 0;
  static constexpr int16_t kACIbyLayer = 256;
  static constexpr int16_t kACIforeground = 7;
};

class OdCmColor {
 public:
  OdCmColor() = default;  // by layer
  explicit OdCmColor(OdCmEntityColor::ColorMethod m);

  OdCmEntityColor::ColorMethod colorMethod() const { return method_; }
  void setColorMethod(OdCmEntityColor::ColorMethod m);
  bool isByLayer() const { return method_ == OdCmEntityColor::kByLayer; }
  bool isByBlock() const { return method_ == OdCmEntityColor::kByBlock; }
  bool isByACI() const { return method_ == OdCmEntityColor::kByACI; }
  bool isByColor() const { return method_ == OdCmEntityColor::kByColor; }

  // 0 by block, 1..255 an index, 256 by layer. Index values outside 0..256 raise
  // eInvalidInput.
  void setColorIndex(int index);
  // The index for ACI, by block and by layer; for a true colour the nearest palette index.
  int16_t colorIndex() const;
  void setRGB(uint8_t r, uint8_t g, uint8_t b);
  // For ACI the palette colour; for by layer/by block 0.
  uint8_t red() const;
  uint8_t green() const;
  uint8_t blue() const;

  bool operator==(const OdCmColor&) const = default;

 private:
  OdCmEntityColor::ColorMethod method_ = OdCmEntityColor::kByLayer;
  int16_t index_ = OdCmEntityColor::kACIbyLayer;
  uint8_t r_ = 0, g_ = 0, b_ = 0;
};

// The standard 256-entry colour-index palette as 0xRRGGBB. Index 0 (by block) is black,
// 7 white, 8/9 greys, 10..249 24 hues x 5 values x 2 saturations, 250..255 greys.
const std::array<uint32_t, 256>& odcmAcadPalette();
// The first palette index 1..255 whose colour is nearest to r, g, b.
int odcmNearestIndex(uint8_t r, uint8_t g, uint8_t b);
