/*
 * Reads SHP source text and compiles it to shape bytes. The parser walks the lines, gathers the
 * definition lines under each "*" header into one comma-separated text, and compiles that text
 * when the next header or the end of input arrives. Compiling first splits the text into numbers
 * and then encodes them command by command. A shape that fails is dropped and parsing goes on; the
 * first error is kept with its line. The search for sub-shape calls splits a shape's kept source
 * text in the same way.
 */
#include "kernel/text/gx_shp_source.h"

#include <cctype>
#include <cstdlib>
#include <optional>

namespace {

struct Item {
  long value;
  // A hexadecimal literal of four digits or more (a two-byte shape number).
  bool wide;
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// One number: optional sign, then decimal digits, or hexadecimal digits after a leading 0.
std::optional<Item> parse_number(std::string_view t) {
  t = trim(t);
  bool neg = false;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    neg = t.front() == '-';
    t.remove_prefix(1);
  }
  // Eight characters at most keep the value within a 32-bit long: the largest are 99999999 and
  // hexadecimal 0FFFFFFF.
  if (t.empty() || t.size() > 8) return std::nullopt;
  // "010" is 16 and "10" is ten; a lone "0" is plain zero.
  bool hex = t.size() > 1 && t.front() == '0';
  long v = 0;
  for (char c : t) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return std::nullopt;
    v = v * (hex ? 16 : 10) + d;
  }
  // The leading 0 counts towards the four digits, so 0041 is wide and 041 is not, though both are
  // 65.
  return Item{neg ? -v : v, hex && t.size() >= 4};
}

// Splits a definition text into numbers; parentheses only group and are dropped.
bool split_items(std::string_view text, std::vector<Item>& out) {
  size_t i = 0;
  while (i <= text.size()) {
    size_t comma = text.find(',', i);
    if (comma == std::string_view::npos) comma = text.size();
    std::string piece;
    for (char c : text.substr(i, comma - i))
      if (c != '(' && c != ')') piece += c;
    std::string_view t = trim(piece);
    // Empty pieces are skipped, so a trailing or doubled comma adds no number.
    if (!t.empty()) {
      std::optional<Item> n = parse_number(t);
      if (!n) return false;
      out.push_back(*n);
    }
    i = comma + 1;
  }
  return true;
}

// Compiles the items of one shape into bytes, following the command structure so that each
// operand gets its own encoding: displacements two's complement, arc directions as a sign
// bit over the magnitude.
class Compiler {
 public:
  // Keeps a reference to the items, which must outlive the compiler.
  Compiler(const std::vector<Item>& items, bool wide) : items_(items), wide_(wide) {}

  bool run(std::vector<uint8_t>& out) {
    while (k_ < items_.size()) {
      long c = items_[k_++].value;
      if (!raw(c, out)) return false;
      // Values from 16 up, and negative ones, are complete in one byte; the codes below 16 may
      // take operands.
      if (c >= 0x10 || c < 0) continue;
      switch (c) {
        case 3: case 4:
          if (!take_raw(out)) return false;
          break;
        case 7:
          if (!subshape(out)) return false;
          break;
        case 8:
          if (!take_signed(out) || !take_signed(out)) return false;
          break;
        case 9:
        case 13:
          for (;;) {
            // Both values of the pair are looked at before they are taken, so two items must
            // remain.
            if (k_ + 2 > items_.size()) return false;
            long dx = items_[k_].value, dy = items_[k_ + 1].value;
            if (!take_signed(out) || !take_signed(out)) return false;
            if (dx == 0 && dy == 0) break;
            // The closing 0,0 pair carries no bulge. After code 13, the items 2,3,10,0,0 are one
            // arc and the end.
            if (c == 13 && !take_signed(out)) return false;
          }
          break;
        case 10:
          if (!take_raw(out) || !take_arc(out)) return false;
          break;
        case 11:
          for (int j = 0; j < 4; ++j)
            if (!take_raw(out)) return false;
          if (!take_arc(out)) return false;
          break;
        case 12:
          for (int j = 0; j < 3; ++j)
            if (!take_signed(out)) return false;
          break;
        default:
          break;
      }
    }
    return true;
  }

 private:
  // Takes a byte in signed or unsigned form: -2 and 254 both give 254.
  static bool raw(long v, std::vector<uint8_t>& out) {
    if (v < -128 || v > 255) return false;
    out.push_back(uint8_t(v & 0xFF));
    return true;
  }
  bool take_raw(std::vector<uint8_t>& out) {
    if (k_ >= items_.size()) return false;
    return raw(items_[k_++].value, out);
  }
  bool take_signed(std::vector<uint8_t>& out) {
    if (k_ >= items_.size()) return false;
    long v = items_[k_++].value;
    // Values from 128 to 255 are refused, since as signed bytes they would read back negative.
    if (v < -128 || v > 127) return false;
    out.push_back(uint8_t(v & 0xFF));
    return true;
  }
  bool take_arc(std::vector<uint8_t>& out) {
    if (k_ >= items_.size()) return false;
    long v = items_[k_++].value;
    // The magnitude has seven bits, so -128 has no encoding. -024 is -36 and becomes 0x80 | 0x24 =
    // 0xA4; a positive value passes as it stands.
    if (v < -127 || v > 255) return false;
    out.push_back(v < 0 ? uint8_t(0x80 | (-v & 0x7F)) : uint8_t(v));
    return true;
  }
  bool subshape(std::vector<uint8_t>& out) {
    if (k_ >= items_.size()) return false;
    const Item& n = items_[k_];
    // In a wide font a full number is split high byte first: 300 becomes 1, 44, and 0041 becomes
    // 0, 65.
    if (wide_ && (n.wide || n.value > 255)) {
      if (n.value < 0 || n.value > 0xFFFF) return false;
      ++k_;
      out.push_back(uint8_t(n.value >> 8));
      out.push_back(uint8_t(n.value & 0xFF));
      return true;
    }
    // One byte here; in a wide font the next item is the low byte (or the extended form).
    return take_raw(out);
  }

  const std::vector<Item>& items_;
  bool wide_;
  size_t k_ = 0;
};

}  // namespace

std::vector<uint32_t> gx_shp_subshape_calls(std::string_view source, bool wide) {
  std::vector<Item> items;
  std::vector<uint32_t> out;
  if (!split_items(source, items)) return out;
  for (size_t k = 0; k + 1 < items.size(); ++k) {
    if (items[k].value != 7) continue;
    const Item& n = items[k + 1];
    // Mirrors the compiler's two forms: in a wide font 7,1,44 calls shape 1 * 256 + 44 = 300, the
    // same as 7,300.
    if (wide && !n.wide && n.value <= 255 && k + 2 < items.size())
      out.push_back(uint32_t(n.value & 0xFF) << 8 | uint32_t(items[k + 2].value & 0xFF));
    else if (n.value >= 0)
      out.push_back(uint32_t(n.value));
  }
  return out;
}

const GX_Shp_Shape* GX_Shp_Source::info() const {
  for (const GX_Shp_Shape& s : shapes_)
    if (s.number == 0) return &s;
  return nullptr;
}

bool GX_Shp_Source::parse(std::string_view text) {
  kind = shapes;
  ranges.clear();
  shapes_.clear();
  error.clear();
  error_line = 0;
  if (text.size() > kMaxText) {
    error = "file too large";
    return false;
  }
  // Later errors do not replace the first. An error may also stand beside a true result, when
  // other shapes were kept.
  auto note = [&](int line, const char* what) {
    if (error.empty()) {
      error = what;
      error_line = line;
    }
  };

  GX_Shp_Shape pending;
  bool have_pending = false;
  int pending_line = 0;
  auto finish = [&]() {
    if (!have_pending) return;
    // Cleared before any check, so each early return drops the shape for good.
    have_pending = false;
    std::vector<Item> items;
    if (!split_items(pending.source, items)) {
      note(pending_line, "bad number in shape bytes");
      return;
    }
    Compiler c(items, wide_subshapes());
    if (!c.run(pending.bytes) || pending.bytes.empty()) {
      note(pending_line, "shape bytes do not compile");
      return;
    }
    // Shape bytes must end in a zero, which is added when the source leaves it out.
    if (pending.bytes.back() != 0) pending.bytes.push_back(0);
    // The name, its zero and the bytes later share one record with a 16-bit length.
    if (pending.bytes.size() > 0xFFFF - pending.name.size() - 1) {
      note(pending_line, "shape too long");
      return;
    }
    if (shapes_.size() >= kMaxShapes) {
      note(pending_line, "too many shapes");
      return;
    }
    shapes_.push_back(std::move(pending));
  };

  size_t i = 0;
  int line_no = 0;
  bool first_line = true;
  while (i < text.size()) {
    size_t end = text.find('\n', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(i, end - i);
    i = end + 1;
    ++line_no;
    size_t semi = line.find(';');
    if (semi != std::string_view::npos) line = line.substr(0, semi);
    line = trim(line);
    if (line.empty()) continue;
    if (line.front() == '*') {
      // A new header ends the shape before it, which must be compiled before pending is
      // overwritten.
      finish();
      std::string_view head = line.substr(1);
      if (first_line && head.substr(0, 7) == "BIGFONT") {
        kind = bigfont;
        std::vector<Item> items;
        split_items(trim(head.substr(7)), items);
        // The first two numbers are passed over and the rest taken in pairs:
        // "4000,2,081,09F,0E0,0FE" gives the ranges 0x81 to 0x9F and 0xE0 to 0xFE.
        for (size_t k = 2; k + 1 < items.size(); k += 2) {
          ranges.push_back(uint16_t(items[k].value));
          ranges.push_back(uint16_t(items[k + 1].value));
        }
        first_line = false;
        continue;
      }
      first_line = false;
      // In "*65,9,A" the number is 65 and the name "A"; the byte count between them is not read.
      size_t c1 = head.find(',');
      std::string_view num = trim(head.substr(0, c1));
      std::string name;
      if (c1 != std::string_view::npos) {
        size_t c2 = head.find(',', c1 + 1);
        if (c2 != std::string_view::npos) name = std::string(trim(head.substr(c2 + 1)));
      }
      pending = GX_Shp_Shape();
      if (num.size() == 7 && (num == "UNIFONT" || num == "unifont")) {
        kind = unifont;
        // Number 0 makes this record the one info() finds.
        pending.number = 0;
      } else {
        std::optional<Item> n = parse_number(num);
        if (!n || n->value < 0 || n->value > 0xFFFF) {
          note(line_no, "bad shape number");
          // No shape is pending now, so the byte lines under this header are skipped too.
          continue;
        }
        pending.number = uint32_t(n->value);
      }
      pending.name = name;
      have_pending = true;
      pending_line = line_no;
      continue;
    }
    first_line = false;
    if (!have_pending) {
      note(line_no, "shape bytes without a header");
      continue;
    }
    // A line that ends without a comma gets one, so that 3 and 4 on two lines do not join into 34.
    if (!pending.source.empty() && pending.source.back() != ',') pending.source += ',';
    pending.source += std::string(line);
  }
  // No header follows the last shape, so it is compiled here.
  finish();
  return !shapes_.empty();
}
