#include "kernel/text/gx_text_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kernel/core/db/gx_font_library.h"
#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/text/gx_glyph_fallback.h"
#include "kernel/text/gx_glyph_strokes.h"
#include "kernel/text/gx_text_budget.h"
#include "kernel/text/gx_text_style.h"
#include "platform/codec.h"
#include "platform/code_points.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"
#include "zybase/zy_void_list.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// The TrueType height and the lift (parts of the text height) that put a CJK glyph of the
// installed face into the generated big font's cell: as wide as its advance, standing on the
// baseline rather than hanging below it.
constexpr double kMissingScale = 0.9;
constexpr double kMissingRise = 0.15;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hexadecimal digits at s, stopping at the terminating zero; -1 when they are not.
long hex4(const char* s) {
  long v = 0;
  for (int k = 0; k < 4; ++k) {
    int d = s[k] ? hex_digit(s[k]) : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// A code point as the code of the ANSI double-byte code page; 0 when the code page lacks it.
uint32_t ansi_of(uint32_t u) {
  if (u == 0 || u > 0xFFFF) return 0;
  char16_t w = char16_t(u);
  char mb[4] = {};
  BOOL lacked = FALSE;
  int n = WideCharToMultiByte(936, 0, &w, 1, mb, 4, nullptr, &lacked);
  if (lacked) return 0;
  if (n == 2)
    return uint32_t(static_cast<unsigned char>(mb[0])) << 8 | static_cast<unsigned char>(mb[1]);
  if (n == 1) return static_cast<unsigned char>(mb[0]);
  return 0;
}

class Character_Loop {
 public:
  Character_Loop(GX_Text_Style& style, Zy_Pt& pen, GX_Stroke_Points& work)
      : main_(style.font_lib()),
        big_(style.big_font_lib()),
        pen_(pen),
        work_(work),
        h_(style.height()),
        w_(style.width_scale()),
        vertical_((style.font_style() & GX_Text_Style::style_vertical) != 0) {}

  void run(const char* t) {
    const std::string_view text(t);
    size_t i = 0;
    while (i < text.size()) {
      unsigned char c = static_cast<unsigned char>(t[i]);
      size_t len = 1;
      const char32_t u = zy::cp936_char_at(text, i, &len);
      if (len == 2) {
        const unsigned char trail = static_cast<unsigned char>(t[i + 1]);
        const uint32_t code = uint32_t(c) << 8 | trail;
        put([&] {
          // Letters of alphabets the text font may have (Cyrillic, Greek) keep its style.
          const bool alphabetic = u && u < 0x2E80;
          if (alphabetic && ask(main_, u)) return;
          if (big_ && gx_char_strokes(big_, code, work_, pen_, h_, w_, vertical_)) return;
          if (!alphabetic && ask(main_, u)) return;
          ask_missing(code, u);
        });
        i += 2;
        continue;
      }
      if (zy::is_lead_byte(c)) {
        // A lead byte at the end ends the text; its half character draws as the big font has it.
        put([&] { if (big_) gx_char_strokes(big_, uint32_t(c) << 8, work_, pen_, h_, w_, vertical_); });
        return;
      }
      if (c >= 0x80) {
        // A single-byte character above ASCII (the euro sign) is the same as its escape.
        put([&] { ask_big_first(uint32_t(u)); });
        ++i;
        continue;
      }
      if (c == '%' && t[i + 1] == '%' && t[i + 2]) {
        uint32_t code = 0;
        switch (lower(t[i + 2])) {
          case '%': code = '%'; break;
          case 'c': code = 0x2205; break;
          case 'd': code = 176; break;
          case 'p': code = 177; break;
          case 'o': over_ = !over_; break;
          case 'u': under_ = !under_; break;
          default: break;
        }
        put([&] { ask(main_, code); });
        i += 3;
        continue;
      }
      if (c == '\\' && t[i + 1] && t[i + 2] == '+') {
        char k = lower(t[i + 1]);
        long code = -1;
        size_t step = 0;
        if (k == 'm' && t[i + 3]) {
          code = hex4(t + i + 4);
          step = 8;
        } else if (k == 'u') {
          char32_t cp = 0;
          step = zy::unicode_escape_at(text, i, &cp);
          if (step) code = long(cp);
        } else if (k == 's') {
          // Code 0 would draw the big font's information bytes; the escape draws nothing.
          i += 2;
          continue;
        }
        if (code >= 0) {
          put([&] { ask_big_first(uint32_t(code)); });
          i += step;
          continue;
        }
        // Not an escape after all: the backslash is an ordinary character.
      }
      if (c == ' ') {
        put([&] { ask_big_first(' '); });
      } else {
        put([&] { ask(main_, c); });
      }
      ++i;
    }
  }

 private:
  bool ask(GX_Font_Library* lib, uint32_t code) {
    return code && lib && gx_char_strokes(lib, code, work_, pen_, h_, w_, vertical_);
  }
  void ask_big_first(uint32_t code) {
    if (ask(big_, code) || ask(main_, code) || code == ' ') return;
    ask_missing(ansi_of(code), code);
  }
  // A character no shape font of the text has comes from the TrueType face for missing
  // glyphs, scaled to the big font's cell, so that nothing the text holds vanishes; one the
  // ANSI code page lacks (or a single-byte one), from any installed face that has it.
  void ask_missing(uint32_t ansi, uint32_t u) {
    if (ansi <= 0xFF || !(missing_ || (missing_ = gx_missing_glyph_font()))) {
      if (u >= 0x80) {
        Zy_Void_List lists;
        gx_fallback_glyph(u, lists, pen_, h_, w_, vertical_);
        work_.take(lists);
      }
      return;
    }
    const double rise = vertical_ ? 0.0 : kMissingRise * h_;
    pen_.y += rise;
    gx_char_strokes(missing_, ansi, work_, pen_, h_ * kMissingScale, w_, vertical_);
    pen_.y -= rise;
  }

  // Runs one character and adds its underline and overline pieces.
  template <class F>
  void put(F&& character) {
    Zy_Pt s = pen_;
    character();
    Zy_Pt e = pen_;
    Zy_Vec d = e - s;
    double len = std::hypot(d.x, d.y);
    if (len <= 0.0 || !std::isfinite(len) || (!under_ && !over_)) return;
    // (E - S) x (0, 0, 1) points below a left-to-right line.
    Zy_Vec below(d.y / len, -d.x / len, 0);
    if (under_) piece(s, e, below * (0.2 * h_));
    if (over_) piece(s, e, below * (-1.2 * h_));
  }
  void piece(const Zy_Pt& s, const Zy_Pt& e, const Zy_Vec& by) {
    const Zy_Pt two[2] = {s + by, e + by};
    work_.add(two, 2);
  }

  GX_Font_Library* main_;
  GX_Font_Library* big_;
  GX_Font_Library* missing_ = nullptr;
  Zy_Pt& pen_;
  GX_Stroke_Points& work_;
  double h_, w_;
  bool vertical_;
  bool under_ = false, over_ = false;
};

Zy_Pt reflect(const Zy_Pt& p, const Zy_Pt& origin, double nx, double ny) {
  double d = (p.x - origin.x) * nx + (p.y - origin.y) * ny;
  return Zy_Pt(p.x - 2 * d * nx, p.y - 2 * d * ny, p.z);
}

}  // namespace

void gx_finish_line(GX_Text_Style* style, const Zy_Pt& P, std::vector<Zy_Pt>& pts,
                    const std::vector<int>& counts, Zy_Pt* b, const Zy_Pt* e,
                    GX_Draw_Lines_Sets* node, Zy_Rect* rect, Zy_Pt* bound,
                    const Zy_Rect* unaligned) {
  const bool want_bound = bound != nullptr;
  std::span<Zy_Pt, 4> box(b, 4);
  auto mid = [](const Zy_Pt& p, const Zy_Pt& q) {
    return Zy_Pt((p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2);
  };
  bool align = true;
  Zy_Pt chosen;
  switch (style->ali_flag()) {
    case 2: chosen = mid(e[0], e[1]); break;
    case 32: chosen = e[3]; break;
    case 64: chosen = mid(e[3], e[2]); break;
    case 128: chosen = e[2]; break;
    case 256: chosen = mid(e[0], e[3]); break;
    case 512: chosen = mid(mid(e[0], e[3]), mid(e[1], e[2])); break;
    case 1024: chosen = mid(e[1], e[2]); break;
    case 16384: chosen = e[1]; break;
    case 2048:
    case 4096:
    case 8192: {
      // The strokes' extent along the text's own direction and across it: a turned text's
      // box in drawing axes has corners that lie off the text. Bottom-left keeps the text's
      // start on the insertion point and lifts the lowest ink (a descender) onto it.
      const double c = std::cos(style->angle()), s = std::sin(style->angle());
      double lo = 0.0, hi = 0.0, below = 0.0;
      for (size_t k = 0; k < pts.size(); ++k) {
        const double dx = pts[k].x - P.x, dy = pts[k].y - P.y;
        const double along = dx * c + dy * s, across = dy * c - dx * s;
        if (k == 0 || along < lo) lo = along;
        if (k == 0 || along > hi) hi = along;
        if (k == 0 || across < below) below = across;
      }
      const int32_t flag = style->ali_flag();
      const double at = flag == 2048 ? 0.0 : flag == 4096 ? (lo + hi) / 2 : hi;
      chosen = Zy_Pt(P.x + at * c - below * s, P.y + at * s + below * c, 0);
      break;
    }
    default:
      align = false;
      break;
  }
  Zy_Vec by;
  if (align) {
    by = P - chosen;
    for (Zy_Pt& p : pts) p = p + by;
    for (Zy_Pt& p : box) p = p + by;
  }

  const double r = style->angle();
  const bool reflected =
      style->font_style() & (GX_Text_Style::style_backward | GX_Text_Style::style_upside_down);
  if (style->font_style() & GX_Text_Style::style_backward) {
    for (Zy_Pt& p : pts) p = reflect(p, P, std::cos(r), std::sin(r));
    for (Zy_Pt& p : box) p = reflect(p, P, std::cos(r), std::sin(r));
  }
  if (style->font_style() & GX_Text_Style::style_upside_down) {
    for (Zy_Pt& p : pts) p = reflect(p, P, -std::sin(r), std::cos(r));
    for (Zy_Pt& p : box) p = reflect(p, P, -std::sin(r), std::cos(r));
  }

  if (node) node->init(int(counts.size()), counts.data(), pts.data());
  if (rect && unaligned && !reflected && !pts.empty()) {
    // Adding one number to every point keeps their order, so the moved box is the box of
    // the moved points, to the last bit.
    rect->lt() = align ? unaligned->lt() + by : unaligned->lt();
    rect->rb() = align ? unaligned->rb() + by : unaligned->rb();
  } else if (rect) {
    rect->init_by_pts(pts.data(), int(pts.size()));
  }
  if (want_bound)
    for (int k = 0; k < 4; ++k) bound[k] = b[k];
}

bool ttf_text_2_ptlist(const char* text, Zy_Pt* pen, GX_Text_Style* style, GX_Font_Library* lib,
                       Zy_Void_List& work, double* advance) {
  if (!text || !pen || !style || !lib) return true;
  Zy_Pt start = *pen;
  double h = style->height(), w = style->width_scale();
  bool vertical = (style->font_style() & GX_Text_Style::style_vertical) != 0;
  auto ask = [&](uint32_t code) {
    if (code) lib->char_2_ptlist(code, work, *pen, h, w, vertical);
  };
  // The library takes ANSI codes; a character the code page lacks comes from an installed
  // face that has it, as in the stroke layout.
  auto ask_unicode = [&](uint32_t u) {
    if (const uint32_t code = ansi_of(u)) ask(code);
    else if (u) gx_fallback_glyph(u, work, *pen, h, w, vertical);
  };
  const std::string_view t(text);
  size_t i = 0;
  while (i < t.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t len = 1;
    const char32_t u = zy::cp936_char_at(t, i, &len);
    char32_t escaped = 0;
    size_t escape = 0;
    if (zy::is_lead_byte(c)) {
      ask(len == 2 ? uint32_t(c) << 8 | static_cast<unsigned char>(text[i + 1]) : uint32_t(c) << 8);
      if (len < 2) break;
      i += 2;
    } else if (c >= 0x80) {
      ask_unicode(u);
      ++i;
    } else if (c == '%' && text[i + 1] == '%' && text[i + 2]) {
      // The signs go through the code page, and a diameter sign the code page lacks is
      // drawn as its usual stand-in, Φ.
      switch (lower(text[i + 2])) {
        case '%': ask('%'); break;
        case 'c': ask(ansi_of(0x2205) ? ansi_of(0x2205) : ansi_of(0x03A6)); break;
        case 'd': ask(ansi_of(176)); break;
        case 'p': ask(ansi_of(177)); break;
        default: break;
      }
      i += 3;
    } else if (c == '\\' && text[i + 1] && text[i + 2] == '+' && lower(text[i + 1]) == 'm') {
      const long code = text[i + 3] ? hex4(text + i + 4) : -1;
      if (code < 0) {
        ask('\\');
        ++i;
      } else {
        ask(uint32_t(code));
        i += 8;
      }
    } else if (c == '\\' && (escape = zy::unicode_escape_at(t, i, &escaped)) != 0) {
      ask_unicode(escaped);
      i += escape;
    } else {
      ask(c);
      ++i;
    }
  }
  if (advance) *advance = (*pen - start).len();
  return true;
}

namespace {

bool lay_out_line(const char* text, Zy_Pt* pen, GX_Text_Style* style, GX_Draw_Lines_Sets* node,
                  Zy_Rect* rect, Zy_Pt* bound, double* advance, int* points);

// The slant the layout gives the strokes: 0 when it leaves them upright.
double slant_of(const GX_Text_Style& style) {
  double a = style.oblique_angle();
  if (!(a > 0.0)) return 0.0;
  if (a >= kPi) a -= 2 * kPi;
  return a != 0.0 && std::fabs(a - kPi / 2) > resabs ? a : 0.0;
}

// Whether gx_finish_line moves the strokes onto the insertion point for this flag.
bool aligns(int32_t flag) {
  switch (flag) {
    case 2: case 32: case 64: case 128: case 256: case 512: case 1024: case 16384:
    case 2048: case 4096: case 8192:
      return true;
    default:
      return false;
  }
}

// What a layout without a node gives: a paragraph measures the same words again and again.
// Kept for shape-font text of plain ASCII only, which reads no font but the style's two
// (escapes and other characters may reach the installed faces), laid out at the origin, where
// a paragraph measures its pieces (a layout elsewhere differs in the last bits). Shared by every thread that
// lays text out, hence the lock; dropped whole when the glyphs change or it fills (a
// drawing's words mostly repeat; what is kept is what a drawing holds too).
// The four bound points of a box: bottom-left, bottom-right, top-right, top-left.
void corners_of(const Zy_Rect& box, Zy_Pt* bound) {
  bound[0] = Zy_Pt(box.lt().x, box.rb().y, 0);
  bound[1] = box.rb();
  bound[2] = Zy_Pt(box.rb().x, box.lt().y, 0);
  bound[3] = box.lt();
}

// Everything the layout reads of a style, bit for bit: its fonts' addresses, height, width
// factor, angle, slant, font style and alignment.
constexpr size_t kStyleKeyBytes = 2 * sizeof(void*) + 4 * sizeof(double) + 2 * sizeof(int32_t);
template <class Byte>
void style_key(Byte* key, const GX_Text_Style& s) {
  const void* fonts[2] = {s.font_lib(), s.big_font_lib()};
  const double reals[4] = {s.height(), s.width_scale(), s.angle(), s.oblique_angle()};
  const int32_t longs[2] = {s.font_style(), s.ali_flag()};
  std::memcpy(key, fonts, sizeof fonts);
  std::memcpy(key + sizeof fonts, reals, sizeof reals);
  std::memcpy(key + sizeof fonts + sizeof reals, longs, sizeof longs);
}

class Measure_Cache {
 public:
  static bool usable(const char* text, const Zy_Pt& at, const GX_Text_Style& style) {
    if (at.x != 0.0 || at.y != 0.0 || at.z != 0.0) return false;
    // Fonts with a glyph cache, whose changes and end move the glyph count on.
    auto stroke_font = [](const GX_Font_Library* lib) {
      const int type = lib->font_type();
      return type == GX_Font_Library::font_shx || type == GX_Font_Library::font_shp;
    };
    const GX_Font_Library* big = style.big_font_lib();
    if (!stroke_font(style.font_lib()) || (big && !stroke_font(big))) return false;
    for (const char* c = text; *c; ++c)
      if (*c < 0x20 || *c > 0x7E || *c == '\\') return false;
    return true;
  }

  bool measure(const char* text, Zy_Pt* pen, GX_Text_Style* style, Zy_Rect* rect, Zy_Pt* bound,
               double* advance, int* points) {
    const bool compose = composable(text, *style);
    // A character, or a word put together from characters: this thread's table of the
    // style's characters answers without a key, a hash or the lock.
    // Only the box (a character of a word) or the box and bound points (a word of one
    // character) are kept there.
    if (compose || (text[0] && !text[1] && rect)) {
      Local& local = local_table();
      local.hold(*style);
      if (!compose) {
        bool known = false;
        Entry& e = local.one(text[0], bound != nullptr, known);
        if (!known) {
          e = Entry();
          e.rect = *rect;
          if (bound) std::copy(bound, bound + 4, e.bound);
          e.pen = *pen;
          e.ok = measure(text, &e.pen, style, &e.rect, bound ? e.bound : nullptr,
                         &e.advance, &e.points, false);
          local.measured(e);
        }
        return give(e, pen, rect, bound, advance, points);
      }
      return word(text, std::strlen(text), pen, style, rect, bound, advance, points, local);
    }
    return measure(text, pen, style, rect, bound, advance, points, compose);
  }

  // text_2_ptsets at the origin without node or bound points of the `n` bytes at `text`, for
  // a style with a main font: what the style allows is looked at once for the thread's table.
  bool origin_word(const char* text, size_t n, GX_Text_Style* style, Zy_Rect* rect,
                   double* advance, int* points, GX_Origin_Hold* hold) {
    Local& local = held_local(hold);
    held_table(local, style, hold);
    return origin_measure(text, n, style, local, rect, advance, points);
  }

  // The pieces of a run, each as origin_word measures it, from one look at the thread's table.
  size_t origin_run(std::string_view run, size_t from, GX_Text_Style* style,
                    GX_Origin_Hold* hold, GX_Run_Measure* out, size_t n, size_t* next) {
    Local& local = held_local(hold);
    held_table(local, style, hold);
    size_t count = 0, at = from;
    for (; at < run.size() && count < n; ++count) {
      const size_t end = gx_run_piece_end(run, at);
      GX_Run_Measure& m = *new (out + count) GX_Run_Measure();
      m.end = end;
      if (end - at < kUncut) {
        origin_measure(run.data() + at, end - at, style, local, &m.rect, &m.advance, &m.points);
      } else {
        // As a text object would hold it: cut to the character limit.
        std::string whole(run.substr(at, end - at));
        gx_text_cut_chars(whole);
        origin_measure(whole.data(), whole.size(), style, local, &m.rect, &m.advance, &m.points);
      }
      at = end;
    }
    *next = at;
    return count;
  }

 private:
  struct Entry {
    Zy_Pt pen;
    Zy_Rect rect;
    Zy_Pt bound[4];
    double advance = 0.0;
    int points = 0;
    bool ok = false;
    uint32_t known = 0;  // in a thread's table: the stamp it was measured under
  };

  // A thread's measures of single printable characters in the styles it met last, by what
  // the caller asked for (the box, the bound points): what the shared cache gives them, kept
  // while the glyphs stay as they were. A few styles are kept, so that a paragraph that
  // changes font between its words does not start over at each.
  struct Local {
    static constexpr size_t kStyles = 4;
    struct Table {
      std::array<unsigned char, kStyleKeyBytes> style{};
      uint64_t generation = 0;
      uint32_t stamp = 0;  // an entry of another stamp is not measured yet
      // What the style allows (unknown below 0): no table (0), characters (1), words too (2).
      int allows = -1;
      std::array<Entry, 2 * 95> chars;
      Entry brk;  // a lone "\n", measured at the origin without bound points
      // Words put together from the characters, by a hash of their text: a drawing's words
      // mostly repeat, and a frame measures them again.
      struct Word {
        char text[15];
        uint8_t len = 0;
        uint32_t stamp = 0;
        int points = 0;
        bool ok = false;
        double advance = 0.0;
        Zy_Pt pen;
        Zy_Rect rect;
      };
      static constexpr size_t kWords = 512;
      std::unique_ptr<std::array<Word, kWords>> words;  // made when the style first has a word
    };
    std::array<Table, kStyles> tables;
    Table* table = nullptr;
    size_t next = 0;
    uint32_t stamps = 0;

    void hold(const GX_Text_Style& s) {
      std::array<unsigned char, kStyleKeyBytes> key;
      style_key(key.data(), s);
      const uint64_t g = gx_glyph_generation();
      if (table && table->stamp && table->generation == g && table->style == key) return;
      for (Table& t : tables)
        if (t.stamp && t.generation == g && t.style == key) {
          table = &t;
          return;
        }
      table = &tables[next];
      next = (next + 1) % kStyles;
      table->style = key;
      table->generation = g;
      table->allows = -1;
      table->stamp = ++stamps;
      if (table->stamp == 0) {  // the stamps went round: every entry starts over
        for (Table& t : tables) {
          t.stamp = 0;
          for (Entry& e : t.chars) e.known = 0;
          t.brk.known = 0;
          if (t.words)
            for (Table::Word& w : *t.words) w.stamp = 0;
        }
        table->stamp = stamps = 1;
      }
    }
    // The entry of `c`, unmeasured unless `known` says it is.
    Entry& one(char c, bool bound, bool& known) {
      Entry& e = table->chars[(bound ? 95 : 0) + size_t(c - 0x20)];
      known = e.known == table->stamp;
      return e;
    }
    void measured(Entry& e) const { e.known = table->stamp; }
  };
  // On the heap: a table this size has no place in a library's thread storage.
  [[gnu::noinline]] static Local& local_table() {
    thread_local std::unique_ptr<Local> local;
    if (!local) local = std::make_unique<Local>();
    return *local;
  }

  // The word table's hash (FNV-1a) of a text, a byte at a time.
  static constexpr uint32_t kHashStart = 2166136261u;
  static uint32_t hashed(uint32_t hash, char c) {
    return (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  // Whether a kept word is the `n` bytes at `text`: a few bytes, compared in place.
  static bool same_text(const Local::Table::Word& w, const char* text, size_t n) {
    if (w.len != n) return false;
    for (size_t k = 0; k < n; ++k)
      if (w.text[k] != text[k]) return false;
    return true;
  }

  // This thread's tables: the ones a caller's hold was given on this thread, else looked up.
  static Local& held_local(const GX_Origin_Hold* hold) {
    if (hold && hold->local) return *static_cast<Local*>(hold->local);
    return local_table();
  }

  // Fewer bytes than this are never cut to the character limit.
  static constexpr size_t kUncut = 64;

  // The caller's table in `local`, unless another style took it or the glyphs changed since.
  void held_table(Local& local, GX_Text_Style* style, GX_Origin_Hold* hold) {
    auto* held = hold ? static_cast<Local::Table*>(hold->table) : nullptr;
    if (held && held->stamp == hold->stamp && held->generation == gx_glyph_generation()) {
      local.table = held;
    } else {
      local.hold(*style);
      if (hold) *hold = GX_Origin_Hold{local.table, local.table->stamp, &local};
    }
  }

  // origin_word with the thread's table of the style in hand.
  bool origin_measure(const char* text, size_t n, GX_Text_Style* style, Local& local,
                      Zy_Rect* rect, double* advance, int* points) {
    Zy_Pt pen;
    Local::Table& t = *local.table;
    if (t.allows < 0) {
      const Zy_Pt origin;
      t.allows = !usable("", origin, *style) ? 0 : composable("ab", *style) ? 2 : 1;
    }
    bool plain = t.allows > 0;
    bool percent = false;
    // The word table's hash, taken in the same pass (used only for a plain text).
    uint32_t hash = kHashStart;
    for (size_t k = 0; plain && k < n; ++k) {
      const char c = text[k];
      if (c < 0x20 || c > 0x7E || c == '\\') plain = false;
      percent = percent || c == '%';
      hash = hashed(hash, c);
    }
    if (plain && n >= 2 && t.allows == 2 && !percent)
      return word(text, n, hash, &pen, style, rect, nullptr, advance, points, local);
    if (n == 1 && text[0] == '\n' && t.allows > 0) {
      // A paragraph's break: the main font's code 10, as a layout of it gives it.
      if (t.brk.known != t.stamp) {
        t.brk = Entry();
        t.brk.rect = *rect;
        t.brk.ok = lay_out_line("\n", &t.brk.pen, style, nullptr, &t.brk.rect, nullptr,
                                &t.brk.advance, &t.brk.points);
        t.brk.known = t.stamp;
      }
      return give(t.brk, &pen, rect, nullptr, advance, points);
    }
    if (plain && n == 1) {
      bool known = false;
      Entry& e = local.one(text[0], false, known);
      if (!known) {
        const char one[2] = {text[0], 0};
        e = Entry();
        e.rect = *rect;
        e.pen = pen;
        e.ok = measure(one, &e.pen, style, &e.rect, nullptr, &e.advance, &e.points, false);
        local.measured(e);
      }
      return give(e, &pen, rect, nullptr, advance, points);
    }
    return laid_out(text, n, plain, style, rect, advance, points);
  }

  // The rest of origin_measure: the layouts read a zero-terminated text.
  [[gnu::noinline]] bool laid_out(const char* text, size_t n, bool plain, GX_Text_Style* style,
                                  Zy_Rect* rect, double* advance, int* points) {
    Zy_Pt pen;
    const std::string whole(text, n);
    if (!plain)
      return lay_out_line(whole.c_str(), &pen, style, nullptr, rect, nullptr, advance, points);
    return measure(whole.c_str(), &pen, style, rect, nullptr, advance, points, false);
  }

  bool measure(const char* text, Zy_Pt* pen, GX_Text_Style* style, Zy_Rect* rect, Zy_Pt* bound,
               double* advance, int* points, bool compose) {
    // Built in this thread's scratch: a measure found costs no allocation.
    std::string& scratch = scratch_key();
    key_of(scratch, text, *style, rect != nullptr, bound != nullptr);
    const uint64_t generation = gx_glyph_generation();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (generation_ != generation) {
        entries_.clear();
        generation_ = generation;
      }
      auto it = entries_.find(scratch);
      if (it != entries_.end()) return give(it->second, pen, rect, bound, advance, points);
    }
    std::string key = scratch;
    Entry e;
    // The outputs a failed layout leaves alone stay as the caller had them.
    if (rect) e.rect = *rect;
    if (bound) std::copy(bound, bound + 4, e.bound);
    e.pen = *pen;
    e.ok = compose ? composed(text, std::strlen(text), &e.pen, style, rect ? &e.rect : nullptr,
                              bound ? e.bound : nullptr, &e.advance, &e.points)
                   : lay_out_line(text, &e.pen, style, nullptr, rect ? &e.rect : nullptr,
                                  bound ? e.bound : nullptr, &e.advance, &e.points);
    const bool answer = give(e, pen, rect, bound, advance, points);
    std::lock_guard<std::mutex> lock(mutex_);
    // Glyphs that changed meanwhile may have given this measure: it is not kept.
    if (generation_ == generation && gx_glyph_generation() == generation) {
      if (entries_.size() >= kMaxEntries) entries_.clear();
      entries_.emplace(std::move(key), e);
    }
    return answer;
  }

  // Whether the text's measure is its characters' put together. Each glyph's points land at
  // its points laid out from the origin plus the pen, and the pen moves to the glyph's end
  // from the origin plus the pen: the text's box is the characters' boxes moved along and
  // its end their ends added up, to the bit, while no step after the characters changes
  // the points (no slant, turn, upright writing, mirror, alignment or line marks, which
  // '%' codes may set). A word not seen before (a number) then costs a look-up a character.
  static bool composable(const char* text, const GX_Text_Style& s) {
    if (!text[0] || !text[1] || std::strchr(text, '%')) return false;
    const int32_t bent = GX_Text_Style::style_vertical | GX_Text_Style::style_backward |
                         GX_Text_Style::style_upside_down;
    return s.angle() == 0.0 && slant_of(s) == 0.0 && !(s.font_style() & bent) &&
           !aligns(s.ali_flag());
  }

  // A word put together from its characters (composed), kept in the thread's table of the
  // style when it is short.
  // The `n` bytes at `text`.
  bool word(const char* text, size_t n, Zy_Pt* pen, GX_Text_Style* style, Zy_Rect* rect,
            Zy_Pt* bound, double* advance, int* points, Local& local) {
    uint32_t hash = kHashStart;
    for (size_t k = 0; k < n; ++k) hash = hashed(hash, text[k]);
    return word(text, n, hash, pen, style, rect, bound, advance, points, local);
  }
  // As above, `hash` the text's hash.
  bool word(const char* text, size_t n, uint32_t hash, Zy_Pt* pen, GX_Text_Style* style,
            Zy_Rect* rect, Zy_Pt* bound, double* advance, int* points, Local& local) {
    if (n > sizeof(Local::Table::Word::text))
      return composed(text, n, pen, style, rect, bound, advance, points, &local);
    Local::Table& table = *local.table;
    if (!table.words) table.words = std::make_unique<std::array<Local::Table::Word, Local::Table::kWords>>();
    Local::Table::Word& w = (*table.words)[(hash ^ (hash >> 11)) % Local::Table::kWords];
    const bool kept = w.stamp == table.stamp;
    if (!(kept && same_text(w, text, n))) {
      // A word kept is not pushed out: the words that come first (a drawing's common ones)
      // stay, and a word seen once (a number) is put together each time.
      if (kept) return composed(text, n, pen, style, rect, bound, advance, points, &local);
      Zy_Pt at = *pen;
      Zy_Rect box;
      w.ok = composed(text, n, &at, style, &box, nullptr, &w.advance, &w.points, &local);
      w.pen = at;
      w.rect = box;
      std::memcpy(w.text, text, n);
      w.len = uint8_t(n);
      w.stamp = table.stamp;
    }
    // As composed() hands them out.
    *pen = w.pen;
    if (advance) *advance = w.advance;
    if (points) *points = w.points;
    if (!w.ok) return false;
    if (rect) *rect = w.rect;
    if (bound) corners_of(w.rect, bound);
    return true;
  }

  // The `n` bytes at `text` put together from their characters.
  bool composed(const char* text, size_t n, Zy_Pt* pen, GX_Text_Style* style, Zy_Rect* rect,
                Zy_Pt* bound, double* advance, int* points, Local* local = nullptr) {
    const Zy_Pt P = *pen;
    Zy_Pt at = P;
    Zy_Rect box;
    int count = 0;
    char one[2] = {0, 0};
    if (local) {
      // As the loop below with the thread's table: each character's measure read in place.
      Local::Table& t = *local->table;
      for (const char* c = text; c != text + n; ++c) {
        bool known = false;
        Entry& e = local->one(*c, false, known);
        if (!known) {
          one[0] = *c;
          e = Entry();
          e.pen = P;
          e.ok = measure(one, &e.pen, style, &e.rect, nullptr, &e.advance, &e.points, false);
          e.known = t.stamp;
        }
        if (e.ok) {
          const Zy_Rect& r = e.rect;
          const Zy_Pt lt(r.lt().x + at.x, r.lt().y, r.lt().z),
              rb(r.rb().x + at.x, r.rb().y, r.rb().z);
          if (count == 0) {
            // What set_rect gives of one corner.
            box.lt() = lt;
            box.rb() = lt;
          } else {
            box.add_pt(lt);
          }
          box.add_pt(rb);
          count += e.points;
        }
        at.x = e.pen.x + at.x;
      }
      local = nullptr;
      n = 0;
    }
    for (const char* c = text; c != text + n; ++c) {
      one[0] = *c;
      Zy_Pt end = P;
      Zy_Rect r;
      int made = 0;
      double moved = 0.0;
      bool ok = false;
      if (local) {
        // As the shared measure of the one character gives it.
        bool known = false;
        Entry& e = local->one(*c, false, known);
        if (!known) {
          e = Entry();
          e.pen = P;
          e.ok = measure(one, &e.pen, style, &e.rect, nullptr, &e.advance, &e.points, false);
          local->measured(e);
        }
        // What give() hands out, read in place.
        end = e.pen;
        made = e.points;
        ok = e.ok;
        if (ok) r = e.rect;
      } else {
        ok = measure(one, &end, style, &r, nullptr, &moved, &made, false);
      }
      if (ok) {
        // The character's box from the origin, moved along x to the pen.
        const Zy_Pt lt(r.lt().x + at.x, r.lt().y, r.lt().z), rb(r.rb().x + at.x, r.rb().y, r.rb().z);
        if (count == 0) {
          box.set_rect(lt, lt);
          box.add_pt(rb);
        } else {
          box.add_pt(lt);
          box.add_pt(rb);
        }
        count += made;
      }
      at.x = end.x + at.x;
    }
    *pen = at;
    if (advance) *advance = (at - P).len();
    if (points) *points = count;
    if (count == 0) return false;
    if (rect) *rect = box;
    if (bound) corners_of(box, bound);
    return true;
  }

  static constexpr size_t kMaxEntries = 1024;

  // Everything the layout reads besides the text, bit for bit, then the text.
  // Looked up once a measure: each look at a thread's own variable from a library costs a call.
  [[gnu::noinline]] static std::string& scratch_key() {
    thread_local std::string key;
    return key;
  }

  static void key_of(std::string& key, const char* text, const GX_Text_Style& s, bool rect,
                     bool bound) {
    char style[kStyleKeyBytes];
    style_key(style, s);
    const char wants = char((rect ? 1 : 0) | (bound ? 2 : 0));
    key.assign(style, sizeof style);
    key += wants;
    key += text;
  }

  static bool give(const Entry& e, Zy_Pt* pen, Zy_Rect* rect, Zy_Pt* bound, double* advance,
                   int* points) {
    *pen = e.pen;
    if (advance) *advance = e.advance;
    if (points) *points = e.points;
    if (!e.ok) return false;
    if (rect) *rect = e.rect;
    if (bound) std::copy(e.bound, e.bound + 4, bound);
    return true;
  }

  std::mutex mutex_;
  uint64_t generation_ = 0;
  std::unordered_map<std::string, Entry> entries_;
};

Measure_Cache& measure_cache() {
  static auto* cache = new Measure_Cache();
  return *cache;
}

}  // namespace

size_t gx_origin_run_measure(std::string_view run, size_t from, GX_Text_Style* style,
                             GX_Origin_Hold* hold, GX_Run_Measure* out, size_t n, size_t* next) {
  if (!style->font_lib() || aligns(style->ali_flag())) {
    // Aligned on the box's corners, which a layout without bound points does not have: each
    // piece measured as a text is, with them.
    size_t count = 0, at = from;
    for (; at < run.size() && count < n; ++count) {
      const size_t end = gx_run_piece_end(run, at);
      GX_Run_Measure& m = *new (out + count) GX_Run_Measure();
      m.end = end;
      std::string whole(run.substr(at, end - at));
      gx_text_cut_chars(whole);
      Zy_Pt pen, bound[4];
      text_2_ptsets(whole.c_str(), &pen, style, nullptr, &m.rect, bound, &m.advance, &m.points);
      at = end;
    }
    *next = at;
    return count;
  }
  return measure_cache().origin_run(run, from, style, hold, out, n, next);
}

bool gx_origin_piece_measure(std::string_view text, GX_Text_Style* style, Zy_Rect* rect,
                             double* advance, int* points, GX_Origin_Hold* hold) {
  const GX_Font_Library* lib = style->font_lib();
  if (!lib || lib->is_ttf_font() || aligns(style->ali_flag())) return false;
  measure_cache().origin_word(text.data(), text.size(), style, rect, advance, points, hold);
  return true;
}

bool text_2_ptsets(const char* text, Zy_Pt* pen, GX_Text_Style* style, GX_Draw_Lines_Sets* node,
                   Zy_Rect* rect, Zy_Pt* bound, double* advance, int* points) {
  if (!node && text && pen && style && style->font_lib() && Measure_Cache::usable(text, *pen, *style))
    return measure_cache().measure(text, pen, style, rect, bound, advance, points);
  return lay_out_line(text, pen, style, node, rect, bound, advance, points);
}

namespace {

bool lay_out_line(const char* text, Zy_Pt* pen, GX_Text_Style* style, GX_Draw_Lines_Sets* node,
                  Zy_Rect* rect, Zy_Pt* bound, double* advance, int* points) {
  if (points) *points = 0;
  if (!text || !pen || !style || !style->font_lib()) return false;
  const Zy_Pt P = *pen;
  const bool ttf = style->font_lib()->is_ttf_font();
  const double h = style->height(), w = style->width_scale();
  // One scratch buffer per thread: a drawing's texts lay out without growing it anew.
  thread_local GX_Stroke_Points work;
  work.pts.clear();
  work.counts.clear();
  if (ttf) {
    Zy_Void_List lists;
    ttf_text_2_ptlist(text, pen, style, style->font_lib(), lists, advance);
    work.take(lists);
  } else {
    Character_Loop(*style, *pen, work).run(text);
    if (advance) *advance = (*pen - P).len();
  }
  std::vector<Zy_Pt>& pts = work.pts;
  const std::vector<int>& counts = work.counts;
  if (pts.empty()) return false;

  // The strokes' box as they came: while nothing but a move follows, the line's extents are
  // this box moved.
  Zy_Rect box;
  if (rect || bound) box.init_by_pts(pts.data(), int(pts.size()));
  bool moved_only = true;
  Zy_Pt b[4], e[4];
  const bool want_bound = bound != nullptr;
  if (want_bound) {
    b[0] = Zy_Pt(box.lt().x, box.rb().y, 0);
    b[1] = box.rb();
    b[2] = Zy_Pt(box.rb().x, box.lt().y, 0);
    b[3] = box.lt();
    for (int k = 0; k < 4; ++k) e[k] = b[k];
  } else {
    for (int k = 0; k < 4; ++k) e[k] = b[k] = Zy_Pt(0, 0, 0);
  }

  if (const double a = slant_of(*style); a != 0.0) {
    double t = std::tan(a);
    moved_only = false;
    for (Zy_Pt& p : pts) p.x += (p.y - P.y) * t;
    if (want_bound)
      for (Zy_Pt& p : b) p.x += (p.y - P.y) * t;
  }

  // Unturned stroke text maps every point onto itself: most texts skip the pass.
  if (ttf || style->angle() != 0.0) {
    moved_only = false;
    Zy_Vec to_origin = Zy_Pt(0, 0, 0) - P;
    Zy_Tran T = translate_transf(to_origin);
    if (ttf) T = T * scale_transf(w, 1.0, 1.0);
    T = T * rotate_transf(style->angle()) * translate_transf(-to_origin);
    for (Zy_Pt& p : pts) p = p * T;
    for (int k = 0; k < 4; ++k) {
      b[k] = b[k] * T;
      e[k] = e[k] * T;
    }
  }

  if (style->font_style() & GX_Text_Style::style_vertical) {
    moved_only = false;
    Zy_Vec v(-h * w * 0.5, -h, 0);
    for (Zy_Pt& p : pts) p = p + v;
    for (int k = 0; k < 4; ++k) {
      b[k] = b[k] + v;
      e[k] = e[k] + v;
    }
  }

  gx_finish_line(style, P, pts, counts, b, e, node, rect, want_bound ? bound : nullptr,
                 moved_only ? &box : nullptr);
  if (points) *points = int(pts.size());
  return true;
}

}  // namespace
