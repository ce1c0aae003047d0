/*
 * Writes an OdW2dDocument as a W2D graphics stream and reads such a stream back into one. The
 * format is stateful in both directions: layer, colour, fill and the last point set by one opcode
 * hold for those that follow. Writer and Reader must therefore start from the same state and move
 * their last point at the same places, or relative coordinates drift apart. Reader takes one
 * opcode after another until the trailer, damage or the building budget stops it, and keeps what
 * it has read with a warning in the document. A bad header, in contrast, raises before any opcode
 * is read.
 */
#include "exchange/kit/dwf/dwf_w2d.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "exchange/kit/dwf/dwf_limits.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_work.h"

namespace {

// Counts of a binary opcode: 1..255 in one byte, else 0 and (count - 256) in two.
constexpr size_t kMaxBinaryCount = 255 + 65536;

// The argument is 64 bits wide so that the difference of two 32-bit coordinates can be tested
// without overflowing first.
bool fits16(int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; }
bool fits32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Emits a document's primitives as opcodes, writing layer, colour and fill only where they change.
// Its initial state of layer 0, fill off and a default last point is the one Reader begins with.
class Writer {
 public:
  Writer(OdW2dEncoding enc, std::string& out) : enc_(enc), s_(out) {}

  void put(const OdW2dDocument& doc) {
    if (doc.hasUnits) units(doc);
    if (doc.hasColorMap) colorMap(doc.colorMap);
    for (const OdW2dPrim& p : doc.prims) {
      layer(doc, p.layer);
      color(p.color);
      // Polyline and polygon share their opcodes; the fill state written just before is what tells
      // them apart when read. Text leaves the fill as it is, since its opcode does not depend on
      // it.
      switch (p.kind) {
        case OdW2dPrim::kLine: fill(false), line(p); break;
        case OdW2dPrim::kPolyline: fill(false), polyline(p.pts); break;
        case OdW2dPrim::kPolygon: fill(true), polyline(p.pts); break;
        case OdW2dPrim::kCircle:
        case OdW2dPrim::kArc: fill(false), circle(p); break;
        case OdW2dPrim::kEllipse: fill(false), ellipse(p); break;
        case OdW2dPrim::kText: text(p); break;
      }
    }
    if (fill_) ascii("f");
  }

 private:
  bool asciiOnly() const { return enc_ == OdW2dEncoding::kAscii; }
  bool compact() const { return enc_ == OdW2dEncoding::kCompactBinary; }

  void byte(uint8_t b) { s_.push_back(char(b)); }
  // Low byte first, as Reader::u16 and Reader::u32 put them together.
  void u16(uint16_t v) { byte(uint8_t(v)), byte(uint8_t(v >> 8)); }
  void u32(uint32_t v) { u16(uint16_t(v)), u16(uint16_t(v >> 16)); }
  void num(int64_t v) {
    char buf[24];
    // to_chars writes no terminator, so its end pointer gives the length. A 64-bit integer needs
    // at most 20 characters.
    s_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
  }
  void real(double v) {
    char buf[32];
    // The shortest digits that read back as the same double, so the units transform survives a
    // round trip exactly.
    s_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
  }
  void ascii(const char* op) {
    s_ += op;
    if (asciiOnly()) s_ += '\n';
  }
  void pt(const OdW2dPoint& p) { num(p.x), s_ += ',', num(p.y); }
  // Deltas from the last point, as the binary forms store them.
  int64_t dx(const OdW2dPoint& p, const OdW2dPoint& from) const { return int64_t(p.x) - from.x; }
  int64_t dy(const OdW2dPoint& p, const OdW2dPoint& from) const { return int64_t(p.y) - from.y; }
  // Walks the chain without moving last_, because each delta counts from the point before it. From
  // 0, the points 30000 and 60000 fit 16 bits (30000 each), while a single 40000 does not.
  bool relFits(const std::vector<OdW2dPoint>& pts, bool (*fits)(int64_t)) const {
    OdW2dPoint from = last_;
    for (const OdW2dPoint& p : pts) {
      if (!fits(dx(p, from)) || !fits(dy(p, from))) return false;
      from = p;
    }
    return true;
  }
  // The casts would cut larger values, so relFits or an equal test has to pass first. last_ moves
  // with each point.
  void rel(const std::vector<OdW2dPoint>& pts, bool shortForm) {
    for (const OdW2dPoint& p : pts) {
      if (shortForm) {
        u16(uint16_t(int16_t(dx(p, last_)))), u16(uint16_t(int16_t(dy(p, last_))));
      } else {
        u32(uint32_t(int32_t(dx(p, last_)))), u32(uint32_t(int32_t(dy(p, last_))));
      }
      last_ = p;
    }
  }
  // 255 is the single byte 255; 300 is a 0 followed by 44 in two bytes. A count of 0 would look
  // like the start of the long form, so callers pass at least 1 and at most kMaxBinaryCount.
  void count(size_t n) {
    if (n < 256) {
      byte(uint8_t(n));
    } else {
      byte(0), u16(uint16_t(n - 256));
    }
  }

  void units(const OdW2dDocument& doc) {
    s_ += "(Units ";
    s_ += doc.unitsName.empty() ? "mm" : doc.unitsName;
    s_ += " (";
    for (int r = 0; r < 4; ++r) {
      s_ += '(';
      for (int c = 0; c < 4; ++c) {
        if (c) s_ += ',';
        real(doc.units[size_t(r * 4 + c)]);
      }
      s_ += ')';
    }
    s_ += "))\n";
  }
  void colorMap(const std::array<uint32_t, 256>& map) {
    s_ += "(ColorMap 256";
    for (uint32_t c : map) {
      s_ += ' ';
      // The top byte goes last, where colorMapOp expects it.
      num((c >> 16) & 255), s_ += ',', num((c >> 8) & 255), s_ += ',', num(c & 255);
      s_ += ',', num(c >> 24);
    }
    s_ += ")\n";
  }
  void layer(const OdW2dDocument& doc, int number) {
    // Layer 0 is where the reader starts, so primitives at the front of the stream on that layer
    // need no opcode.
    if (number == layer_) return;
    layer_ = number;
    s_ += "(Layer ";
    num(number);
    for (const OdW2dLayer& l : doc.layers) {
      if (l.number != number) continue;
      // The name is repeated whenever the layer is selected again; the reader puts it on the entry
      // that the number already has.
      if (!l.name.empty()) s_ += ' ', name(l.name);
      break;
    }
    s_ += ")\n";
  }
  // ASCII names go quoted; others as a counted block of UTF-16 units.
  void name(const std::u16string& n) {
    // The reader knows no escapes: a quote inside the name would end it early.
    const bool plain = std::all_of(n.begin(), n.end(), [](char16_t c) {
      return c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\';
    });
    if (plain) {
      s_ += '"';
      for (char16_t c : n) s_ += char(c);
      s_ += '"';
      return;
    }
    s_ += '{';
    // The length is in bytes, two for each unit. It lets the reader step over raw data in which a
    // byte may happen to equal ')' or '"'.
    u32(uint32_t(n.size() * 2));
    for (char16_t c : n) u16(uint16_t(c));
    s_ += '}';
  }
  void color(const OdW2dColor& c) {
    // haveColor_ forces out the first colour even when it equals the default one.
    if (haveColor_ && c == color_) return;
    haveColor_ = true, color_ = c;
    if (c.indexed) {
      if (asciiOnly()) {
        s_ += "C ", num(c.index), s_ += '\n';
      } else {
        byte('c'), byte(c.index);
      }
    } else if (asciiOnly()) {
      s_ += "(Color ";
      num(c.r), s_ += ',', num(c.g), s_ += ',', num(c.b), s_ += ',', num(c.a);
      s_ += ")\n";
    } else {
      byte(0x03), byte(c.r), byte(c.g), byte(c.b), byte(c.a);
    }
  }
  void fill(bool on) {
    if (on == fill_) return;
    fill_ = on;
    ascii(on ? "F" : "f");
  }

  void line(const OdW2dPrim& p) {
    if (p.pts.size() != 2) return;
    // Coordinates from -2000000000 to 2000000000 differ by more than 32 bits can hold, so such a
    // line takes the ASCII form with absolute points, even in a binary stream.
    if (asciiOnly() || !relFits(p.pts, fits32)) {
      s_ += "L ", pt(p.pts[0]), s_ += ' ', pt(p.pts[1]), s_ += '\n';
      // Reading absolute points moves the reader's last point as well, so the writer follows.
      last_ = p.pts[1];
    } else if (compact() && relFits(p.pts, fits16)) {
      byte(0x0C), rel(p.pts, true);
    } else {
      byte('l'), rel(p.pts, false);
    }
  }
  void polyline(const std::vector<OdW2dPoint>& pts) {
    if (pts.size() < 2) return;
    // The ASCII form also takes over when there are more points than a binary count can express.
    if (asciiOnly() || pts.size() > kMaxBinaryCount || !relFits(pts, fits32)) {
      s_ += "P ", num(int64_t(pts.size()));
      for (const OdW2dPoint& p : pts) s_ += ' ', pt(p);
      s_ += '\n';
      last_ = pts.back();
      return;
    }
    const bool shortForm = compact() && relFits(pts, fits16);
    byte(shortForm ? 0x10 : 'p');
    count(pts.size());
    rel(pts, shortForm);
  }
  void circle(const OdW2dPrim& p) {
    if (p.pts.empty()) return;
    const OdW2dPoint c = p.pts[0];
    const bool whole = p.kind == OdW2dPrim::kCircle;
    if (asciiOnly() || !fits32(dx(c, last_)) || !fits32(dy(c, last_))) {
      s_ += "R ", pt(c), s_ += ',', num(p.radius), s_ += ' ';
      // A full circle goes out as 0,65536; the reader compares the two modulo 65536 and so finds a
      // whole turn.
      num(whole ? 0 : p.start), s_ += ',', num(whole ? 65536 : p.end), s_ += '\n';
      last_ = c;
      return;
    }
    if (!whole) {
      // The comma operator evaluates left to right, which fixes the order of the bytes. An arc has
      // just this 32-bit binary form, even in compact mode.
      byte(0x92), rel({c}, false), u32(p.radius), u16(p.start), u16(p.end);
    } else if (compact() && p.radius <= 0xFFFF && fits16(dx(c, last_)) && fits16(dy(c, last_))) {
      byte(0x12), rel({c}, true), u16(uint16_t(p.radius));
    } else {
      byte('r'), rel({c}, false), u32(p.radius);
    }
  }
  void ellipse(const OdW2dPrim& p) {
    if (p.pts.empty()) return;
    const OdW2dPoint c = p.pts[0];
    if (asciiOnly() || !fits32(dx(c, last_)) || !fits32(dy(c, last_))) {
      s_ += "E ", pt(c), s_ += ' ', num(p.radius), s_ += ',', num(p.radius2), s_ += ' ';
      num(p.start), s_ += ',', num(p.end), s_ += ' ', num(p.tilt), s_ += '\n';
      last_ = c;
      return;
    }
    // There is no 16-bit form for an ellipse, so compact streams use this one too.
    byte('e'), rel({c}, false), u32(p.radius), u32(p.radius2);
    u16(p.start), u16(p.end), u16(p.tilt);
  }
  // Text has only a binary form; ASCII streams carry it as such (mixing is allowed).
  void text(const OdW2dPrim& p) {
    if (p.pts.empty() || p.text.empty()) return;
    // Longer texts are cut to what the count can express, 65791 units.
    const size_t n = std::min(p.text.size(), kMaxBinaryCount);
    const OdW2dPoint c = p.pts[0];
    // With no ASCII form to fall back on, a text too far from the last point is not written.
    if (!fits32(dx(c, last_)) || !fits32(dy(c, last_))) return;
    byte(0x18), u32(uint32_t(p.rotation)), u32(uint32_t(p.height)), rel({c}, false);
    count(n);
    for (size_t i = 0; i < n; ++i) u16(uint16_t(p.text[i]));
    if (asciiOnly()) s_ += '\n';
  }

  OdW2dEncoding enc_;
  std::string& s_;
  // The point the next binary delta counts from; it has to match Reader::last_ at the same place
  // in the stream.
  OdW2dPoint last_;
  int layer_ = 0;
  bool fill_ = false;
  bool haveColor_ = false;
  OdW2dColor color_;
};

// ---- reading ----

class Reader {
 public:
  // The bytes and the document are referenced, not copied, and must outlive the reader.
  Reader(const uint8_t* data, size_t size, OdW2dDocument& doc)
      : p_(data), end_(data + size), begin_(data), doc_(doc) {}

  void run() {
    while (true) {
      odCheckWork();
      skipSpace();
      // What was read up to here stays in the document; a missing trailer costs only a warning.
      if (p_ >= end_) {
        warn("the stream ends without its trailer");
        return;
      }
      const uint8_t op = *p_++;
      if (!opcode(op)) return;
      if (!doc_.prims.empty() && doc_.prims.size() > counted_) {
        // Adds the weight of the primitives new since the last opcode, so the sum need not be
        // formed afresh each time.
        for (; counted_ < doc_.prims.size(); ++counted_)
          built_ += odW2dBuiltBytes(doc_.prims[counted_]);
        // The budget is 536870912 bytes and a line weighs 1216, so 441505 lines fit and the next
        // one ends the reading.
        if (built_ > DwfReadLimits::kMaxBuiltBytes) {
          // The primitive that crossed the budget goes too: what is kept fits it.
          while (built_ > DwfReadLimits::kMaxBuiltBytes && !doc_.prims.empty()) {
            built_ -= odW2dBuiltBytes(doc_.prims.back());
            doc_.prims.pop_back();
          }
          warn("the stream would build more than " +
               std::to_string(DwfReadLimits::kMaxBuiltBytes >> 20) +
               " MB of drawing; the primitives after the first " +
               std::to_string(doc_.prims.size()) + " were left out");
          return;
        }
      }
    }
  }

 private:
  // Thrown by fail() after the warning is recorded. Caught in extendedAscii it costs one opcode;
  // caught in opcode() it ends the reading.
  struct Stop {};

  static std::array<uint32_t, 256> defaultMap() {
    std::array<uint32_t, 256> m{};
    // Entries beyond those a shorter map lists stay black with a top byte of 255.
    for (uint32_t& c : m) c = 0xFF000000u;
    return m;
  }
  // Measured against end_, which extendedAscii pulls in to the closing parenthesis, so the same
  // checks bound its operands.
  size_t left() const { return size_t(end_ - p_); }
  // Counts from the first byte after the 12-byte header, where odW2dRead starts the reader.
  size_t offset() const { return size_t(p_ - begin_); }
  void warn(const std::string& what) {
    doc_.warnings.push_back(what + " (byte " + std::to_string(offset()) + ")");
  }
  [[noreturn]] void fail(const std::string& what) {
    warn(what);
    throw Stop{};
  }
  void need(size_t n) {
    if (left() < n) fail("an opcode is cut short");
  }
  uint8_t u8() { return need(1), *p_++; }
  uint16_t u16() {
    need(2);
    const uint16_t v = uint16_t(p_[0] | p_[1] << 8);
    p_ += 2;
    return v;
  }
  uint32_t u32() {
    need(4);
    // Each byte is widened before the shift; a top byte of 128 or more would otherwise overflow a
    // signed int.
    const uint32_t v =
        uint32_t(p_[0]) | uint32_t(p_[1]) << 8 | uint32_t(p_[2]) << 16 | uint32_t(p_[3]) << 24;
    p_ += 4;
    return v;
  }
  int32_t i32() { return int32_t(u32()); }
  OdW2dPoint relPoint(bool shortForm) {
    // x and y are read in separate statements because their order in the stream matters.
    const int64_t x = shortForm ? int16_t(u16()) : i32();
    const int64_t y = shortForm ? int16_t(u16()) : i32();
    // Summed in 64 bits, so a last x of 2147483000 plus a delta of 1000 is caught instead of
    // wrapping.
    const int64_t ax = last_.x + x, ay = last_.y + y;
    if (!fits32(ax) || !fits32(ay)) fail("a point lies outside the logical space");
    last_ = {int32_t(ax), int32_t(ay)};
    return last_;
  }
  size_t binaryCount() {
    const size_t n = u8();
    // The reverse of Writer::count: 0 followed by 44 gives 300.
    return n ? n : size_t(u16()) + 256;
  }
  void skipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n')) ++p_;
  }
  int64_t asciiInt() {
    skipSpace();
    // from_chars accepts neither leading blanks nor a plus sign, so both are stepped over first.
    if (p_ < end_ && *p_ == '+') ++p_;
    int64_t v = 0;
    const auto [ptr, ec] =
        std::from_chars(reinterpret_cast<const char*>(p_), reinterpret_cast<const char*>(end_), v);
    if (ec != std::errc()) fail("a number is missing or too large");
    p_ = reinterpret_cast<const uint8_t*>(ptr);
    return v;
  }
  int32_t asciiInt32() {
    const int64_t v = asciiInt();
    if (!fits32(v)) fail("a number is too large");
    return int32_t(v);
  }
  void comma() {
    skipSpace();
    // The comma is optional: "1 2" reads as the same pair as "1,2".
    if (p_ < end_ && *p_ == ',') ++p_;
  }
  OdW2dPoint asciiPoint() {
    const int32_t x = asciiInt32();
    comma();
    const int32_t y = asciiInt32();
    // Absolute points set the last point too, so a binary opcode may follow an ASCII one.
    last_ = {x, y};
    return last_;
  }

  // Stamps the current layer and colour on a new primitive. The reference holds only until the
  // next add(), which may move the vector's contents.
  OdW2dPrim& add(OdW2dPrim::Kind k) {
    doc_.prims.emplace_back();
    OdW2dPrim& p = doc_.prims.back();
    p.kind = k, p.layer = layer_, p.color = color_;
    return p;
  }
  void addPoly(std::vector<OdW2dPoint> pts) {
    OdW2dPrim& p = add(fill_ ? OdW2dPrim::kPolygon : OdW2dPrim::kPolyline);
    p.pts = std::move(pts);
  }
  void addLine(const OdW2dPoint& a, const OdW2dPoint& b) {
    OdW2dPrim& p = add(OdW2dPrim::kLine);
    p.pts = {a, b};
  }
  void addArc(const OdW2dPoint& c, uint32_t r, uint32_t s, uint32_t e) {
    // Equal modulo a full turn means the whole circle, for 0,0 as for 0,65536. An arc from 16384
    // to 65536 is stored with end 0, the same direction.
    const bool whole = (s % 65536) == (e % 65536);
    OdW2dPrim& p = add(whole ? OdW2dPrim::kCircle : OdW2dPrim::kArc);
    p.pts = {c};
    p.radius = r, p.start = uint16_t(s), p.end = uint16_t(e);
  }

  // One opcode; false at the trailer or where the reading stops.
  bool opcode(uint8_t op) {
    try {
      switch (op) {
        case 'L': {
          // The two declarators are evaluated in order, so a is the first point in the stream.
          const OdW2dPoint a = asciiPoint(), b = asciiPoint();
          addLine(a, b);
          return true;
        }
        case 'l':
        case 0x0C: {
          const OdW2dPoint a = relPoint(op == 0x0C), b = relPoint(op == 0x0C);
          addLine(a, b);
          return true;
        }
        case 'P': {
          const int64_t n = asciiInt();
          // Each point needs at least "0,0" and a separator.
          if (n < 1 || size_t(n) > left() / 4 + 1) fail("a point count does not fit the stream");
          std::vector<OdW2dPoint> pts;
          // The check above ties the count to the bytes that are left, so a false count cannot
          // request a huge block.
          pts.reserve(size_t(n));
          for (int64_t i = 0; i < n; ++i) pts.push_back(asciiPoint());
          addPoly(std::move(pts));
          return true;
        }
        case 'p':
        case 0x10: {
          const size_t n = binaryCount();
          // A point takes 4 bytes in the short form and 8 in the long one; testing that first also
          // bounds the reservation.
          if (n > left() / (op == 0x10 ? 4 : 8)) fail("a point count does not fit the stream");
          std::vector<OdW2dPoint> pts;
          pts.reserve(n);
          for (size_t i = 0; i < n; ++i) pts.push_back(relPoint(op == 0x10));
          addPoly(std::move(pts));
          return true;
        }
        case 'R': {
          const OdW2dPoint c = asciiPoint();
          comma();
          const int64_t r = asciiInt();
          const int64_t s = asciiInt();
          comma();
          const int64_t e = asciiInt();
          // 65536 is let through because it is how a full turn is written. The radius uses the
          // full unsigned 32 bits, hence asciiInt rather than asciiInt32.
          if (r < 0 || r > UINT32_MAX || s < 0 || s > 65536 || e < 0 || e > 65536)
            fail("a circle is out of range");
          addArc(c, uint32_t(r), uint32_t(s), uint32_t(e));
          return true;
        }
        case 'r':
        case 0x12: {
          const OdW2dPoint c = relPoint(op == 0x12);
          const uint32_t r = op == 0x12 ? u16() : u32();
          // Equal angles make addArc store a circle.
          addArc(c, r, 0, 0);
          return true;
        }
        case 0x92: {
          const OdW2dPoint c = relPoint(false);
          const uint32_t r = u32();
          const uint16_t s = u16(), e = u16();
          addArc(c, r, s, e);
          return true;
        }
        case 'E': {
          const OdW2dPoint c = asciiPoint();
          const int64_t rh = asciiInt();
          comma();
          const int64_t rv = asciiInt();
          const int64_t s = asciiInt();
          comma();
          const int64_t e = asciiInt();
          const int64_t t = asciiInt();
          if (rh < 0 || rh > UINT32_MAX || rv < 0 || rv > UINT32_MAX || s < 0 || s > 65536 ||
              e < 0 || e > 65536 || t < 0 || t > 65536)
            fail("an ellipse is out of range");
          ellipse(c, uint32_t(rh), uint32_t(rv), uint32_t(s), uint32_t(e), uint32_t(t));
          return true;
        }
        case 'e': {
          const OdW2dPoint c = relPoint(false);
          const uint32_t rh = u32(), rv = u32();
          const uint16_t s = u16(), e = u16(), t = u16();
          ellipse(c, rh, rv, s, e, t);
          return true;
        }
        case 'C': {
          const int64_t i = asciiInt();
          if (i < 0 || i > 255) fail("a colour index is out of range");
          setIndex(uint8_t(i));
          return true;
        }
        case 'c': setIndex(u8()); return true;
        case 0x03: {
          const uint8_t r = u8(), g = u8(), b = u8(), a = u8();
          setRgba(r, g, b, a);
          return true;
        }
        case 0x06: {  // font: name, style byte, character set, pitch and family; not used
          const size_t n = binaryCount();
          need(n + 9);
          p_ += n + 9;
          return true;
        }
        case 'F': fill_ = true; return true;
        case 'f': fill_ = false; return true;
        case 0x18: {
          const int32_t rot = i32(), h = i32();
          const OdW2dPoint at = relPoint(false);
          const size_t n = binaryCount();
          // Tested before add(), so a text cut short leaves no half-filled primitive behind.
          if (n > left() / 2) fail("a text does not fit the stream");
          OdW2dPrim& p = add(OdW2dPrim::kText);
          p.pts = {at}, p.rotation = rot, p.height = h;
          p.text.resize(n);
          for (size_t i = 0; i < n; ++i) p.text[i] = char16_t(u16());
          return true;
        }
        case '(': return extendedAscii();
        case '{': {
          // The length covers everything after itself up to and including the closing brace, so
          // the contents can be skipped unread.
          const uint32_t n = u32();
          if (n < 3 || n > left()) fail("an extended binary opcode does not fit the stream");
          if (p_[n - 1] != '}') fail("an extended binary opcode is not closed");
          p_ += n;
          return true;
        }
        default: {
          // Steps back so that the byte offset in the warning names the opcode itself. The length
          // of an unknown opcode is not known, so reading cannot resume after it.
          --p_;
          char hex[8];
          std::snprintf(hex, sizeof hex, "0x%02X", op);
          warn(std::string("opcode ") + hex + " is not read; the rest of the stream was left out");
          return false;
        }
      }
    } catch (const Stop&) {
      return false;
    }
  }

  void ellipse(const OdW2dPoint& c, uint32_t rh, uint32_t rv, uint32_t s, uint32_t e, uint32_t t) {
    OdW2dPrim& p = add(OdW2dPrim::kEllipse);
    p.pts = {c};
    p.radius = rh, p.radius2 = rv;
    // A full turn is stored as 0,0, whichever pair the stream used, so users of the primitive can
    // simply test start against end.
    const bool whole = (s % 65536) == (e % 65536);
    p.start = whole ? 0 : uint16_t(s), p.end = whole ? 0 : uint16_t(e);
    p.tilt = uint16_t(t);
  }
  void setIndex(uint8_t i) {
    // Starting from a default colour clears the channels that a direct colour left behind.
    color_ = {};
    color_.indexed = true, color_.index = i;
  }
  void setRgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    color_ = {};
    color_.indexed = false, color_.r = r, color_.g = g, color_.b = b, color_.a = a;
  }

  // The name of an extended opcode, then its operands up to the matching ')'. Operands of
  // the opcodes read are parsed within the parentheses only; a bad one is warned about and
  // the opcode skipped.
  bool extendedAscii() {
    const uint8_t* nameStart = p_;
    while (p_ < end_ && (std::isalnum(*p_) || *p_ == '_')) ++p_;
    const std::string name(reinterpret_cast<const char*>(nameStart), size_t(p_ - nameStart));
    const uint8_t* body = p_;
    // The end is found before any operand is parsed, which is what makes a bad opcode skippable.
    // If no end is found, Stop passes to opcode() and the reading is over.
    skipToClose();
    if (name == "EndOfDWF") return false;
    const uint8_t* after = p_;
    const uint8_t* streamEnd = end_;
    // The limit becomes the closing parenthesis itself, so operand parsing cannot run into the
    // next opcode.
    p_ = body, end_ = after - 1;
    try {
      if (name == "Layer") {
        layerOp();
      } else if (name == "Color") {
        int32_t v[4];
        for (int k = 0; k < 4; ++k) {
          if (k) comma();
          v[k] = asciiInt32();
          if (v[k] < 0 || v[k] > 255) fail("a colour is out of range");
        }
        setRgba(uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3]));
      } else if (name == "ColorMap") {
        colorMapOp();
      } else if (name == "Units") {
        unitsOp();
      }
    } catch (const Stop&) {
    }
    // Reached after good and bad operands alike. An opcode with a name not listed above arrives
    // here with its body skipped.
    p_ = after, end_ = streamEnd;
    return true;
  }
  // Skips to the ')' that closes the current opcode, past nested ones, quoted strings and
  // counted blocks.
  void skipToClose() {
    size_t depth = 1;
    while (depth) {
      need(1);
      const uint8_t c = *p_++;
      if (c == '(') {
        ++depth;
      } else if (c == ')') {
        --depth;
      } else if (c == '"') {
        // Parentheses within quotes do not count: in (Layer 3 "a)b") the opcode ends at the second
        // ')'.
        while (true) {
          need(1);
          if (*p_++ == '"') break;
        }
      } else if (c == '{') {
        const uint32_t n = u32();
        if (n > left()) fail("a counted block does not fit the stream");
        p_ += n;
        need(1);
        if (*p_++ != '}') fail("a counted block is not closed");
      }
    }
  }
  // Takes a quoted string, a counted block of UTF-16 units or a bare word that ends at a blank, a
  // control character or a parenthesis. Bytes of the first and last kind become one unit each.
  std::u16string stringOperand() {
    skipSpace();
    std::u16string s;
    if (p_ < end_ && *p_ == '"') {
      ++p_;
      while (true) {
        need(1);
        const uint8_t c = *p_++;
        if (c == '"') break;
        s.push_back(char16_t(c));
      }
    } else if (p_ < end_ && *p_ == '{') {
      ++p_;
      const uint32_t n = u32();
      // An odd byte count cannot be made up of two-byte units.
      if (n > left() || n % 2) fail("a name does not fit the stream");
      for (uint32_t i = 0; i < n; i += 2) s.push_back(char16_t(u16()));
      need(1);
      if (*p_++ != '}') fail("a name is not closed");
    } else {
      while (p_<end_&& * p_> ' ' && *p_ != ')' && *p_ != '(') s.push_back(char16_t(*p_++));
    }
    return s;
  }
  void layerOp() {
    const int64_t n = asciiInt();
    if (n < 0 || n > 32767) fail("a layer number is out of range");
    // Takes effect at once: if the name then proves unreadable, the following primitives still go
    // to this layer.
    layer_ = int(n);
    skipSpace();
    std::u16string name;
    if (p_ < end_ && *p_ != ')') name = stringOperand();
    for (OdW2dLayer& l : doc_.layers) {
      if (l.number != layer_) continue;
      // Each number keeps a single entry. Selecting a layer again without a name leaves the old
      // one, and a new name applies to earlier primitives too, as they hold only the number.
      if (!name.empty()) l.name = name;
      return;
    }
    if (doc_.layers.size() >= DwfReadLimits::kMaxLayers) fail("too many layers");
    doc_.layers.push_back({layer_, name});
  }
  void colorMapOp() {
    const int64_t n = asciiInt();
    if (n < 1 || n > 256) fail("a colour map size is out of range");
    // Filled on the side and stored when complete, so a bad entry leaves the document's earlier
    // map as it was.
    std::array<uint32_t, 256> map = defaultMap();
    for (int64_t i = 0; i < n; ++i) {
      uint32_t v[4];
      for (int k = 0; k < 4; ++k) {
        if (k) comma();
        const int64_t x = asciiInt();
        if (x < 0 || x > 255) fail("a colour map entry is out of range");
        v[k] = uint32_t(x);
      }
      // "255,128,0,255" is stored as 0xFFFF8000: the fourth number on top, then red, green and
      // blue.
      map[size_t(i)] = v[3] << 24 | v[0] << 16 | v[1] << 8 | v[2];
    }
    doc_.colorMap = map, doc_.hasColorMap = true;
  }
  // "(Units name ((m00,m01,m02,m03)(...)(...)(...)))": sixteen numbers after the name.
  void unitsOp() {
    const std::u16string name = stringOperand();
    std::array<double, 16> m{};
    // Parentheses, commas and blanks between the numbers all count as separators. strchr also
    // matches the terminating zero of its list, so the extra test on *p_ keeps a zero byte from
    // being skipped.
    for (double& v : m) {
      while (p_ < end_ && std::strchr("(), \t\r\n", *p_) && *p_) ++p_;
      const auto [ptr, ec] = std::from_chars(reinterpret_cast<const char*>(p_),
                                             reinterpret_cast<const char*>(end_), v);
      // from_chars accepts "inf" and "nan" as numbers, hence the separate test for finite values.
      if (ec != std::errc() || !std::isfinite(v)) fail("a units transform could not be read");
      p_ = reinterpret_cast<const uint8_t*>(ptr);
    }
    doc_.units = m, doc_.hasUnits = true;
    doc_.unitsName.clear();
    for (char16_t c : name) doc_.unitsName.push_back(c < 0x80 ? char(c) : '?');
  }

  const uint8_t* p_;
  // Drawn in temporarily while the operands of an extended opcode are parsed.
  const uint8_t* end_;
  const uint8_t* begin_;
  OdW2dDocument& doc_;
  OdW2dPoint last_;
  int layer_ = 0;
  bool fill_ = false;
  OdW2dColor color_;
  // Primitives counted into built_ so far.
  size_t counted_ = 0;
  size_t built_ = 0;
};

}  // namespace

// A line weighs 1024 + 2 * 96 = 1216 bytes, a text of ten characters 1024 + 96 + 2560 = 3680.
// Reader adds and takes back the same figure, so a primitive must not change between the two.
size_t odW2dBuiltBytes(const OdW2dPrim& prim) {
  return DwfReadLimits::kBytesPerPrim + prim.pts.size() * DwfReadLimits::kBytesPerPoint +
         prim.text.size() * DwfReadLimits::kBytesPerChar;
}

std::string odW2dWrite(const OdW2dDocument& doc, OdW2dEncoding enc, const std::string& header) {
  // The header is the caller's and goes in unchanged; odW2dRead expects it to be 12 bytes long.
  std::string out = header;
  out.reserve(64 + doc.prims.size() * 24);
  Writer(enc, out).put(doc);
  out += "(EndOfDWF)";
  return out;
}

// The size is tested first, so the fixed offsets below lie within the data. "00.55" gives 55 and
// "06.00" gives 600; on failure *version is left untouched.
bool odW2dHeader(const uint8_t* data, size_t size, const char* tag, int* version) {
  // "(DWF V00.55)": the tag, a version of two two-digit numbers, a closing parenthesis.
  if (size < 12 || std::memcmp(data, "(", 1) != 0 || std::memcmp(data + 1, tag, 3) != 0 ||
      std::memcmp(data + 4, " V", 2) != 0 || data[8] != '.' || data[11] != ')')
    return false;
  const auto digit = [&](size_t i) { return data[i] >= '0' && data[i] <= '9'; };
  if (!digit(6) || !digit(7) || !digit(9) || !digit(10)) return false;
  if (version)
    *version =
        ((data[6] - '0') * 10 + (data[7] - '0')) * 100 + (data[9] - '0') * 10 + (data[10] - '0');
  return true;
}

int odW2dRead(const uint8_t* data, size_t size, OdW2dDocument& doc) {
  int version = 0;
  if (!data ||
      (!odW2dHeader(data, size, "DWF", &version) && !odW2dHeader(data, size, "W2D", &version)))
    odThrow(eUnknownFileType);
  // Damage from here on shows up in doc.warnings, so the returned version alone does not mean that
  // the whole stream was read.
  Reader(data + 12, size - 12, doc).run();
  return version;
}
