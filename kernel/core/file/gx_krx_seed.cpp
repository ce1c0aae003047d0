/*
 * Builds the fixed byte block that KRX compression preloads as history: keyword text, two colour
 * map records, a bare palette and a run of digits. The palettes are computed in integers, so their
 * bytes come out the same on every platform. build_seed appends the parts in a fixed order, and
 * gx_krx_history_seed keeps the single result. Any change to a value, a part or the order shifts
 * what match offsets refer to.
 */
#include "kernel/core/file/gx_krx_seed.h"

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

struct Rgb {
  int r, g, b;
};

using Palette = std::array<Rgb, 256>;

// The default colour map (revision 38 and later).
Palette default_palette() {
  Palette p{};
  const Rgb first[10] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                         {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                         {192, 220, 192}, {166, 202, 240}};
  for (int i = 0; i < 10; ++i) p[i] = first[i];
  // A 6 x 6 x 6 colour cube in steps of 51, filling entries 10 to 225. For r = 1, g = 2, b = 3 the
  // index is 10 + 36 + 12 + 3 = 61 and the colour {51, 102, 153}.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) p[10 + 36 * r + 6 * g + b] = {51 * r, 51 * g, 51 * b};
  for (int i = 0; i < 20; ++i) {
    int v = 255 * i / 19;
    p[226 + i] = {v, v, v};
  }
  const Rgb last[10] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                        {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                        {0, 255, 255},   {255, 255, 255}};
  for (int i = 0; i < 10; ++i) p[246 + i] = last[i];
  return p;
}

// Hue ramps of the colour-index palettes, entries 10..249. Components are kept in quarter
// units (c = 63.75 k is 255k/4) and the level factors in hundredths, so rounding down is exact.
void fill_hue_ramps(Palette& p, const int (&factor_percent)[5]) {
  // Each of the 24 hues k has ten entries: five levels, each as a pure and then a pastel colour.
  // Entry 35 gives k = 2, level 2, pastel: q = {1020, 510, 0}, v8 = {2040, 1530, 1020}, and at 60
  // percent {153, 114, 76}.
  for (int i = 10; i < 250; ++i) {
    int k = (i - 10) / 10;
    int j = (i - 10) % 10;
    int level = j / 2;
    bool pastel = (j % 2) == 1;
    int s = k / 4;
    int c4 = 255 * (k % 4);  // c in quarter units
    int full4 = 255 * 4;
    int q[3];  // components in quarter units
    // Six sectors of four hues run from red through yellow, green, cyan, blue and magenta back
    // towards red; one component moves while the others stay at full or zero.
    switch (s) {
      case 0: q[0] = full4; q[1] = c4; q[2] = 0; break;
      case 1: q[0] = full4 - c4; q[1] = full4; q[2] = 0; break;
      case 2: q[0] = 0; q[1] = full4; q[2] = c4; break;
      case 3: q[0] = 0; q[1] = full4 - c4; q[2] = full4; break;
      case 4: q[0] = c4; q[1] = 0; q[2] = full4; break;
      default: q[0] = full4; q[1] = 0; q[2] = full4 - c4; break;
    }
    int out[3];
    for (int n = 0; n < 3; ++n) {
      // Pastel: 127.5 + v / 2, in eighth units.
      int v8 = pastel ? 1020 + q[n] : 2 * q[n];
      out[n] = v8 * factor_percent[level] / 800;
    }
    p[i] = {out[0], out[1], out[2]};
  }
}

Palette index_palette() {  // the colour-index palette
  Palette p{};
  const Rgb first[10] = {{0, 0, 0},       {255, 0, 0},   {255, 255, 0}, {0, 255, 0},
                         {0, 255, 255},   {0, 0, 255},   {255, 0, 255}, {255, 255, 255},
                         {128, 128, 128}, {192, 192, 192}};
  for (int i = 0; i < 10; ++i) p[i] = first[i];
  const int factors[5] = {100, 80, 60, 50, 30};
  fill_hue_ramps(p, factors);
  const int greys[6] = {51, 91, 132, 173, 214, 255};
  for (int i = 0; i < 6; ++i) p[250 + i] = {greys[i], greys[i], greys[i]};
  return p;
}

Palette dark_palette() {  // the index palette's variant for a white background
  Palette p{};
  // Entries 0 and 7 swap black and white compared with index_palette.
  const Rgb first[10] = {{255, 255, 255}, {255, 0, 0},   {255, 255, 0}, {0, 255, 0},
                         {0, 255, 255},   {0, 0, 255},   {255, 0, 255}, {0, 0, 0},
                         {128, 128, 128}, {192, 192, 192}};
  for (int i = 0; i < 10; ++i) p[i] = first[i];
  const int factors[5] = {100, 65, 50, 30, 15};
  fill_hue_ramps(p, factors);
  const int greys[6] = {0, 45, 91, 137, 183, 179};
  for (int i = 0; i < 6; ++i) p[250 + i] = {greys[i], greys[i], greys[i]};
  return p;
}

void append_text(std::vector<uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

// Four bytes per entry in the order blue, green, red, 255, so a palette takes 1024 bytes.
void append_colours(std::vector<uint8_t>& out, const Palette& p) {
  for (const Rgb& c : p) {
    out.push_back(static_cast<uint8_t>(c.b));
    out.push_back(static_cast<uint8_t>(c.g));
    out.push_back(static_cast<uint8_t>(c.r));
    out.push_back(255);
  }
}

void append_colour_map_record(std::vector<uint8_t>& out, const Palette& p) {
  const uint8_t head[8] = {0x7B, 0x04, 0x04, 0x00, 0x00, 0x01, 0x00, 0x00};
  out.insert(out.end(), head, head + 8);
  append_colours(out, p);
}

// Lexicographically least de Bruijn sequence of order 4 over '0'..'9' (concatenated Lyndon
// words whose length divides 4), followed by its first three digits so every 4-digit string
// occurs as a plain substring.
void append_digit_sequence(std::vector<uint8_t>& out) {
  constexpr int k = 10, n = 4;
  std::vector<uint8_t> digits;
  int a[n + 1] = {0};
  // Iterative Lyndon word generation (Duval), emitting words whose length divides n.
  int len = 1;
  a[1] = 0;
  for (;;) {
    // Words of length 3 are generated but not emitted, since 3 does not divide 4. The output
    // starts 0, 0001, 0002; after 0009 comes 001, which is skipped and leads on to 0011.
    if (n % len == 0)
      for (int i = 1; i <= len; ++i) digits.push_back(static_cast<uint8_t>('0' + a[i]));
    for (int i = len + 1; i <= n; ++i) a[i] = a[i - len];
    len = n;
    while (len > 0 && a[len] == k - 1) --len;
    if (len == 0) break;
    ++a[len];
  }
  out.insert(out.end(), digits.begin(), digits.end());
  // The sequence is cyclic: 9990, 9900 and 9000 occur only across its end, so the first three
  // digits are repeated. That makes 10000 + 3 bytes.
  out.insert(out.end(), digits.begin(), digits.begin() + 3);
}

std::vector<uint8_t> build_seed() {
  std::vector<uint8_t> s;
  s.reserve(kKrxHistorySeedSize);
  // This text must stay first and exactly kKrxSeedKeywordBytes long, because the compressor skips
  // that many bytes for old target versions.
  append_text(s, "(DashPattern (LineStyle (Copyright (Keywords (Viewport (CodePage ");
  append_colour_map_record(s, default_palette());
  append_text(s,
              "(NamedView (Author (Background (Bezier (Bounds (Clip (Color (ColorMap (Comment "
              "(Created (Creator (Description (DrawingInfo )");
  append_text(s, "(Embed 'image/vnd.dwg;' 'AutoCAD-r13' 'unknown.dwg' '')");
  append_text(s,
              "(View (Gouraud (Image (Layer (LineCap (LineJoin (LinePattern (LineWeight "
              "(Modified (Projection (Scale (SourceCreated (SourceFilename (SourceModified "
              "(Text ");
  append_text(s, "(URL 'http://www.com')'ftp://ftp.");
  append_digit_sequence(s);
  append_colour_map_record(s, dark_palette());
  // Unlike the other two palettes, this one goes in without a record head. The parts add up to 432
  // text bytes, 2 * 1032, 10003 and 1024, which is kKrxHistorySeedSize.
  append_colours(s, index_palette());
  return s;
}

}  // namespace

const uint8_t* gx_krx_history_seed() {
  // The vector is never changed after it is built, so the returned pointer stays valid until the
  // program's statics are destroyed.
  static const std::vector<uint8_t> seed = build_seed();
  return seed.data();
}
