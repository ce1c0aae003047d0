/*
 * Reads, writes and applies the stream's colour records and colour maps, and defines the shared
 * colour-index tables. Factories registered at static initialisation make an empty record,
 * materialize fills it from the stream, and process hands a colour or flag to the FIFO rendition.
 * A map takes another path: default_process copies it into the stream's current rendition.
 * GX_Color carries two colours that are not kept in step: value_, which is what the record stores,
 * and rgba_, which goes with the index and mode used for map lookups.
 */
#include "kernel/core/krx/gx_color.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/file/gx_rendition.h"
#include "kernel/core/krx/gx_fifo_rendition.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/core/krx/gx_opcode.h"

// Both tables start from the same palette; a macro keeps them constant-initialised, so no
// other file's static initialiser can see them empty.
#define GX_ACI_PALETTE \
    0x000000, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF, 0x000000, \
    0x808080, 0xC0C0C0, 0x0000FF, 0x7F7FFF, 0x0000CC, 0x6666CC, 0x000099, 0x4C4C99, \
    0x00007F, 0x3F3F7F, 0x00004C, 0x26264C, 0x003FFF, 0x7F9FFF, 0x0033CC, 0x667FCC, \
    0x002699, 0x4C5F99, 0x001F7F, 0x3F4F7F, 0x00134C, 0x262F4C, 0x007FFF, 0x7FBFFF, \
    0x0066CC, 0x6699CC, 0x004C99, 0x4C7299, 0x003F7F, 0x3F5F7F, 0x00264C, 0x26394C, \
    0x00BFFF, 0x7FDFFF, 0x0099CC, 0x66B2CC, 0x007299, 0x4C8599, 0x005F7F, 0x3F6F7F, \
    0x00394C, 0x26424C, 0x00FFFF, 0x7FFFFF, 0x00CCCC, 0x66CCCC, 0x009999, 0x4C9999, \
    0x007F7F, 0x3F7F7F, 0x004C4C, 0x264C4C, 0x00FFBF, 0x7FFFDF, 0x00CC99, 0x66CCB2, \
    0x009972, 0x4C9985, 0x007F5F, 0x3F7F6F, 0x004C39, 0x264C42, 0x00FF7F, 0x7FFFBF, \
    0x00CC66, 0x66CC99, 0x00994C, 0x4C9972, 0x007F3F, 0x3F7F5F, 0x004C26, 0x264C39, \
    0x00FF3F, 0x7FFF9F, 0x00CC33, 0x66CC7F, 0x009926, 0x4C995F, 0x007F1F, 0x3F7F4F, \
    0x004C13, 0x264C2F, 0x00FF00, 0x7FFF7F, 0x00CC00, 0x66CC66, 0x009900, 0x4C994C, \
    0x007F00, 0x3F7F3F, 0x004C00, 0x264C26, 0x3FFF00, 0x9FFF7F, 0x33CC00, 0x7FCC66, \
    0x269900, 0x5F994C, 0x1F7F00, 0x4F7F3F, 0x134C00, 0x2F4C26, 0x7FFF00, 0xBFFF7F, \
    0x66CC00, 0x99CC66, 0x4C9900, 0x72994C, 0x3F7F00, 0x5F7F3F, 0x264C00, 0x394C26, \
    0xBFFF00, 0xDFFF7F, 0x99CC00, 0xB2CC66, 0x729900, 0x85994C, 0x5F7F00, 0x6F7F3F, \
    0x394C00, 0x424C26, 0xFFFF00, 0xFFFF7F, 0xCCCC00, 0xCCCC66, 0x999900, 0x99994C, \
    0x7F7F00, 0x7F7F3F, 0x4C4C00, 0x4C4C26, 0xFFBF00, 0xFFDF7F, 0xCC9900, 0xCCB266, \
    0x997200, 0x99854C, 0x7F5F00, 0x7F6F3F, 0x4C3900, 0x4C4226, 0xFF7F00, 0xFFBF7F, \
    0xCC6600, 0xCC9966, 0x994C00, 0x99724C, 0x7F3F00, 0x7F5F3F, 0x4C2600, 0x4C3926, \
    0xFF3F00, 0xFF9F7F, 0xCC3300, 0xCC7F66, 0x992600, 0x995F4C, 0x7F1F00, 0x7F4F3F, \
    0x4C1300, 0x4C2F26, 0xFF0000, 0xFF7F7F, 0xCC0000, 0xCC6666, 0x990000, 0x994C4C, \
    0x7F0000, 0x7F3F3F, 0x4C0000, 0x4C2626, 0xFF003F, 0xFF7F9F, 0xCC0033, 0xCC667F, \
    0x990026, 0x994C5F, 0x7F001F, 0x7F3F4F, 0x4C0013, 0x4C262F, 0xFF007F, 0xFF7FBF, \
    0xCC0066, 0xCC6699, 0x99004C, 0x994C72, 0x7F003F, 0x7F3F5F, 0x4C0026, 0x4C2639, \
    0xFF00BF, 0xFF7FDF, 0xCC0099, 0xCC66B2, 0x990072, 0x994C85, 0x7F005F, 0x7F3F6F, \
    0x4C0039, 0x4C2642, 0xFF00FF, 0xFF7FFF, 0xCC00CC, 0xCC66CC, 0x990099, 0x994C99, \
    0x7F007F, 0x7F3F7F, 0x4C004C, 0x4C264C, 0xBF00FF, 0xDF7FFF, 0x9900CC, 0xB266CC, \
    0x720099, 0x854C99, 0x5F007F, 0x6F3F7F, 0x39004C, 0x42264C, 0x7F00FF, 0xBF7FFF, \
    0x6600CC, 0x9966CC, 0x4C0099, 0x724C99, 0x3F007F, 0x5F3F7F, 0x26004C, 0x39264C, \
    0x3F00FF, 0x9F7FFF, 0x3300CC, 0x7F66CC, 0x260099, 0x5F4C99, 0x1F007F, 0x4F3F7F, \
    0x13004C, 0x2F264C, 0x333333, 0x5B5B5B, 0x848484, 0xADADAD, 0xD6D6D6, 0xFFFFFF

extern "C" {
// Two separate writable arrays, so changing the printing colours leaves the screen palette alone.
// Red sits in the low byte: entry 1, 0x0000FF, is pure red.
uint32_t acad_color[256] = {GX_ACI_PALETTE};
uint32_t print_color[256] = {GX_ACI_PALETTE};
double print_width[256] = {};
bool use_plot_style = false;
}

namespace {

// These objects are never named again; they exist for their constructors, which run at static
// initialisation. Each pairs one notation of a record with the function that makes its object.
GX_Krx_Registration reg_color(0x03, &gx_krx_make<GX_Color>);
GX_Krx_Registration reg_color_name(GX_Krx_Registration::name, "Color", &gx_krx_make<GX_Color>);
std::unique_ptr<GX_Object> make_color_map() {
  std::unique_ptr<GX_Object> m(new (std::nothrow) GX_Color_Map());
  // The default constructor fills in the 256-colour palette. It is emptied here so that a map
  // whose text form is skipped does not pass for one that was read.
  if (m) static_cast<GX_Color_Map*>(m.get())->clear();
  return m;
}
GX_Krx_Registration reg_map_name(GX_Krx_Registration::name, "ColorMap", &make_color_map);
GX_Krx_Registration reg_map_binary(GX_Krx_Registration::binary, 1, &make_color_map);
GX_Krx_Registration reg_by_layer('=', &gx_krx_make<GX_Color_By_Layer>);
GX_Krx_Registration reg_by_block('<', &gx_krx_make<GX_Color_By_Block>);

// A colour as the record value 0x00BBGGRR.
uint32_t value_of(GX_RGBA32 c) {
  return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
}

// Fills all 256 entries: 10 fixed colours, the 216 of a 6x6x6 cube from index 10, 20 greys from
// 226 and 10 more fixed colours from 246. The caller's array must hold 256.
void default_palette(GX_RGBA32* p) {
  static const uint8_t first[10][3] = {{0, 0, 0},     {128, 0, 0},     {0, 128, 0},
                                       {128, 128, 0}, {0, 0, 128},     {128, 0, 128},
                                       {0, 128, 128}, {192, 192, 192}, {192, 220, 192},
                                       {166, 202, 240}};
  for (int i = 0; i < 10; ++i) p[i] = GX_RGBA32(first[i][0], first[i][1], first[i][2], 255);
  // Blue varies fastest and red slowest, in steps of 51. For r = 5, g = 2, b = 0 the index is 10 +
  // 180 + 12 = 202 and the colour (255, 102, 0).
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) p[10 + 36 * r + 6 * g + b] = GX_RGBA32(51 * r, 51 * g, 51 * b, 255);
  for (int i = 0; i < 20; ++i) {
    // Multiplying before dividing makes the ramp end at exactly 255: i = 0 gives 0, i = 10 gives
    // 134, i = 19 gives 255.
    int v = 255 * i / 19;
    p[226 + i] = GX_RGBA32(v, v, v, 255);
  }
  static const uint8_t last[10][3] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128},
                                      {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                      {0, 0, 255},     {255, 0, 255},   {0, 255, 255},
                                      {255, 255, 255}};
  for (int i = 0; i < 10; ++i) p[246 + i] = GX_RGBA32(last[i][0], last[i][1], last[i][2], 255);
}

// The early palette: 24 hue ramps of ten entries (full hue and pastel at five shade levels)
// between fixed first and last rows. Components are kept in eighth units so the rounding
// down is exact.
void early_palette(GX_RGBA32* p) {
  static const uint8_t first[10][3] = {{0, 0, 0},     {255, 0, 0},     {255, 255, 0},
                                       {0, 255, 0},   {0, 255, 255},   {0, 0, 255},
                                       {255, 0, 255}, {0, 0, 0},       {128, 128, 128},
                                       {220, 220, 220}};
  for (int i = 0; i < 10; ++i) p[i] = GX_RGBA32(first[i][0], first[i][1], first[i][2], 255);
  static const int levels[5] = {255, 221, 184, 149, 114};
  for (int i = 10; i < 250; ++i) {
    // k is the hue, 0 to 23, and j the place in its ramp. Index 37 has k = 2 and j = 7: a pastel
    // at level 149, with q = (1020, 510, 0), v8 = (2040, 1530, 1020) and the result (149, 111,
    // 74).
    int k = (i - 10) / 10, j = (i - 10) % 10;
    bool pastel = j % 2 == 1;
    // Hues lie four to a sector, so components are held in quarter units: 1020 is a full 255, and
    // c4 climbs through 0, 255, 510 and 765 within the sector.
    int s = k / 4, c4 = 255 * (k % 4), f4 = 1020;
    int q[3];
    // In each of the six sectors one component is full, one is zero and the third rises or falls.
    // As k is at most 23, the default case is sector 5, magenta back towards red.
    switch (s) {
      case 0: q[0] = f4; q[1] = c4; q[2] = 0; break;
      case 1: q[0] = f4 - c4; q[1] = f4; q[2] = 0; break;
      case 2: q[0] = 0; q[1] = f4; q[2] = c4; break;
      case 3: q[0] = 0; q[1] = f4 - c4; q[2] = f4; break;
      case 4: q[0] = c4; q[1] = 0; q[2] = f4; break;
      default: q[0] = f4; q[1] = 0; q[2] = f4 - c4; break;
    }
    int out[3];
    for (int n = 0; n < 3; ++n) {
      // Both branches yield eighths. A full hue only doubles its quarters; a pastel is the mean of
      // the hue and white, (q / 4 + 255) / 2, which is (q + 1020) / 8.
      int v8 = pastel ? 1020 + q[n] : 2 * q[n];
      // One division removes both the eighths and the level's base of 255, so rounding happens
      // only once.
      out[n] = v8 * levels[j / 2] / (8 * 255);
    }
    p[i] = GX_RGBA32(out[0], out[1], out[2], 255);
  }
  static const int greys[6] = {84, 118, 152, 186, 220, 255};
  for (int i = 0; i < 6; ++i) p[250 + i] = GX_RGBA32(greys[i], greys[i], greys[i], 255);
}

// The result can be null; the process methods below turn that into internal_error.
GX_FIFO_Rendition* rendition_of(GX_File_IO& io) { return io.fifo_rendition(); }

}  // namespace

// ---------------------------------------------------------------- GX_Color

GX_Color::GX_Color() : rgba_(255, 255, 255, 255) {}
GX_Color::GX_Color(GX_RGBA32 c, GX_Color_Map_Mode mode) : rgba_(c), mode_(mode) {}
GX_Color::GX_Color(int r, int g, int b, GX_Color_Map_Mode mode) : rgba_(r, g, b, 255), mode_(mode) {}
GX_Color::GX_Color(int r, int g, int b, int a, GX_Color_Map_Mode mode) : rgba_(r, g, b, a), mode_(mode) {}
GX_Color::GX_Color(int32_t index, const GX_Color_Map& map) : rgba_(255, 255, 255, 255) { set(index, map); }
// Sets only the record's value; rgba() still answers white, whatever the value is.
GX_Color::GX_Color(uint32_t value) : value_(value), rgba_(255, 255, 255, 255) {}
GX_Color::GX_Color(const GX_Color& o)
    : GX_Attribute(o), value_(o.value_), rgba_(o.rgba_), index_(o.index_), mode_(o.mode_) {}
GX_Color& GX_Color::operator=(const GX_Color& o) {
  value_ = o.value_;
  rgba_ = o.rgba_;
  index_ = o.index_;
  mode_ = o.mode_;
  return *this;
}
GX_Color::~GX_Color() = default;

// The index is dropped because the new colour no longer comes from a map. value_ is not touched,
// so serialize still writes the earlier record value.
void GX_Color::set(GX_RGBA32 c, GX_Color_Map_Mode mode) {
  rgba_ = c;
  mode_ = mode;
  index_ = -1;
}
void GX_Color::set(int r, int g, int b, GX_Color_Map_Mode mode) { set(GX_RGBA32(r, g, b, 255), mode); }
void GX_Color::set(int r, int g, int b, int a, GX_Color_Map_Mode mode) { set(GX_RGBA32(r, g, b, a), mode); }
void GX_Color::set(int32_t index, const GX_Color_Map& map) {
  index_ = index;
  // An index outside the map is still stored, but rgba_ then keeps the colour it had. The mode is
  // left alone too.
  if (index >= 0 && index < map.count()) rgba_ = map.map()[index];
}

bool GX_Color::operator==(const GX_Attribute& other) const {
  // The id check comes first because it is what makes the static_cast valid.
  if (other.object_id() != gx_id::id_color) return false;
  const auto& o = static_cast<const GX_Color&>(other);
  return o.rgba_ == rgba_ && o.index_ == index_;
}

GX_Result GX_Color::sync(GX_File_IO& io) {
  io.rendition().set_pending(GX_Rendition::kColorBit);
  return gx_result::ok;
}

GX_Result GX_Color::serialize(GX_File_IO& io) const {
  GX_TRY(io.write(uint8_t(0x03)));
  return io.write(value_);
}

GX_Result GX_Color::materialize(const GX_Opcode& op, GX_File_IO& io) {
  switch (op.kind()) {
    case GX_Opcode::kind_single_byte: {
      if (op.byte() != 0x03) return gx_result::corrupt_data;
      // Read into a local first, so a failed read leaves value_ as it was.
      uint32_t v = 0;
      GX_TRY(io.read(v));
      value_ = v;
      return gx_result::ok;
    }
    case GX_Opcode::kind_extended_ascii:
      // The parenthesised form is not interpreted; the record stands for its white.
      index_ = -1;
      // For a default-made record this gives 0x00FFFFFF; without it value_ would stay 0, which is
      // black.
      value_ = value_of(rgba_);
      return op.skip_past_matching_paren(io);
    case GX_Opcode::kind_extended_binary:
      return gx_result::internal_error;
    default:
      return gx_result::corrupt_data;
  }
}

GX_Result GX_Color::skip_operand(const GX_Opcode& op, GX_File_IO& io) {
  switch (op.kind()) {
    case GX_Opcode::kind_extended_ascii:
      return op.skip_past_matching_paren(io);
    case GX_Opcode::kind_single_byte:
      // The single-byte form has a fixed-size operand, so skipping it means reading it, and value_
      // is overwritten on the way.
      return materialize(op, io);
    default:
      return gx_result::corrupt_data;
  }
}

GX_Result GX_Color::process(GX_File_IO& io) {
  GX_FIFO_Rendition* state = rendition_of(io);
  if (!state) return gx_result::internal_error;
  state->color(value_);
  return gx_result::ok;
}

int GX_Color::map_to_index(GX_RGBA32 c, GX_Color_Map_Mode mode, const GX_Color_Map& map) {
  // Cuts 0 to 255 into six bands numbered 0 to 5: 42 falls in band 0, 43 in band 1 and 255 in band
  // 5. Colour (255, 128, 0) has bands 5, 3 and 0, so q = 180 + 18 = 198.
  auto f = [](int v) { return 6 * v / 256; };
  int q = 36 * f(c.red()) + 6 * f(c.green()) + f(c.blue());
  // q can reach 215 while a map may be shorter or empty, so the count is tested before the array
  // is read.
  bool exact = q < map.count() && map.map()[q] == c;
  switch (mode) {
    case color_map_exact_cube:
      return exact ? q : -1;
    case color_map_cube:
      // No check against the count here: with a short map the index can lie past its end.
      return q;
    case color_map_exact_closest: {
      if (exact) return q;
      // The temporary colour has index -1, so closest_index scans the whole map. It returns -1 for
      // an empty map, hence the test of k before the lookup.
      int k = map.closest_index(GX_Color(c, mode));
      return k >= 0 && map.map()[k] == c ? k : -1;
    }
    case color_map_closest:
      if (exact) return q;
      return map.closest_index(GX_Color(c, mode));
    default:
      return -1;
  }
}

// ---------------------------------------------------------------- GX_Color_Map

GX_Color_Map::GX_Color_Map(int revision) {
  GX_RGBA32 p[256];
  if (revision >= kDefaultRevision)
    default_palette(p);
  else
    early_palette(p);
  assign(256, p);
}

GX_Color_Map::GX_Color_Map(int count, const GX_RGBA32* colors, GX_File_IO& io) { set(count, colors, io); }
GX_Color_Map::GX_Color_Map(int count, const GX_RGB* colors, GX_File_IO& io) { set(count, colors, io); }

GX_Color_Map::GX_Color_Map(const GX_Color_Map& o) : GX_Attribute(o) {
  assign(o.count_, o.colors_.get());
  incarnation_ = o.incarnation_;
}

GX_Color_Map& GX_Color_Map::operator=(const GX_Color_Map& o) {
  if (this == &o) return *this;
  // A failed assign has already emptied this map, so it keeps its own incarnation and does not
  // take that of colours it never received.
  if (!assign(o.count_, o.colors_.get())) return *this;
  incarnation_ = o.incarnation_;
  return *this;
}

GX_Color_Map::~GX_Color_Map() = default;

// Keeps count_ and colors_ in agreement on every path: an empty input clears the map and counts as
// success, a failed allocation clears it and returns false. The copy is complete before the old
// array goes, so colors may point into this map.
bool GX_Color_Map::assign(int count, const GX_RGBA32* colors) {
  if (count <= 0 || !colors) {
    count_ = 0;
    colors_.reset();
    return true;
  }
  std::unique_ptr<GX_RGBA32[]> c(new (std::nothrow) GX_RGBA32[count]);
  if (!c) {
    count_ = 0;
    colors_.reset();
    return false;
  }
  std::copy(colors, colors + count, c.get());
  colors_ = std::move(c);
  count_ = count;
  return true;
}

void GX_Color_Map::set(int count, const GX_RGBA32* colors, GX_File_IO& io) {
  assign(count, colors);
  incarnation_ = io.next_incarnation();
}

void GX_Color_Map::set(int count, const GX_RGB* colors, GX_File_IO& io) {
  // The elements differ in type, so they are converted one by one into a temporary array. With no
  // input or no memory c stays null and the map ends up empty; a new incarnation is taken either
  // way.
  std::unique_ptr<GX_RGBA32[]> c;
  if (count > 0 && colors) {
    c.reset(new (std::nothrow) GX_RGBA32[count]);
    if (c)
      for (int i = 0; i < count; ++i) c[i] = colors[i];
  }
  assign(c ? count : 0, c.get());
  incarnation_ = io.next_incarnation();
}

void GX_Color_Map::clear() {
  count_ = 0;
  colors_.reset();
  // Differs from the -1 of a map built from a palette.
  incarnation_ = -2;
}

GX_RGBA32 GX_Color_Map::map(unsigned char i) const {
  // An empty map has a null array, but its count of 0 sends each i to the fallback.
  if (i < count_) return colors_[i];
  return GX_RGBA32(0, 0, 0, 255);
}

bool GX_Color_Map::operator==(const GX_Attribute& other) const {
  if (other.object_id() != gx_id::id_color_map) return false;
  const auto& o = static_cast<const GX_Color_Map&>(other);
  if (o.count_ != count_) return false;
  // Equal counts with the same incarnation are taken as equal without comparing colours. The count
  // test also keeps null arrays away from std::equal.
  if (o.incarnation_ == incarnation_ || count_ <= 0) return true;
  return std::equal(colors_.get(), colors_.get() + count_, o.colors_.get());
}

int GX_Color_Map::closest_index(const GX_Color& c) const {
  if (count_ <= 0) return -1;
  GX_RGBA32 want = c.rgba();
  // Keeps the caller's own index when the colour occurs more than once. The default palette has
  // black at 0 and 10; a black with index 10 stays 10, where the scan below would answer 0.
  if (c.index() != -1 && c.index() < count_ && map(static_cast<unsigned char>(c.index() % 256)) == want)
    return c.index();
  int best = 0;
  int64_t best_d = INT64_MAX;
  for (int i = 0; i < count_; ++i) {
    uint32_t a = colors_[i].value, b = want.value;
    int64_t d = 0;
    for (int k = 0; k < 4; ++k) {
      // Widened to signed 64 bits before subtracting, since an unsigned difference would wrap.
      // Alpha weighs as much as a colour component: the same colour with alpha 0 against 255 is
      // 65025 apart.
      int64_t x = int64_t((a >> (8 * k)) & 0xFF) - int64_t((b >> (8 * k)) & 0xFF);
      d += x * x;
    }
    // The strict comparison lets the lowest index win a tie.
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

GX_Result GX_Color_Map::sync(GX_File_IO& io) {
  io.rendition().set_pending(GX_Rendition::kColorMapBit);
  return gx_result::ok;
}

GX_Result GX_Color_Map::serialize_just_colors(GX_File_IO& io) const {
  GX_TRY(io.write(uint8_t(count_ == 256 ? 0 : count_)));
  for (int i = 0; i < count_; ++i)
    GX_TRY(io.write(colors_[i]));
  return gx_result::ok;
}

GX_Result GX_Color_Map::serialize(GX_File_IO& io) const {
  // One count byte carries 1..256 colours.
  if (count_ < 1 || count_ > 256) return gx_result::usage_error;
  if (io.heuristics().allow_binary_data()) {
    GX_TRY(io.write(uint8_t('{')));
    // Two bytes of id, one count byte, four per colour and one for the '}': 256 colours give 1028.
    // materialize_just_colors refuses a size that breaks this sum.
    GX_TRY(io.write(int32_t(4 * count_ + 4)));
    GX_TRY(io.write(uint16_t(1)));
    GX_TRY(serialize_just_colors(io));
    return io.write(uint8_t('}'));
  }
  GX_TRY(io.dump_delayed_drawable());
  GX_TRY(io.write_tab_level());
  GX_TRY(io.write("(ColorMap "));
  GX_TRY(io.write_ascii(int32_t(count_)));
  // Four colours go on a line, so nine take three lines. The else-if relies on gx_result::ok
  // converting to false.
  for (int i = 0; i < count_; ++i) {
    if (i % 4 == 0) {
      GX_TRY(io.write_tab_level());
      GX_TRY(io.write(uint8_t('\t')));
    } else if (GX_Result r = io.write(uint8_t(' '))) {
      return r;
    }
    GX_TRY(io.write_ascii(colors_[i]));
  }
  return io.write(uint8_t(')'));
}

GX_Result GX_Color_Map::materialize(const GX_Opcode& op, GX_File_IO& io) {
  if (op.kind() == GX_Opcode::kind_extended_ascii) return op.skip_past_matching_paren(io);
  if (op.kind() != GX_Opcode::kind_extended_binary) return gx_result::internal_error;
  // The framing up to the id has been consumed with the opcode; what is left is the count byte,
  // the colours and the closing brace.
  GX_TRY(materialize_just_colors(op, 1, 0, io));
  uint8_t close = 0;
  GX_TRY(io.read(close));
  return close == '}' ? gx_result::ok : gx_result::corrupt_data;
}

GX_Result GX_Color_Map::materialize_just_colors(const GX_Opcode& op, char binary, char,
                                                GX_File_IO& io) {
  if (!binary) return gx_result::ok;
  uint8_t n = 0;
  GX_TRY(io.read(n));
  int count = n == 0 ? 256 : n;
  // The size field counts the id, the count byte, the colours and the '}'.
  if (op.kind() == GX_Opcode::kind_extended_binary && op.binary_size() != 4 * count + 4)
    return gx_result::corrupt_data;
  GX_TRY(io.check_count(count, 4));
  // Filled aside and moved in only after the last colour is read, so a stream that ends early
  // leaves the old map and its incarnation in place.
  std::unique_ptr<GX_RGBA32[]> c(new (std::nothrow) GX_RGBA32[count]);
  if (!c) return gx_result::out_of_memory;
  for (int i = 0; i < count; ++i)
    GX_TRY(io.read(c[i]));
  colors_ = std::move(c);
  count_ = count;
  incarnation_ = io.next_incarnation();
  return gx_result::ok;
}

GX_Result GX_Color_Map::default_process(GX_Color_Map& map, GX_File_IO& io) {
  GX_Rendition& current = io.rendition();
  // The assignment carries the incarnation along, so comparing the two maps afterwards needs no
  // look at the colours. A map's process does nothing, so applying one takes this call.
  current.color_map() = map;
  current.set_pending(GX_Rendition::kColorMapBit);
  return gx_result::ok;
}

GX_Result GX_Color_Map::skip_operand(const GX_Opcode& op, GX_File_IO& io) {
  if (op.kind() == GX_Opcode::kind_extended_ascii) return gx_result::ok;
  if (op.kind() != GX_Opcode::kind_extended_binary) return gx_result::corrupt_data;
  // The size includes the two id bytes, already read with the opcode. For 256 colours 1028 - 2 =
  // 1026 bytes remain, closing brace included.
  int32_t n = op.binary_size() - 2;
  GX_TRY(io.check_count(n, 1));
  io.skip(n);
  return gx_result::ok;
}

// ---------------------------------------------------------------- by layer / by block

namespace {

GX_Result read_flag(const GX_Opcode&, GX_File_IO& io, bool& value) {
  uint8_t b = 0;
  GX_TRY(io.read(b));
  // Only 1 means true; other non-zero bytes read as false.
  value = b == 1;
  return gx_result::ok;
}

// Shared by both flag records, which differ only in the opcode byte. The output is two bytes, such
// as '=' then 1.
GX_Result write_flag(GX_File_IO& io, uint8_t opcode, bool value) {
  GX_TRY(io.write(opcode));
  return io.write(uint8_t(value ? 1 : 0));
}

}  // namespace

GX_Result GX_Color_By_Layer::serialize(GX_File_IO& io) const { return write_flag(io, '=', value_); }
GX_Result GX_Color_By_Layer::materialize(const GX_Opcode& op, GX_File_IO& io) {
  return read_flag(op, io, value_);
}
GX_Result GX_Color_By_Layer::process(GX_File_IO& io) {
  GX_FIFO_Rendition* state = rendition_of(io);
  if (!state) return gx_result::internal_error;
  // A false flag is passed on too, so a later record can switch the setting off again.
  state->color_by_layer(value_);
  return gx_result::ok;
}

GX_Result GX_Color_By_Block::serialize(GX_File_IO& io) const { return write_flag(io, '<', value_); }
GX_Result GX_Color_By_Block::materialize(const GX_Opcode& op, GX_File_IO& io) {
  return read_flag(op, io, value_);
}
// Works as the by-layer record does but sets its own flag in the rendition; neither method touches
// the other's flag or the colour value directly.
GX_Result GX_Color_By_Block::process(GX_File_IO& io) {
  GX_FIFO_Rendition* state = rendition_of(io);
  if (!state) return gx_result::internal_error;
  state->color_by_block(value_);
  return gx_result::ok;
}
