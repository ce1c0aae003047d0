/*
 * Turns kit colours, texts, angles and plane normals into values the kernel works with, through
 * functions that keep no state between calls. Both colour routines send indexes through
 * aci_colour, whose range check guards the palette. ocs_to_world takes its x and y axes from
 * ocs_axes and adds the unit normal as z.
 */
#include "exchange/convert/convert_common.h"

#include <cmath>

#include "exchange/services/text_encoders.h"

namespace zydwg {

namespace {
constexpr double kTwoPi = 6.283185307179586476925;
}

COLORREF aci_colour(int index, COLORREF fallback) {
  if (index < 0 || index > 255) return fallback;
  return dwg_palette()[size_t(index)];
}

Kernel_Colour kernel_colour(const OdCmColor& c, COLORREF layer_rgb) {
  Kernel_Colour k;
  // The index is tested as well as the method: an index 256 left to the last branch would get
  // layer_rgb but lose the by_layer mark.
  if (c.isByLayer() || (c.isByACI() && c.colorIndex() == OdCmEntityColor::kACIbyLayer)) {
    k.by_layer = true;
    k.rgb = layer_rgb;
  } else if (c.isByBlock() || (c.isByACI() && c.colorIndex() == OdCmEntityColor::kACIbyBlock)) {
    k.by_block = true;
    k.rgb = 0;
  } else if (c.isByColor()) {
    k.rgb = COLORREF(c.red()) | (COLORREF(c.green()) << 8) | (COLORREF(c.blue()) << 16);
  } else {
    k.rgb = aci_colour(c.colorIndex(), layer_rgb);
  }
  return k;
}

COLORREF layer_colour(const OdCmColor& c) {
  if (c.isByColor())
    return COLORREF(c.red()) | (COLORREF(c.green()) << 8) | (COLORREF(c.blue()) << 16);
  int index = c.colorIndex();
  if (index < 0) index = -index;
  return aci_colour(index, aci_colour(7));
}

std::string kit_text(const OdString& s) { return wide_to_ansi_escaped(s); }

OdString kernel_text(std::string_view s) { return ansi_to_wide(s); }

std::string lower_mbcs(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    // A lead byte at the very end has no partner and stays as it is. Bytes 81 41 42 become 81 41
    // 62.
    if (b >= 0x81 && b <= 0xFE && i + 1 < out.size()) {
      ++i;  // the trail byte of a double-byte character may look like a letter
    } else if (b >= 'A' && b <= 'Z') {
      out[i] = char(b - 'A' + 'a');
    }
  }
  return out;
}

double norm_angle(double a) {
  if (!finite(a)) return 0.0;
  double r = std::fmod(a, kTwoPi);
  if (r < 0) r += kTwoPi;
  // A remainder of -1e-20 plus 2 pi rounds to 2 pi itself, which is outside the range, so it
  // becomes 0.
  return r >= kTwoPi ? 0.0 : r;
}

double direction_angle(double x, double y) {
  const double len = std::hypot(x, y);
  if (!(len > 0) || !finite(len)) return 0.0;
  // Rounding may put x / len just past 1, where acos would give NaN.
  double a = std::acos(std::fmax(-1.0, std::fmin(1.0, x / len)));
  if (y < 0) a = kTwoPi - a;
  return a;
}

void ocs_axes(const OdGeVector3d& n, OdGeVector3d& ax, OdGeVector3d& ay) {
  auto cross = [](const OdGeVector3d& a, const OdGeVector3d& b) {
    return OdGeVector3d{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  };
  auto unit = [](OdGeVector3d v) {
    const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (l > 0) v = {v.x / l, v.y / l, v.z / l};
    return v;
  };
  const OdGeVector3d nz = unit(n);
  if (!(nz.x == nz.x) || (nz.x == 0 && nz.y == 0 && nz.z == 0)) {
    ax = {1, 0, 0};
    ay = {0, 1, 0};
    return;
  }
  constexpr double kLimit = 1.0 / 64;
  // Close to the Z axis a cross product with Z is almost zero in length and its direction
  // unreliable, so Y is used. The normal (0, 0, -1) gives the x axis (-1, 0, 0) and the y axis (0,
  // 1, 0).
  if (std::fabs(nz.x) < kLimit && std::fabs(nz.y) < kLimit) ax = unit(cross({0, 1, 0}, nz));
  else ax = unit(cross({0, 0, 1}, nz));
  ay = unit(cross(nz, ax));
}

OdGePoint3d ocs_to_world(const OdGeVector3d& n, const OdGePoint3d& p) {
  if (n.x == 0 && n.y == 0 && n.z > 0) return p;
  OdGeVector3d ax, ay;
  ocs_axes(n, ax, ay);
  const double l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  const OdGeVector3d az = l > 0 ? OdGeVector3d{n.x / l, n.y / l, n.z / l} : OdGeVector3d{0, 0, 1};
  return {p.x * ax.x + p.y * ay.x + p.z * az.x, p.x * ax.y + p.y * ay.y + p.z * az.y,
          p.x * ax.z + p.y * ay.z + p.z * az.z};
}

}  // namespace zydwg
