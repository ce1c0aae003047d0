/*
 * Loads compiled shape fonts from a file or from memory, tells their kind by signature, and turns
 * character codes into placed strokes. Shape and Unicode fonts are copied into the glyph list at
 * once; a big font first yields only its sorted codes and its information, and its definitions are
 * copied in when a defined code is first asked for. Drawing looks the code up, lets the glyph lay
 * out strokes in font units, then scales and moves them and advances the pen. The flag for glyphs
 * still to be made links loading and drawing: it is raised last by a load and lowered last by the
 * making, so that threads see complete data on either side. Whatever replaces glyphs must also
 * clear the cached strokes.
 */
#include "kernel/text/gx_shx_library.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "kernel/core/file/gx_file_io.h"
#include "kernel/text/gx_font_files.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_tran.h"
#include "zybase/zy_void_list.h"

namespace {

// The least a file must hold to be recognised, and the span within which its signature text must
// end.
constexpr size_t kSignatureBytes = 34;
// What a font file's first read takes: all of a small font, a big font's header and most of
// its index.
constexpr size_t kHeadBytes = 64 * 1024;
// The scale of glyphs of "gbcbig.shx" relative to its reported height.
constexpr double kGbcbigHeight = 1.4140625;
// Applied after dividing by the enlarged height, so the net factor is 11.3 / 1.4140625, about
// 7.99.
constexpr double kGbcbigScale = 11.3;

// Low byte first, put together bytewise so that any offset will do: 34 12 (hex) gives 0x1234.
uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

struct Signature {
  const char* text;
  int kind;
};
// Compared over the whole text apart from ASCII case, so even the double space in one entry
// counts.
constexpr Signature kSignatures[] = {
    {"AutoCAD-86 unifont 1.0", GX_Shx_Library::kind_unifont},
    {"AutoCAD-86 shapes 1.1", GX_Shx_Library::kind_shapes},
    {"AutoCAD-86 shapes 1.0", GX_Shx_Library::kind_shapes},
    {"VIRK-Font 1.0", GX_Shx_Library::kind_shapes},
    {"AutoCAD-86 bigfont 1.0", GX_Shx_Library::kind_bigfont},
    {"PELAVORN BigFonts  1.0", GX_Shx_Library::kind_bigfont},
    {"DOLP-Font 1.0", GX_Shx_Library::kind_own},
};

// Folds only a to z, whatever the locale; other bytes must be identical.
bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

// For strokes that are not handed on: emptying the list does not free the point lists its nodes
// hold, so they are deleted first.
void free_strokes(Zy_Void_List& l) {
  for (Zy_Void_Node* n = l.head(); n; n = n->next()) delete static_cast<Zy_Pt_List*>(n->data());
  l.emptyYourself();
}

}  // namespace

void gx_place_glyph(Zy_Void_List& strokes, Zy_Void_List& out, const Zy_Pt& end, Zy_Pt& pos,
                    double s, double h, double w, bool vertical) {
  // Scaling comes before the move; the other way round, the pen position would be scaled too.
  Zy_Tran t = scale_transf(s * w, s, 1.0) * translate_transf(pos - Zy_Pt(0, 0, 0));
  bool drew = false;
  for (Zy_Void_Node* n = strokes.head(); n; n = n->next()) {
    auto* stroke = static_cast<Zy_Pt_List*>(n->data());
    stroke->translate(t);
    out.add(stroke);
    drew = true;
  }
  // Drops the nodes only: `out` now holds the same pointers.
  strokes.emptyYourself();
  Zy_Pt e = end * t;
  if (vertical)
    pos.y -= drew ? h + 0.2 * h : h;
  else
    pos.x = e.x;
}

// The load's result is not kept: after a failure the names stay set, the kind is kind_none and
// there are no glyphs.
GX_Shx_Library::GX_Shx_Library(const char* name) {
  this->name() = name ? name : "";
  file_name(name);
  load_shx_file(name);
}

GX_Shx_Library::~GX_Shx_Library() = default;

GX_Result GX_Shx_Library::serialize(GX_File_IO& io) const { return io.write(uint8_t('f')); }

bool GX_Shx_Library::copy_to(GX_Object*& target) {
  auto* t = gx_copy_target<GX_Shx_Library>(target);
  if (!t || t == this) return t != nullptr;
  // Both sides finish postponed glyphs first. The source's list must be full to be copied, and a
  // target still waiting would later add its old font's glyphs and meanwhile refuse codes missing
  // from its old index.
  make_glyphs();
  t->make_glyphs();
  t->name() = name();
  t->desc() = desc();
  t->file_name(file_name());
  t->above_ = above_;
  t->below_ = below_;
  t->mode_ = mode_;
  t->kind_ = kind_;
  t->gbcbig_ = gbcbig_;
  t->strokes_.clear();
  t->glyphs_.kill_all();
  t->glyphs_.wide_subshapes(glyphs_.wide_subshapes());
  t->glyphs_.cell_subshapes(glyphs_.cell_subshapes());
  t->glyphs_.above(glyphs_.above());
  for (const Zy_Shx_Char* g = glyphs_.head(); g; g = g->next()) {
    Zy_Shx_Char* c = t->glyphs_.create_shx_char(g->code(), g->length());
    if (c && g->length()) std::memcpy(c->data(), g->data(), g->length());
  }
  return true;
}

// Above 0 and below 6 give 6; above 8 gives 8, or 11.3125 for gbcbig.
double GX_Shx_Library::height() const {
  double h = above_ ? above_ : below_;
  // A font that gives neither would divide every text height by zero.
  if (h == 0) h = 1;
  return gbcbig_ ? h * kGbcbigHeight : h;
}

bool GX_Shx_Library::char_2_ptlist(uint32_t code, Zy_Void_List& out, Zy_Pt& pos, double h,
                                   double w, bool vertical) {
  // Code 0 is never a character; in big fonts it names the font information.
  if (code == 0 || lacks(code)) return false;
  // Reached only for codes the index lists, so text that uses none of a big font's codes never
  // causes its definitions to be read.
  make_glyphs();
  const Zy_Shx_Char* g = glyphs_.find(code);
  if (!g) return false;
  double s = h / height();
  if (gbcbig_) s *= kGbcbigScale;
  Zy_Void_List strokes;
  Zy_Pt end(0, 0, 0);
  // The vertical form is asked for only when the font's mode is 2; other fonts keep the horizontal
  // form even in vertical text.
  g->add_shx_char_to_list(strokes, end, glyphs_, vertical && mode_ == 2);
  // The strokes exist by now and `out` has not taken them, so they are freed here.
  if (!std::isfinite(s) || !std::isfinite(w)) {
    free_strokes(strokes);
    return false;
  }
  gx_place_glyph(strokes, out, end, pos, s, h, w, vertical);
  return true;
}

bool GX_Shx_Library::char_strokes(uint32_t code, GX_Stroke_Points& out, Zy_Pt& pos, double h,
                                  double w, bool vertical) {
  if (code == 0 || lacks(code)) return false;
  make_glyphs();
  const Zy_Shx_Char* g = glyphs_.find(code);
  if (!g) return false;
  double s = h / height();
  if (gbcbig_) s *= kGbcbigScale;
  if (!std::isfinite(s) || !std::isfinite(w)) return false;
  const bool form = vertical && mode_ == 2;
  // Cached by code and form in font units; size, width and position are applied afterwards, so one
  // entry serves every text size.
  const GX_Glyph_Strokes& strokes = strokes_.get(code, form, [&](GX_Glyph_Strokes& made) {
    Zy_Void_List lists;
    g->add_shx_char_to_list(lists, made.end, glyphs_, form);
    made.strokes.take(lists);
  });
  gx_place_glyph_strokes(strokes, out, pos, s, h, w, vertical);
  return true;
}

int GX_Shx_Library::kind_of(const uint8_t* data, size_t size) {
  if (!data || size < kSignatureBytes) return kind_none;
  size_t cut = kSignatureBytes;
  // The signed cast makes bytes from 128 up negative, so they end the text just as control
  // characters do.
  for (size_t i = 0; i < kSignatureBytes; ++i)
    if (int8_t(data[i]) < 32) {
      cut = i;
      break;
    }
  if (cut == kSignatureBytes) return kind_none;
  std::string_view text(reinterpret_cast<const char*>(data), cut);
  for (const Signature& s : kSignatures)
    if (iequal(text, s.text)) return s.kind;
  return kind_none;
}

bool GX_Shx_Library::load_shx_file(const char* name) {
  if (!name || !*name) return false;
  std::string path = gx_font_file_path(name);
  if (path.empty()) return false;
  GX_Font_File file(path);
  std::vector<uint8_t> bytes;
  // One read settles the kind, and for a small font it is already the whole file.
  if (!file.read(0, std::min(file.size(), kHeadBytes), bytes)) return false;
  if (kind_of(bytes.data(), bytes.size()) == kind_bigfont) {
    if (!load_bigfont_file(file, path, bytes)) return false;
  } else {
    if (bytes.size() < file.size() && !file.read(0, file.size(), bytes)) return false;
    if (!load_bytes(bytes.data(), bytes.size(), &bytes)) return false;
  }
  gbcbig_ = gx_font_name_is(path.c_str(), "gbcbig.shx");
  return true;
}

// The bytes are copied wherever they are kept, so the caller's buffer need not outlive the call.
bool GX_Shx_Library::load_shx_data(const uint8_t* data, size_t size) {
  return load_bytes(data, size, nullptr);
}

void GX_Shx_Library::start_bigfont() {
  // Glyphs a big font loaded earlier still keeps as bytes join the list first, as if made then.
  make_glyphs();
  strokes_.clear();
  kind_ = kind_bigfont;
  glyphs_.wide_subshapes(true);
  glyphs_.cell_subshapes(true);
  codes_.clear();
}

// Sorted for the binary search in lacks(), with repeated codes dropped. The flag goes up last, so
// a thread that sees it also sees the codes and where the definitions are.
void GX_Shx_Library::end_bigfont() {
  std::sort(codes_.begin(), codes_.end());
  codes_.erase(std::unique(codes_.begin(), codes_.end()), codes_.end());
  pending_left_.store(true, std::memory_order_release);
}

bool GX_Shx_Library::load_bytes(const uint8_t* data, size_t size, std::vector<uint8_t>* own) {
  int kind = kind_of(data, size);
  if (kind == kind_none) return false;
  if (kind == kind_bigfont) {
    start_bigfont();
    size_t info_at = 0, info_len = 0;
    if (!scan_bigfont(data, size, size, info_at, info_len)) return false;
    if (info_len) take_info(data + info_at, info_len);
    if (own)
      pending_ = std::move(*own);
    else
      pending_.assign(data, data + size);
    // make_glyphs prefers a path when there is one, so it must be empty for the bytes in memory to
    // be used.
    pending_path_.clear();
    end_bigfont();
    return true;
  }
  // Also lowers the flag of a big font loaded before; otherwise lacks() would go on judging codes
  // by that font's index.
  make_glyphs();
  strokes_.clear();
  kind_ = kind;
  switch (kind) {
    case kind_shapes:
      load_shapes(data, size);
      return true;
    case kind_unifont:
      glyphs_.wide_subshapes(true);
      load_unifont(data, size);
      return true;
    // A recognised file of kind_own counts as loaded, though no glyphs are taken from it.
    default:
      return true;
  }
}

bool GX_Shx_Library::load_bigfont_file(const GX_Font_File& file, const std::string& path,
                                       std::vector<uint8_t>& head) {
  start_bigfont();
  const size_t end = std::min(bigfont_index_end(head.data(), head.size()), file.size());
  if (end == 0) return false;
  // With one range, 8000 entries end at 31 + 4 + 64000 = 64035, inside the first read; 8200 end at
  // 65635 and need a second one.
  if (end > head.size() && !file.read(0, end, head)) return false;
  size_t info_at = 0, info_len = 0;
  if (!scan_bigfont(head.data(), end, file.size(), info_at, info_len)) return false;
  // The information may lie anywhere in the file; beyond the bytes at hand, just that piece is
  // read.
  if (info_len && info_at + info_len <= head.size()) {
    take_info(head.data() + info_at, info_len);
  } else if (info_len) {
    std::vector<uint8_t> info;
    if (file.read(info_at, info_len, info)) take_info(info.data(), info_len);
  }
  pending_.clear();
  pending_path_ = path;
  end_bigfont();
  return true;
}

// A zero-terminated name comes first, then above, below and mode, one byte each. For 'A' 0 8 2 2
// the values start at index 2: above 8, below 2, mode 2. A record without the zero or too short
// changes nothing.
void GX_Shx_Library::take_info(const uint8_t* def, size_t len) {
  const void* z = std::memchr(def, 0, len);
  if (!z) return;
  size_t at = size_t(static_cast<const uint8_t*>(z) - def) + 1;
  if (at + 3 > len) return;
  above_ = def[at];
  below_ = def[at + 1];
  mode_ = def[at + 2];
  glyphs_.above(above_);
}

void GX_Shx_Library::add_glyph(uint32_t code, const uint8_t* def, size_t len) {
  // Code 0 is kept for the font information, and a glyph's length must fit 16 bits.
  if (code == 0 || len == 0 || len > 0xFFFF) return;
  Zy_Shx_Char* g = glyphs_.create_shx_char(code, uint16_t(len));
  if (g) std::memcpy(g->data(), def, len);
}

// The index gives lengths but no offsets: definitions follow it in the same order, so each starts
// where the previous one ends. Two shapes of 5 and 7 bytes start at 30 + 8 = 38 and at 43.
void GX_Shx_Library::load_shapes(const uint8_t* d, size_t n) {
  if (n < 30) return;
  size_t count = u16(d + 28);
  size_t index = 30;
  size_t def = index + 4 * count;
  for (size_t k = 0; k < count; ++k) {
    size_t e = index + 4 * k;
    if (e + 4 > n) break;
    uint16_t number = u16(d + e);
    uint16_t len = u16(d + e + 2);
    // Later starts depend on this length, so nothing after a definition that overruns the file can
    // be placed.
    if (def + len > n) break;
    if (number == 0)
      take_info(d + def, len);
    else
      add_glyph(number, d + def, len);
    def += len;
  }
}

bool GX_Shx_Library::has_glyphs() const {
  if (pending_left_.load(std::memory_order_acquire)) return !codes_.empty();
  return glyphs_.count() > 0;
}

// False means only "not known to be missing": once the glyphs are made, the glyph list decides.
// Making them leaves codes_ untouched, so a search running on another thread stays valid.
bool GX_Shx_Library::lacks(uint32_t code) const {
  return pending_left_.load(std::memory_order_acquire) &&
         !std::binary_search(codes_.begin(), codes_.end(), code);
}

void GX_Shx_Library::make_glyphs() const {
  // The usual way out, without the lock. The acquire pairs with the release at the end, so whoever
  // sees false sees the finished list.
  if (!pending_left_.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> guard(making_);
  // Another thread may have made the glyphs while this one waited; a second pass would add them
  // again. The mutex already gives the ordering.
  if (!pending_left_.load(std::memory_order_relaxed)) return;
  // The list is part of what the font is; only its making was put off.
  auto* self = const_cast<GX_Shx_Library*>(this);
  if (!pending_path_.empty()) {
    // Definitions that no longer lie inside a file changed meanwhile are passed over.
    std::vector<uint8_t> bytes;
    // A failed read is not tried again: the path is dropped and the flag lowered either way,
    // leaving the font without these glyphs.
    if (gx_read_font_file(pending_path_, bytes)) self->make_bigfont_glyphs(bytes.data(), bytes.size());
    std::string().swap(self->pending_path_);
  } else {
    self->make_bigfont_glyphs(pending_.data(), pending_.size());
  }
  // Swapping with an empty vector gives the memory back, which clear() would not.
  std::vector<uint8_t>().swap(self->pending_);
  // Must stay last: from here on, other threads read the list without the lock.
  pending_left_.store(false, std::memory_order_release);
}

size_t GX_Shx_Library::bigfont_index_end(const uint8_t* d, size_t have) {
  // The size test comes first because the header fields reach up to byte 30. The 8 must match the
  // entry size by which the index is stepped through.
  if (have < 31 || u16(d + 25) != 8) return 0;
  return 31 + 4 * size_t(u16(d + 29)) + 8 * size_t(u16(d + 27));
}

// Calls `each(code, offset, length)` for the entries of a big font's index (within the `have`
// bytes of `d`) whose definitions lie wholly inside a file of `n` bytes; others are passed
// over. False for a header that is not a big font's.
template <class F>
bool GX_Shx_Library::each_bigfont_definition(const uint8_t* d, size_t have, size_t n, F&& each) {
  if (bigfont_index_end(d, have) == 0) return false;
  const size_t count = u16(d + 27);
  const size_t index = 31 + 4 * size_t(u16(d + 29));
  for (size_t k = 0; k < count; ++k) {
    const size_t e = index + 8 * k;
    // An index cut short gives the entries that are complete.
    if (e + 8 > have) break;
    const uint16_t len = u16(d + e + 2);
    const uint32_t off = u32(d + e + 4);
    // Testing the offset first keeps n - off from wrapping round.
    if (len != 0 && off <= n && len <= n - off) each(u16(d + e), size_t(off), size_t(len));
  }
  return true;
}

bool GX_Shx_Library::scan_bigfont(const uint8_t* d, size_t have, size_t n, size_t& info_at,
                                  size_t& info_len) {
  info_at = info_len = 0;
  bool info = false, first = false;
  const bool ok = each_bigfont_definition(d, have, n, [&](uint16_t code, size_t off, size_t len) {
    if (code == 0) {
      // The information: the first definition of code 0, else the file's first definition.
      if (!info) info_at = off, info_len = len;
      info = true;
      return;
    }
    // Provisional: a code 0 entry found later replaces it. The definition used this way still
    // counts as a character as well.
    if (!first && !info) info_at = off, info_len = len;
    first = true;
    codes_.push_back(code);
  });
  return ok;
}

// Needs the whole file, as offsets count from its start; it walks the same index as the scan did.
void GX_Shx_Library::make_bigfont_glyphs(const uint8_t* d, size_t n) {
  each_bigfont_definition(d, n, n, [&](uint16_t code, size_t off, size_t len) {
    if (code != 0) add_glyph(code, d + off, len);
  });
}

// The information's length stands at byte 29 and its bytes at 31; the glyphs follow as code,
// length and definition. With 10 bytes of information the first glyph record is at 41.
void GX_Shx_Library::load_unifont(const uint8_t* d, size_t n) {
  if (n < 31) return;
  size_t info_len = u16(d + 29);
  if (31 + info_len > n) return;
  take_info(d + 31, info_len);
  size_t at = 31 + info_len;
  while (at + 4 <= n) {
    uint16_t code = u16(d + at);
    uint16_t len = u16(d + at + 2);
    at += 4;
    // Records are found only by stepping over the one before, so an empty or overlong one ends the
    // walk; the glyphs read so far stay.
    if (len == 0 || len > n - at) break;
    add_glyph(code, d + at, len);
    at += len;
  }
}

int get_shx_font_type(const char* name) {
  if (!name || !*name) return 0;
  std::string path = gx_font_file_path(name);
  if (path.empty()) return 0;
  std::vector<uint8_t> bytes;
  if (!gx_read_font_file(path, bytes)) return 0;
  // kind_none becomes 0, the value of a shape font, so a caller cannot tell the two apart by the
  // result.
  int k = GX_Shx_Library::kind_of(bytes.data(), bytes.size());
  return k == GX_Shx_Library::kind_none ? 0 : k;
}
