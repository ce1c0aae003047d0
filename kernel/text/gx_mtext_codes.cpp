/*
 * Splits a paragraph string with inline backslash codes into pieces of text, each holding a copy
 * of the format in force where it was read. The parser alternates two steps over one shared
 * position: code_run applies a row of codes to the current format, and scan_text gathers
 * characters and emits pieces until it meets something that ends the run. Two entry points drive
 * it, with and without the plain text. A quick test tells whether a string has nothing but
 * ordinary characters and breaks, and two lookups turn colour indexes and font face names into
 * values.
 */
#include "kernel/text/gx_mtext_codes.h"

#include <strings.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/codec.h"
#include "platform/numfmt.h"

const char* const g_mtext_own_style = "default_text_style";

GX_Mtext_Font_Name::GX_Mtext_Font_Name() {
  // One shared string serves every default-made name, so making a format with no font of its own
  // allocates nothing after the first call.
  static const auto own = std::make_shared<const std::string>(g_mtext_own_style);
  name_ = own;
}

GX_Mtext_Font_Name::GX_Mtext_Font_Name(std::string name)
    : name_(std::make_shared<const std::string>(std::move(name))) {}

namespace {

COLORREF rgb(double r, double g, double b) {
  // Halves round to even, as the palette's published values show (0.3 x 255 gives 76).
  auto ch = [](double v) { return COLORREF(std::nearbyint(v)) & 0xFF; };
  // COLORREF keeps red in the lowest byte, so 0x0000FF in the table below is red and 0xFF0000 is
  // blue.
  return ch(r) | ch(g) << 8 | ch(b) << 16;
}

// From 10 to 249 the index codes the colour: each block of ten is one hue, and the last digit
// picks the shade and, when odd, a tint towards white. Index 33 has hue step 2, so red 1 and green
// 0.5; the tint gives 255, 191.25, 127.5; shade 0.65 then gives 166, 124, 83.
std::array<COLORREF, 256> make_palette() {
  std::array<COLORREF, 256> p{};
  const COLORREF first[10] = {0x000000, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00,
                              0xFF0000, 0xFF00FF, 0x000000, 0x989898, 0xC0C0C0};
  const COLORREF last[6] = {0x545454, 0x767676, 0x989898, 0xBBBBBB, 0xDDDDDD, 0xBBBBBB};
  const double shade[5] = {1.0, 0.65, 0.5, 0.3, 0.15};
  for (int n = 0; n < 10; ++n) p[size_t(n)] = first[n];
  for (int n = 10; n < 250; ++n) {
    // Hue in steps of 15 degrees at full saturation and value.
    const double h = 15.0 * ((n - 10) / 10) / 60.0;
    // The integer division above keeps ten neighbours on one hue, and h runs from 0 to 5.75, so
    // the default case below is sector 5.
    const int sector = int(h);
    const double f = h - sector;
    double r = 0, g = 0, b = 0;
    switch (sector) {
      case 0: r = 1, g = f; break;
      case 1: r = 1 - f, g = 1; break;
      case 2: g = 1, b = f; break;
      case 3: g = 1 - f, b = 1; break;
      case 4: r = f, b = 1; break;
      default: r = 1, b = 1 - f; break;
    }
    r *= 255, g *= 255, b *= 255;
    // The tint must come before the shade: mixed in afterwards, white would lift even the darkest
    // shades to at least half brightness.
    if (n % 2) r = (r + 255) / 2, g = (g + 255) / 2, b = (b + 255) / 2;
    const double s = shade[(n % 10) / 2];
    p[size_t(n)] = rgb(r * s, g * s, b * s);
  }
  for (int n = 250; n < 256; ++n) p[size_t(n)] = last[n - 250];
  return p;
}

struct Face_File {
  const char* face;
  const char* file;
};
constexpr Face_File kFaces[] = {
    {"FZYaoTi", "FZYTK.TTF"},
    {"STHupo", "STHUPO.TTF"},
    {"FangSong_GB2312", "SIMFANG.TTF"},
    {"STXingkai", "STXINGKA.TTF"},
    {"STXinwei", "STXINWEI.TTF"},
    {"STLiti", "STLITI.TTF"},
    {"KaiTi_GB2312", "SIMKAI.TTF"},
    {"STCaiyun", "STCAIYUN.TTF"},
    {"YouYuan", "SIMYOU.TTF"},
    {"FZShuTi", "FZSTK.TTF"},
    {"LiSu", "SIMLI.TTF"},
    {"STXihei", "STXIHEI.TTF"},
    {"SimHei", "SIMHEI.TTF"},
    {"SimSun", "SIMSUN.TTC"},
    {"STFangsong", "STFANGSO.TTF"},
    {"STSong", "STSONG.TTF"},
    {"STZhongsong", "STZHONGS.TTF"},
    {"STKaiti", "STKAITI.TTF"},
    {"Simsun (Founder Extended)", "SURSONG.TTF"},
};

// One left-to-right pass over the string. Positions never pass the terminating zero: every
// step checks the byte it consumes.
class Parser {
 public:
  // Holds references to the start format and both outputs, so they must outlive the parser. Pieces
  // are appended; the callers empty the list first.
  Parser(const char* s, const GX_Mtext_Format& start, std::vector<GX_Mtext_Piece_Spec>& out,
         std::string* plain)
      : s_(s), start_(start), cur_(start), out_(out), plain_(plain) {}

  void run() {
    while (s_[i_]) {
      if (s_[i_] == '{') {
        ++i_;
        continue;
      }
      if (s_[i_] == '\\') {
        code_run();
        // Codes may end the string. Nothing is pending here, as scan_text flushes before each of
        // its returns.
        if (!s_[i_]) break;
      }
      scan_text();
    }
  }

 private:
  char at(size_t k) const { return s_[k]; }

  // Index of the first of `stops` (or the end) from k on.
  size_t find_any(size_t k, const char* stops) const {
    while (s_[k] && !std::strchr(stops, s_[k])) ++k;
    return k;
  }
  // Past the next ';' (or at the end).
  void skip_through_semicolon() {
    i_ = find_any(i_, ";");
    if (s_[i_]) ++i_;
  }
  std::string slice(size_t from, size_t to) const { return std::string(s_ + from, to - from); }

  void piece(std::string text, int32_t kind, bool to_plain) {
    // The plain text takes its copy before the string is moved into the piece. The current format
    // is copied too, so later codes affect later pieces alone.
    if (to_plain && plain_) *plain_ += text;
    out_.push_back({std::move(text), cur_, kind});
  }
  void flush() {
    if (pending_.empty()) return;
    piece(std::move(pending_), mtext_plain, true);
    // A moved-from string has no promised content, so it is cleared before the next run of text.
    pending_.clear();
  }

  // A number up to one of `stops`; false (nothing changes) when it is no finite number.
  bool number(size_t from, size_t to, double& v) const {
    double d = 0.0;
    std::string_view text(s_ + from, to - from);
    zy::parse_double(text, &d);
    if (!std::isfinite(d)) return false;
    v = d;
    return true;
  }

  // Adds the extension unless a dot stands fourth from the end: "txt" becomes "txt.shx", while
  // "txt.shx" stays as it is.
  static std::string shx_name(std::string name) {
    if (name.size() < 4 || name[name.size() - 4] != '.') name += ".shx";
    return name;
  }

  // Reads a font code with the position on its backslash. "\Ftxt,gbcbig|c0;" gives the font
  // "txt.shx" and the big font "gbcbig.shx". A code without a second name clears the big font set
  // earlier.
  void font_code(bool ttf) {
    const size_t from = i_ + 2;
    const size_t stop = find_any(from, "|;");
    std::string name = slice(from, stop);
    i_ = stop;
    skip_through_semicolon();  // font options after '|' are ignored
    std::string big;
    // A shape font may come as a pair "text font,big font".
    if (const size_t comma = name.find(','); !ttf && comma != std::string::npos) {
      if (comma + 1 < name.size()) big = shx_name(name.substr(comma + 1));
      name = name.substr(0, comma);
    }
    if (!ttf) name = shx_name(std::move(name));
    cur_.ttf = ttf;
    cur_.font = GX_Mtext_Font_Name(std::move(name));
    cur_.big_font = std::move(big);
  }

  // Applies codes for as long as one follows another. On a code it doesn't handle, such as "\P" or
  // an escaped character, it returns with the position still on the backslash, and scan_text reads
  // it.
  void code_run() {
    while (at(i_) == '\\') {
      const char c = at(i_ + 1);
      switch (c) {
        case 'f':
        case 'F': font_code(c == 'f'); break;
        case 'A':
        case 'T':
        case 't':
        case 'W':
        case 'w': {
          const size_t from = i_ + 2;
          i_ = find_any(from, ";");
          double w = 0.0;
          // The codes for A and T share this branch for their syntax: their values are skipped,
          // and width alone is stored.
          if ((c == 'W' || c == 'w') && number(from, i_, w)) cur_.width = w;
          if (at(i_)) ++i_;
          break;
        }
        case 'p':
          // Without one of these letters "\p" is no code here, and scan_text then adds the "p" as
          // text. The zero test comes first because strchr would count the terminating zero as
          // found.
          if (!at(i_ + 2) || !std::strchr("txi", at(i_ + 2))) return;
          skip_through_semicolon();
          break;
        case 'H': {
          const size_t from = i_ + 2;
          i_ = find_any(from, "xX;\\");
          double h = 0.0;
          const bool ok = number(from, i_, h);
          if (at(i_) == 'x' || at(i_) == 'X') {
            // With an "x" the number is a factor on the current height, so factors build up: from
            // 2.5, "\H0.7x;" gives 1.75 and a second one 1.225. Without it the number replaces the
            // height.
            if (ok) cur_.height *= h;
            ++i_;
            if (at(i_)) ++i_;
          } else {
            if (ok) cur_.height = h;
            if (at(i_) == ';') ++i_;
          }
          break;
        }
        case 'C': {
          const size_t from = i_ + 2;
          // A backslash also ends the number and is left unread, so the next code is still seen.
          // The range is tested on the double before the cast, which drops a fraction: 1.9 picks
          // index 1.
          i_ = find_any(from, ";\\");
          double n = 0.0;
          // An index outside the palette leaves the colour as it is.
          if (number(from, i_, n) && n >= 0 && n < 256) gx_mtext_palette(int64_t(n), cur_.colour);
          if (at(i_) == ';') ++i_;
          break;
        }
        case 'L':
        case 'l':
          cur_.underline = true;
          i_ += 2;
          break;
        case 'O':
        case 'o':
          cur_.overline = true;
          i_ += 2;
          break;
        case 'S': stacked_code(); break;
        default: return;
      }
    }
  }

  // Reads a stack that starts a run of codes. "\S+0.1^-0.2;" gives the lower piece "-0.2" and then
  // the upper piece "+0.1". A slash makes no stack: "\S1/2;" comes out as the ordinary piece
  // "1/2".
  void stacked_code() {
    const size_t from = i_ + 2;
    const size_t stop = find_any(from, ";\\/^");
    if (at(stop) == '^') {
      const size_t lower_end = find_any(stop + 1, ";");
      const std::string upper = slice(from, stop), lower = slice(stop + 1, lower_end);
      i_ = at(lower_end) ? lower_end + 1 : lower_end;
      piece(lower, mtext_lower, false);
      piece(upper, mtext_upper, false);
      return;
    }
    unstacked(from);
  }

  // "\S" without a "^": the text up to ';', a backslash or the end is an ordinary piece.
  void unstacked(size_t from) {
    const size_t stop = find_any(from, ";\\");
    piece(slice(from, stop), mtext_plain, true);
    i_ = at(stop) ? stop + 1 : stop;
  }

  void stacked_text() {
    const size_t from = i_ + 2;
    // The text gathered so far must go out first, or it would land behind the stack that follows
    // it.
    flush();
    const size_t caret = find_any(from, "^");
    if (!at(caret)) {
      unstacked(from);
      return;
    }
    const size_t lower_end = find_any(caret + 1, ";");
    const std::string upper = slice(from, caret), lower = slice(caret + 1, lower_end);
    i_ = at(lower_end) ? lower_end + 1 : lower_end;
    piece(lower, mtext_lower, false);
    piece(upper, mtext_upper, false);
  }

  // Gathers text up to a space, brace, break, format code or the end, then returns to run.
  // Anything else, stacks included, is handled inside the loop.
  void scan_text() {
    for (;;) {
      const unsigned char c = static_cast<unsigned char>(at(i_));
      if (c == 0) {
        flush();
        return;
      }
      if (c == '}' || c == '{') {
        flush();
        if (c == '}') {
          const bool ttf = cur_.ttf;
          cur_ = start_;
          cur_.ttf = ttf;
        }
        ++i_;
        return;
      }
      if (c == ' ') {
        flush();
        const size_t from = i_;
        while (at(i_) == ' ') ++i_;
        // A run of blanks is one piece of its own: "ab  cd" gives "ab", two blanks and "cd".
        piece(slice(from, i_), mtext_plain, true);
        return;
      }
      if (zy::is_lead_byte(c)) {
        flush();
        // Both bytes are taken together, so a second byte equal to a backslash or brace is not
        // read as a code. A lead byte at the very end goes out alone, which keeps the position off
        // the terminating zero.
        const size_t n = at(i_ + 1) ? 2 : 1;
        piece(slice(i_, i_ + n), mtext_plain, true);
        i_ += n;
        continue;
      }
      if (c != '\\') {
        // The ordinary characters up to the next that the loop looks at, added at once.
        size_t end = i_ + 1;
        for (unsigned char d; (d = static_cast<unsigned char>(at(end))) != 0 && d != '}' &&
                              d != '{' && d != ' ' && d != '\\' && !zy::is_lead_byte(d);)
          ++end;
        pending_.append(s_ + i_, end - i_);
        i_ = end;
        continue;
      }
      const char k = at(i_ + 1);
      if (k == 'P') {
        flush();
        // The lines are switched off in this copy alone, so underlined text goes on underlined
        // after the break. Pushing directly also keeps the break out of the plain text.
        GX_Mtext_Format f = cur_;
        f.underline = f.overline = false;
        out_.push_back(GX_Mtext_Piece_Spec{"\n", f, mtext_plain});
        i_ += 2;
        return;
      }
      // Returns without moving on, leaving the code to code_run. Each letter listed here needs a
      // case there that consumes it, or run would loop forever.
      if (k && std::strchr("fFCLlAHOoWw", k)) {
        flush();
        return;
      }
      if (k == 'S' || k == 's') {
        stacked_text();
        continue;
      }
      if (k && std::strchr("UuMm", k) && at(i_ + 2) == '+') {
        // The stroke layout reads the escape itself.
        pending_ += '\\';
        // Steps past the backslash alone; the letter and the rest then pass as ordinary text, so
        // "\U+00B0" reaches the piece unchanged.
        ++i_;
        continue;
      }
      if (!k) {  // a backslash at the very end escapes nothing
        ++i_;
        continue;
      }
      if (k == '~') {  // a non-breaking space: a blank inside the word
        pending_ += ' ';
        i_ += 2;
        continue;
      }
      // Any other escaped character stands for itself: a doubled backslash gives one, and "\{"
      // gives a brace that opens no group.
      pending_ += k;
      i_ += 2;
    }
  }

  const char* s_;
  size_t i_ = 0;
  // Read again at each closing brace, which brings its values back.
  const GX_Mtext_Format& start_;
  GX_Mtext_Format cur_;
  std::vector<GX_Mtext_Piece_Spec>& out_;
  std::string* plain_;  // null: not made
  // Ordinary characters not yet made into a piece; empty whenever scan_text is not running.
  std::string pending_;
};

}  // namespace

void gx_mtext_parse(const char* s, const GX_Mtext_Format& start,
                    std::vector<GX_Mtext_Piece_Spec>& pieces, std::string& plain) {
  // The outputs are emptied before anything is read, so the string must not lie in `plain`, nor
  // the start format in `pieces`. A null or empty string leaves both empty.
  pieces.clear();
  plain.clear();
  if (!s || !*s) return;
  // About a piece for every three bytes of ordinary text: the lists seldom grow.
  const size_t n = std::strlen(s);
  pieces.reserve(n / 3 + 4);
  // Each byte of plain text uses up at least one byte of the string, so this reserve is enough.
  plain.reserve(n);
  Parser(s, start, pieces, &plain).run();
}

void gx_mtext_parse_pieces(const char* s, const GX_Mtext_Format& start,
                           std::vector<GX_Mtext_Piece_Spec>& pieces) {
  pieces.clear();
  if (!s || !*s) return;
  Parser(s, start, pieces, nullptr).run();
}

// True when the string changes no format: "A\PB" passes, while "A\~B", a tab, a byte above 0x7E or
// a lone backslash at the end fails. An empty string passes.
bool gx_mtext_plain(std::string_view s) {
  // Bytes that may stand anywhere: printable ASCII but for the backslash and braces.
  static constexpr auto kPlain = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c <= 0x7E; ++c) t[size_t(c)] = c != '\\' && c != '{' && c != '}';
    return t;
  }();
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (kPlain[c]) continue;
    if (c != '\\' || i + 1 == s.size() || s[i + 1] != 'P') return false;
    ++i;
  }
  return true;
}

// The table is built on the first call. An index outside 0 to 255 returns false and leaves `out`
// untouched.
bool gx_mtext_palette(int64_t index, COLORREF& out) {
  static const std::array<COLORREF, 256> palette = make_palette();
  if (index < 0 || index > 255) return false;
  out = palette[size_t(index)];
  return true;
}

// Ignores case and returns null for a null, empty or unlisted face. The result points at a
// constant string, which the caller must not free.
const char* gx_mtext_face_file(const char* face) {
  if (!face || !*face) return nullptr;
  for (const Face_File& f : kFaces)
    if (strcasecmp(f.face, face) == 0) return f.file;
  return nullptr;
}
