/*
 * Turns code/value pairs into DXF bytes, as text or binary. Most public writers check the value
 * against the kind its code implies, then call putCode() and the matching put function, which a
 * derived sink encodes. The bytes of both forms pass through raw() into one shared buffer, which
 * empties into the stream on reaching kFlushAt. The destructor does not flush, so flush() must be
 * called after the last group.
 */
#include "exchange/kit/dxf_sink.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "exchange/kit/db_database.h"
#include "exchange/kit/od_error.h"

namespace {

constexpr size_t kFlushAt = 1 << 16;

bool in(int c, int lo, int hi) { return c >= lo && c <= hi; }

// Control characters would end a line (ASCII) or a value (binary): they travel as "^" and
// the character 64 places up, the files' own notation.
OdString caretEscaped(std::u16string_view s) {
  OdString out;
  out.reserve(s.size());
  for (char16_t c : s) {
    if (c < 0x20) {
      out += u'^';
      // A line feed, 0x0A, becomes "^J", since 0x0A + 0x40 is 0x4A.
      out += char16_t(c + 0x40);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

OdDxfValueKind odDxfKindOf(int c) {
  using K = OdDxfValueKind;
  // Handles are tested first because code 5 also lies in the string range 0 to 9 below.
  if (c == 5 || c == 105 || in(c, 320, 369) || in(c, 390, 399) || in(c, 480, 481) ||
      c == 1005)
    return K::kHandle;
  if (in(c, 0, 9) || in(c, 100, 102) || in(c, 300, 309) || in(c, 410, 419) ||
      in(c, 430, 439) || in(c, 470, 479) || c == 999 || in(c, 1000, 1003) ||
      in(c, 1006, 1009))
    return K::kString;
  if (in(c, 310, 319) || c == 1004) return K::kBinary;
  if (in(c, 10, 59) || in(c, 110, 149) || in(c, 210, 239) || in(c, 460, 469) ||
      in(c, 1010, 1059))
    return K::kDouble;
  if (in(c, 60, 79) || in(c, 170, 179) || in(c, 270, 289) || in(c, 370, 389) ||
      in(c, 400, 409) || in(c, 1060, 1070))
    return K::kInt16;
  if (in(c, 90, 99) || in(c, 420, 429) || in(c, 440, 459) || c == 1071) return K::kInt32;
  if (in(c, 160, 169)) return K::kInt64;
  if (in(c, 290, 299)) return K::kBool;
  // A code in none of the ranges, such as 80 or 103, has no kind and is refused.
  odThrow(eInvalidInput);
}

std::string odDxfFormatDouble(double v, int digits) {
  if (!std::isfinite(v)) odThrow(eInvalidInput);
  if (v == 0) return "0.0";  // also -0: files have no negative zero
  // Formatted in place: this runs for every real of a file.
  char buf[64];
  auto fmt = [&](int prec) {
    auto r = prec > 0 ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, prec)
                      : std::to_chars(buf, buf + sizeof buf, v);
    return std::string_view(buf, size_t(r.ptr - buf));
  };
  // A digit count outside 1 to 16 is taken as 17, which is enough for a double to read back
  // exactly.
  std::string_view s = fmt(digits > 0 && digits < 17 ? digits : 17);
  double back = 0;
  std::from_chars(s.data(), s.data() + s.size(), back);
  // With 16 digits, 0.1 + 0.2 first gives "0.3", which reads back as another double, so it is
  // formatted again as "0.30000000000000004".
  if (back != v) s = fmt(0);  // shortest text that reads back exactly
  const size_t e = s.find('e');
  const std::string_view mant = s.substr(0, e);
  const std::string_view expo = e == std::string_view::npos ? std::string_view() : s.substr(e + 1);
  std::string out;
  out.reserve(s.size() + 3);
  out += mant;
  // The point goes on the mantissa, ahead of the exponent: "1e+20" becomes "1.0E+20".
  if (mant.find('.') == std::string_view::npos) out += ".0";
  if (!expo.empty()) {
    out += 'E';
    out += expo;
  }
  return out;
}

OdDxfSink::OdDxfSink(OdStreamBuf* stream, OdCodePageId codePage, bool utf8)
    : stream_(stream), codePage_(codePage), utf8_(utf8) {
  if (!stream) odThrow(eNullObjectPointer);
  // raw() appends before it tests the size, so the extra 4096 bytes let a write cross kFlushAt
  // without reallocating.
  buf_.reserve(kFlushAt + 4096);
}

std::string OdDxfSink::encode(std::u16string_view s) const {
  // Plain ASCII without escapes is the same in every encoding the files use.
  bool plain = true;
  for (char16_t c : s)
    if (c < 0x20 || c >= 0x80 || c == u'\\') {
      plain = false;
      break;
    }
  if (plain) return std::string(s.begin(), s.end());
  // The text's escapes become its characters: a UTF-8 file holds every character itself, a
  // code-page file escapes again what its page lacks, in the form every reader takes.
  const OdString chars = odResolveTextEscapes(caretEscaped(s));
  return utf8_ ? odUtf8(chars) : odEncode(chars, codePage_);
}

void OdDxfSink::raw(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  buf_.insert(buf_.end(), b, b + n);
  if (buf_.size() >= kFlushAt) flush();
}

void OdDxfSink::flush() {
  size_t done = 0;
  while (done < buf_.size()) {
    // The count passed to the stream is 32 bits wide, so larger buffers go out in pieces of at
    // most 1 GiB.
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(buf_.size() - done, 1u << 30));
    stream_->putBytes(buf_.data() + done, n);
    done += n;
  }
  buf_.clear();
}

void OdDxfSink::str(int code, std::u16string_view s) {
  // The kind is checked before putCode(), so that a refused code leaves no code without its value
  // in the output.
  if (odDxfKindOf(code) != OdDxfValueKind::kString) odThrow(eInvalidInput);
  putCode(code);
  putString(code, encode(s));
}

void OdDxfSink::i(int code, int64_t v) {
  OdDxfValueKind k = odDxfKindOf(code);
  // An integer given for a real code is written as a real, so 5 under code 40 comes out as "5.0"
  // in ASCII.
  if (k == OdDxfValueKind::kDouble) return d(code, double(v));
  if (k != OdDxfValueKind::kInt16 && k != OdDxfValueKind::kInt32 &&
      k != OdDxfValueKind::kInt64 && k != OdDxfValueKind::kBool)
    odThrow(eInvalidInput);
  putCode(code);
  putInt(code, k, v);
}

void OdDxfSink::d(int code, double v) {
  if (odDxfKindOf(code) != OdDxfValueKind::kDouble || !std::isfinite(v)) odThrow(eInvalidInput);
  putCode(code);
  putDouble(code, v);
}

void OdDxfSink::pt(int code, const OdGePoint3d& p, int dims) {
  // Code 10 gives 10, 20 and 30, and code 210 gives 210, 220 and 230. Each coordinate passes d()'s
  // own checks in turn.
  d(code, p.x);
  d(code + 10, p.y);
  if (dims == 3) d(code + 20, p.z);
}

void OdDxfSink::handle(int code, uint64_t h) {
  if (odDxfKindOf(code) != OdDxfValueKind::kHandle) odThrow(eInvalidInput);
  if (written_) h = (*written_)(h);
  char hex[24];
  char* const end = std::to_chars(hex, hex + sizeof hex, h, 16).ptr;
  for (char* c = hex; c != end; ++c)
    if (*c >= 'a') *c = char(*c - 'a' + 'A');  // to_chars gives lower-case digits
  putCode(code);
  putString(code, std::string_view(hex, size_t(end - hex)));
}

void OdDxfSink::bin(int code, const uint8_t* data, size_t n) {
  // At 127 bytes the ASCII form is a line of 254 hex digits, and the length still fits the binary
  // form's single length byte.
  if (odDxfKindOf(code) != OdDxfValueKind::kBinary || n > 127) odThrow(eInvalidInput);
  putCode(code);
  putBinary(code, data, n);
}

// ---- ASCII ----

void OdDxfAsciiSink::line(std::string_view s) {
  raw(s);
  raw("\r\n", 2);
}

void OdDxfAsciiSink::putCode(int code) {
  // Right-aligned in three places.
  char b[16];
  // Digits start at b + 3 so that padding can be put in front of them in place: 0 becomes "  0",
  // 10 becomes " 10", and 1071 stays as it is.
  auto r = std::to_chars(b + 3, b + sizeof b, code);
  const size_t n = size_t(r.ptr - (b + 3));
  const size_t pad = n < 3 ? 3 - n : 0;
  std::memset(b + 3 - pad, ' ', pad);
  line(std::string_view(b + 3 - pad, n + pad));
}

void OdDxfAsciiSink::putString(int, std::string_view bytes) { line(bytes); }

void OdDxfAsciiSink::putInt(int, OdDxfValueKind kind, int64_t v) {
  // A value too wide for its kind keeps its low bits, matching the binary form: 40000 under a
  // 16-bit code is written as -25536.
  if (kind == OdDxfValueKind::kInt16) v = int16_t(v);
  else if (kind == OdDxfValueKind::kInt32) v = int32_t(v);
  else if (kind == OdDxfValueKind::kBool) v = v ? 1 : 0;
  char b[32];
  auto r = std::to_chars(b, b + sizeof b, v);
  // Integers are right-aligned in six places, as the files traditionally have them.
  std::string s(b, r.ptr);
  if (s.size() < 6) s.insert(0, 6 - s.size(), ' ');
  line(s);
}

void OdDxfAsciiSink::putDouble(int, double v) { line(odDxfFormatDouble(v, precision_)); }

void OdDxfAsciiSink::putBinary(int, const uint8_t* data, size_t n) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(2 * n);
  for (size_t k = 0; k < n; ++k) {
    s += kHex[data[k] >> 4];
    s += kHex[data[k] & 15];
  }
  line(s);
}

// ---- Binary ----

OdDxfBinarySink::OdDxfBinarySink(OdStreamBuf* stream, OdCodePageId cp, bool utf8,
                                 bool oneByteCodes)
    : OdDxfSink(stream, cp, utf8), oneByte_(oneByteCodes) {
  // Buffered during construction, so the sentinel precedes every group.
  raw(kSentinel);
}

template <class T>
static void putLE(std::string& out, T v) {
  // Shifting the value rather than copying its memory gives little-endian bytes whatever the
  // host's byte order.
  for (size_t k = 0; k < sizeof(T); ++k) out += char((uint64_t(v) >> (8 * k)) & 0xFF);
}

void OdDxfBinarySink::putCode(int code) {
  std::string b;
  if (oneByte_) {
    // 255 is the marker for a long code, so code 255 itself takes the long form too. Code 1071
    // (0x042F) becomes FF 2F 04, or just 2F 04 when codes are two bytes wide.
    if (code < 255) {
      b += char(code);
      return raw(b);
    }
    b += char(255);
  }
  putLE<uint16_t>(b, uint16_t(code));
  raw(b);
}

void OdDxfBinarySink::putString(int, std::string_view bytes) {
  // A zero byte would end the value early; the caret escape keeps texts free of them.
  raw(bytes.data(), strnlen(bytes.data(), bytes.size()));
  // The length is explicit because a string_view made from "\0" would be empty and write no
  // terminator.
  raw("\0", 1);
}

void OdDxfBinarySink::putInt(int, OdDxfValueKind kind, int64_t v) {
  std::string b;
  switch (kind) {
    case OdDxfValueKind::kInt16: putLE<uint16_t>(b, uint16_t(v)); break;
    case OdDxfValueKind::kInt32: putLE<uint32_t>(b, uint32_t(v)); break;
    case OdDxfValueKind::kBool: b += char(v ? 1 : 0); break;
    // Only kInt64 gets here, since i() lets no other kinds through than the integer and boolean
    // ones.
    default: putLE<uint64_t>(b, uint64_t(v)); break;
  }
  raw(b);
}

void OdDxfBinarySink::putDouble(int, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  std::string b;
  putLE<uint64_t>(b, bits);
  raw(b);
}

void OdDxfBinarySink::putBinary(int, const uint8_t* data, size_t n) {
  const char len = char(n);
  raw(&len, 1);
  raw(data, n);
}
