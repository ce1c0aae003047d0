/*
 * Holds a colour as a method, an index and RGB components, and converts between index and RGB
 * through a palette computed once. The setters keep method and index in step, and the getters
 * choose their source by the method: a true colour gets its index by a nearest match, an indexed
 * one gets its RGB from the palette.
 */
#include "exchange/kit/od_color.h"

#include "exchange/kit/od_error.h"

OdCmColor::OdCmColor(OdCmEntityColor::ColorMethod m) { setColorMethod(m); }

// Only the three methods with a fixed index change index_; the others leave the index and the RGB
// components as they were.
void OdCmColor::setColorMethod(OdCmEntityColor::ColorMethod m) {
  method_ = m;
  if (m == OdCmEntityColor::kByLayer) index_ = OdCmEntityColor::kACIbyLayer;
  else if (m == OdCmEntityColor::kByBlock) index_ = OdCmEntityColor::kACIbyBlock;
  else if (m == OdCmEntityColor::kForeground) index_ = OdCmEntityColor::kACIforeground;
}

void OdCmColor::setColorIndex(int index) {
  // The range check comes before any member is changed, so a rejected index leaves the colour as
  // it was.
  if (index < 0 || index > 256) odThrow(eInvalidInput);
  index_ = static_cast<int16_t>(index);
  method_ = index == 0     ? OdCmEntityColor::kByBlock
            : index == 256 ? OdCmEntityColor::kByLayer
                           : OdCmEntityColor::kByACI;
}

int16_t OdCmColor::colorIndex() const {
  if (method_ == OdCmEntityColor::kByColor)
    return static_cast<int16_t>(odcmNearestIndex(r_, g_, b_));
  return index_;
}

void OdCmColor::setRGB(uint8_t r, uint8_t g, uint8_t b) {
  method_ = OdCmEntityColor::kByColor;
  r_ = r, g_ = g, b_ = b;
  // A fixed index makes equal true colours compare equal whatever they held before, since
  // operator== compares index_ too.
  index_ = 0;
}

static uint32_t rgbOf(const OdCmColor& c, uint8_t r, uint8_t g, uint8_t b) {
  if (c.isByColor()) return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
  // The mask keeps the lookup inside the 256 entries: index 256 becomes 0.
  if (c.isByACI() || c.colorMethod() == OdCmEntityColor::kForeground)
    return odcmAcadPalette()[static_cast<size_t>(c.colorIndex() & 0xFF)];
  return 0;
}

uint8_t OdCmColor::red() const { return static_cast<uint8_t>(rgbOf(*this, r_, g_, b_) >> 16); }
uint8_t OdCmColor::green() const { return static_cast<uint8_t>(rgbOf(*this, r_, g_, b_) >> 8); }
uint8_t OdCmColor::blue() const { return static_cast<uint8_t>(rgbOf(*this, r_, g_, b_)); }

namespace {

std::array<uint32_t, 256> buildPalette() {
  std::array<uint32_t, 256> p{};
  const uint32_t base[10] = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                             0x0000FF, 0xFF00FF, 0xFFFFFF, 0x808080, 0xC0C0C0};
  for (int i = 0; i < 10; ++i) p[i] = base[i];
  // Hue groups: hue g*15 degrees, values 255/204/153/127/76, each full then half saturated.
  // Components are truncated, as the classic palette has them (index 20 is 0xFF3F00).
  const double values[5] = {255, 204, 153, 127, 76};
  // For index 21, g is 1, v 0 and s 1, so h is 0.25 in sector 0, V 255 and S 0.5. T is 159.375 and
  // P 127.5, truncated to 159 and 127, giving 0xFF9F7F. The last index filled is 10 + 230 + 8 + 1
  // = 249, just below the greys.
  for (int g = 0; g < 24; ++g) {
    double h = g * 15.0 / 60.0;
    int sector = static_cast<int>(h) % 6;
    double f = h - static_cast<int>(h);
    for (int v = 0; v < 5; ++v) {
      for (int s = 0; s < 2; ++s) {
        double V = values[v], S = s ? 0.5 : 1.0;
        double P = V * (1 - S), Q = V * (1 - S * f), T = V * (1 - S * (1 - f));
        double r = 0, gg = 0, b = 0;
        switch (sector) {
          case 0: r = V, gg = T, b = P; break;
          case 1: r = Q, gg = V, b = P; break;
          case 2: r = P, gg = V, b = T; break;
          case 3: r = P, gg = Q, b = V; break;
          case 4: r = T, gg = P, b = V; break;
          default: r = V, gg = P, b = Q; break;
        }
        p[static_cast<size_t>(10 + g * 10 + v * 2 + s)] =
            (uint32_t(r) << 16) | (uint32_t(gg) << 8) | uint32_t(b);
      }
    }
  }
  const uint32_t greys[6] = {0x333333, 0x505050, 0x696969, 0x828282, 0xBEBEBE, 0xFFFFFF};
  for (int i = 0; i < 6; ++i) p[static_cast<size_t>(250 + i)] = greys[i];
  return p;
}

}  // namespace

const std::array<uint32_t, 256>& odcmAcadPalette() {
  static const std::array<uint32_t, 256> p = buildPalette();
  return p;
}

int odcmNearestIndex(uint8_t r, uint8_t g, uint8_t b) {
  const auto& p = odcmAcadPalette();
  int best = 1;
  long bestD = -1;
  // Index 0 is left out because it means by block.
  for (int i = 1; i < 256; ++i) {
    long dr = long((p[i] >> 16) & 0xFF) - r, dg = long((p[i] >> 8) & 0xFF) - g,
         db = long(p[i] & 0xFF) - b;
    long d = dr * dr + dg * dg + db * db;
    // The strict comparison keeps the lowest index on a tie: pure white matches both 7 and 255 and
    // returns 7. A negative bestD means nothing has been compared yet.
    if (bestD < 0 || d < bestD) best = i, bestD = d;
  }
  return best;
}
