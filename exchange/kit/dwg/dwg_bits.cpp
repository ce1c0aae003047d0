/*
 * Decodes bit-packed DWG values from a borrowed byte span, finds a record's string stream and
 * computes the 16-bit checksum. Fixed-size reads advance one bit position; compressed values read
 * a selector, count or continuation bit to learn how much follows, and points, colours and texts
 * are built on both. Nothing marks where a value starts, so fields must be read in exactly the
 * stored order, even those whose result is dropped. An invalid code fails the reader just as
 * running out of bits does.
 */
#include "exchange/kit/dwg/dwg_bits.h"

#include <array>
#include <cstring>

// Codes 0xA and 0xC carry an offset: with `self` 0x50, code 0xC and value 3 name 0x4D.
uint64_t DwgHandleRef::absolute(uint64_t self) const {
  switch (code) {
    case 6:
      return self + 1;
    case 8:
      return self - 1;
    case 0xA:
      return self + value;
    case 0xC:
      return self - value;
    default:
      return value;  // 2..5 name the handle itself; 0 and others as stored
  }
}

// ---- Position -------------------------------------------------------------------------

void DwgBitReader::setBitPos(size_t bit) {
  if (failed_) return;
  if (bit > size_ * 8) return fail();
  pos_ = bit;
}

void DwgBitReader::limitBits(size_t bits) {
  if (bits >= size_ * 8) return;
  // Whole bytes only: the tail of a partial byte stays readable, which the handle stream
  // never needs and the data stream tolerates.
  size_ = (bits + 7) / 8;
  // Were the position left past the new end, bitsLeft() and need() would subtract it from a
  // smaller size and wrap to a huge count.
  if (pos_ > size_ * 8) fail();
}

// ---- Fixed-size values ------------------------------------------------------------------

// `bits` within the last eight bytes, where a whole word cannot be loaded.
uint32_t DwgBitReader::bitsNearEnd(int n) {
  // bits() has already checked that `n` bits are left. At offset 6 with n = 5, two bytes are
  // loaded and shifted right by 16 - 6 - 5 = 5, leaving the wanted bits lowest.
  const size_t byte = pos_ >> 3;
  const int off = int(pos_ & 7);
  const int nbytes = (off + n + 7) >> 3;  // at most 5
  uint64_t w = 0;
  for (int i = 0; i < nbytes; ++i) w = (w << 8) | data_[byte + i];
  w >>= (nbytes * 8 - off - n);
  pos_ += size_t(n);
  return uint32_t(w & ((uint64_t(1) << n) - 1));
}

int16_t DwgBitReader::rawShort() {
  // bits() puts the first byte on top while the file stores the low byte first: bytes 34 12 come
  // as 0x3412 and are swapped to 0x1234.
  if (bitsLeft() >= 16) return int16_t(__builtin_bswap16(uint16_t(bits(16))));
  uint32_t lo = rawChar();
  uint32_t hi = rawChar();
  return int16_t(uint16_t(lo | (hi << 8)));
}

int32_t DwgBitReader::rawLong() {
  if (bitsLeft() >= 32) return int32_t(__builtin_bswap32(bits(32)));
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(rawChar()) << (8 * i);
  return int32_t(v);
}

double DwgBitReader::rawDouble() {
  const size_t byte = pos_ >> 3;
  if (!failed_ && byte + 9 <= size_) {
    // Nine bytes hold the eight, shifted by the bit offset.
    uint64_t w;
    // With the stream's first bit swapped to the top, shifting left drops the bits already read;
    // the ninth byte fills the gap at the bottom, and the second swap restores the little-endian
    // layout.
    std::memcpy(&w, data_ + byte, 8);
    const int off = int(pos_ & 7);
    w = __builtin_bswap64(w) << off;
    if (off) w |= uint64_t(data_[byte + 8]) >> (8 - off);
    w = __builtin_bswap64(w);
    pos_ += 64;
    double d;
    std::memcpy(&d, &w, 8);
    return d;
  }
  uint8_t b[8];
  rawBytes(b, 8);
  double d;
  std::memcpy(&d, b, 8);  // the files are little-endian, as is every host we build for
  return d;
}

void DwgBitReader::rawBytes(uint8_t* out, size_t n) {
  if (!need(n * 8)) {
    std::memset(out, 0, n);
    return;
  }
  if ((pos_ & 7) == 0) {
    std::memcpy(out, data_ + (pos_ >> 3), n);
    pos_ += n * 8;
    return;
  }
  const uint8_t* p = data_ + (pos_ >> 3);
  const int off = int(pos_ & 7);
  // The last byte's low bits come from the byte after it, which `need` has shown is there.
  for (size_t i = 0; i < n; ++i) out[i] = uint8_t(p[i] << off | p[i + 1] >> (8 - off));
  pos_ += n * 8;
}

// ---- Compressed values ------------------------------------------------------------------

uint8_t DwgBitReader::bits3() {
  // The closing zero is kept in the result: 0 gives 0, 10 gives 2, 110 gives 6 and 111 gives 7.
  uint8_t v = 0;
  for (int i = 0; i < 3; ++i) {
    const bool b = bit();
    v = uint8_t((v << 1) | b);
    if (!b) break;
  }
  return v;
}

int16_t DwgBitReader::bitShort() {
  switch (bits2()) {
    case 0:
      return rawShort();
    case 1:
      return int16_t(rawChar());
    case 2:
      return 0;
    default:
      return 256;
  }
}

int32_t DwgBitReader::bitLong() {
  switch (bits2()) {
    case 0:
      return rawLong();
    case 1:
      return int32_t(rawChar());
    case 2:
      return 0;
    default:
      fail();
      return 0;  // code 3 is not used: the data is out of step
  }
}

uint64_t DwgBitReader::bitLongLong() {
  const uint32_t n = bits(3);
  uint64_t v = 0;
  for (uint32_t i = 0; i < n; ++i) v |= uint64_t(rawChar()) << (8 * i);
  return v;
}

double DwgBitReader::bitDouble() {
  switch (bits2()) {
    case 0:
      return rawDouble();
    case 1:
      return 1.0;
    case 2:
      return 0.0;
    default:
      fail();
      return 0.0;
  }
}

double DwgBitReader::defaultDouble(double def) {
  uint8_t b[8];
  std::memcpy(b, &def, 8);
  // `b` starts as the default and codes 1 and 2 replace only its low bytes, so sign and exponent
  // stay. Code 2 stores bytes 4 and 5 ahead of bytes 0 to 3, which fixes the order of its two
  // reads. On a failed reader the selector is 0 and the default comes back.
  switch (bits2()) {
    case 0:
      return def;
    case 1:
      rawBytes(b, 4);
      break;
    case 2:
      rawBytes(b + 4, 2);
      rawBytes(b, 4);
      break;
    default:
      return rawDouble();
  }
  double d;
  std::memcpy(&d, b, 8);
  return d;
}

uint64_t DwgBitReader::modularCharUnsigned() {
  uint64_t v = 0;
  // Groups of seven bits, lowest first: bytes 82 24 give 2 + (0x24 << 7) = 4610. Ten groups reach
  // past bit 63, so a tenth byte that still asks for more is an error.
  for (int i = 0, shift = 0; i < 10; ++i, shift += 7) {
    const uint8_t c = rawChar();
    if (shift < 64) v |= uint64_t(c & 0x7F) << shift;
    if (!(c & 0x80)) return v;
  }
  fail();
  return 0;
}

int64_t DwgBitReader::modularChar() {
  uint64_t v = 0;
  for (int i = 0, shift = 0; i < 10; ++i, shift += 7) {
    const uint8_t c = rawChar();
    if (!(c & 0x80)) {
      // The last byte carries the sign in its 0x40 bit.
      if (shift < 64) v |= uint64_t(c & 0x3F) << shift;
      // Bytes 85 4B give 5 + (0x0B << 7) = 1413, negated because 0x4B has 0x40 set.
      return (c & 0x40) ? -int64_t(v) : int64_t(v);
    }
    if (shift < 64) v |= uint64_t(c & 0x7F) << shift;
  }
  fail();
  return 0;
}

uint32_t DwgBitReader::modularShort() {
  uint32_t v = 0;
  for (int i = 0, shift = 0; i < 3; ++i, shift += 15) {
    const uint16_t w = uint16_t(rawShort());
    v |= uint32_t(w & 0x7FFF) << shift;
    if (!(w & 0x8000)) return v;
  }
  fail();
  return 0;
}

DwgHandleRef DwgBitReader::handle() {
  DwgHandleRef r;
  const uint8_t head = rawChar();
  r.code = head >> 4;
  const int n = head & 0x0F;
  // More than eight bytes would not fit the value. Head byte 42 followed by 01 2C is code 4 with
  // value 0x12C, high byte first, unlike bitLongLong.
  if (n > 8) {
    fail();
    return {};
  }
  for (int i = 0; i < n; ++i) r.value = (r.value << 8) | rawChar();
  return r;
}

// ---- Composite values -------------------------------------------------------------------

OdGePoint2d DwgBitReader::raw2d() {
  OdGePoint2d p;
  p.x = rawDouble();
  p.y = rawDouble();
  return p;
}

OdGePoint3d DwgBitReader::raw3d() {
  OdGePoint3d p;
  p.x = rawDouble();
  p.y = rawDouble();
  p.z = rawDouble();
  return p;
}

OdGePoint3d DwgBitReader::bit3d() {
  OdGePoint3d p;
  p.x = bitDouble();
  p.y = bitDouble();
  p.z = bitDouble();
  return p;
}

OdGePoint2d DwgBitReader::default2d(const OdGePoint2d& def) {
  OdGePoint2d p;
  p.x = defaultDouble(def.x);
  p.y = defaultDouble(def.y);
  return p;
}

OdGePoint3d DwgBitReader::default3d(const OdGePoint3d& def) {
  OdGePoint3d p;
  p.x = defaultDouble(def.x);
  p.y = defaultDouble(def.y);
  p.z = defaultDouble(def.z);
  return p;
}

OdGeVector3d DwgBitReader::extrusion(bool r2000) {
  // Before 2000 there is no flag bit; testing `r2000` first keeps bit() from consuming one.
  if (r2000 && bit()) return {0, 0, 1};
  OdGePoint3d p = bit3d();
  return {p.x, p.y, p.z};
}

double DwgBitReader::thickness(bool r2000) {
  if (r2000 && bit()) return 0.0;
  return bitDouble();
}

DwgColor DwgBitReader::cmColor(bool r2004, DwgBitReader* strings) {
  DwgColor c;
  c.index = bitShort();
  if (!r2004) return c;
  const uint32_t rgb = uint32_t(bitLong());
  // Each of the two flag bits announces a text, which must be read even though it is dropped, or
  // the next field would start in the wrong place.
  const uint8_t flags = rawChar();
  // Colour and book names are not kept.
  for (int bit : {1, 2})
    if (flags & bit) strings ? void(strings->text16()) : void(text8());
  // The top byte says what the rest means and overrides the index read above: 0xC3000005 gives
  // index 5. An unlisted one leaves that index in place.
  switch (rgb >> 24) {
    case 0xC0:
      c.index = 256;
      break;
    case 0xC1:
      c.index = 0;
      break;
    case 0xC2:
      c.hasRgb = true;
      c.rgb = rgb & 0xFFFFFF;
      break;
    case 0xC3:
      c.index = int16_t(rgb & 0xFF);
      break;
    case 0xC8:  // none, which the index form gives as 257
      c.index = 257;
      break;
    default:
      break;
  }
  return c;
}

DwgColor DwgBitReader::entityColor(bool* bookRef, DwgBitReader* strings) {
  DwgColor c;
  // The index takes nine bits so that 256 fits, and the high byte holds the flags. The two-bit
  // form of 256 thus reads as by layer with nothing following.
  const uint16_t raw = uint16_t(bitShort());
  const uint16_t flags = raw >> 8;
  c.index = int16_t(raw & 0x1FF);
  if (flags & 0x20) c.transparency = uint32_t(bitLong());
  if (bookRef) *bookRef = (flags & 0x40) != 0;
  if (flags & 0x40) {
    c.index = 256;  // a colour-book entry, named in the handle stream: kept as by layer
  } else if (flags & 0x80) {
    const uint32_t rgb = uint32_t(bitLong());
    if ((rgb >> 24) == 0xC2 || (rgb >> 24) == 0) {
      c.hasRgb = true;
      c.rgb = rgb & 0xFFFFFF;
    } else if ((rgb >> 24) == 0xC3) {
      c.index = int16_t(rgb & 0xFF);
    }
  }
  for (int bits : {0x41, 0x42})
    if ((flags & bits) == bits) strings ? void(strings->text16()) : void(text8());
  return c;
}

// ---- Text -------------------------------------------------------------------------------

std::string DwgBitReader::text8() {
  const size_t n = uint16_t(bitShort());
  if (!need(n * 8)) return {};
  std::string s(n, '\0');
  rawBytes(reinterpret_cast<uint8_t*>(s.data()), n);
  // Writers often count a terminating zero.
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

std::u16string DwgBitReader::text16() {
  // Without this the length read would fail an empty reader, such as odDwgStringStream returns for
  // a record without strings.
  if (size_ == 0 && !failed_) return {};
  const size_t n = uint16_t(bitShort());
  if (!need(n * 16)) return {};
  std::u16string s(n, u'\0');
  for (size_t i = 0; i < n; ++i) s[i] = char16_t(uint16_t(rawShort()));
  while (!s.empty() && s.back() == u'\0') s.pop_back();
  return s;
}

DwgBitReader odDwgStringStream(const DwgBitReader& r, size_t endBit, size_t* textsEnd) {
  DwgBitReader none(r.data(), 0);
  DwgBitReader s(r.data(), r.size());
  DwgBitReader failed = s;
  failed.fail();
  if (endBit == 0 || endBit > s.bitSize()) return failed;
  s.setBitPos(endBit - 1);
  if (!s.bit()) return none;
  if (endBit < 17) return failed;
  // The end is read backwards: flag, size, strings. With endBit 1000 and a size of 200, the flag
  // is bit 999, the size starts at 983 and the strings fill bits 783 to 982.
  size_t at = endBit - 17;
  s.setBitPos(at);
  size_t bits = uint16_t(s.rawShort());
  if (bits & 0x8000) {
    if (at < 16) return failed;
    at -= 16;
    s.setBitPos(at);
    bits = (bits & 0x7FFF) | size_t(uint16_t(s.rawShort())) << 15;
  }
  if (s.failed() || bits > at) return failed;
  if (textsEnd) *textsEnd = at;
  s.setBitPos(at - bits);
  s.limitBits(at);
  return s;
}

// ---- Checksum ---------------------------------------------------------------------------

namespace {

// Four tables, so that the checksum takes four bytes a step (the first is the usual one).
constexpr std::array<std::array<uint16_t, 256>, 4> makeCrcTables() {
  std::array<std::array<uint16_t, 256>, 4> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
    t[0][i] = uint16_t(c);
  }
  // Table k gives the effect of a byte with k more bytes after it, made by pushing one zero byte
  // through the entry of table k - 1.
  for (int k = 1; k < 4; ++k)
    for (unsigned i = 0; i < 256; ++i)
      t[size_t(k)][i] = uint16_t((t[size_t(k - 1)][i] >> 8) ^ t[0][t[size_t(k - 1)][i] & 0xFF]);
  return t;
}

constexpr auto kCrc = makeCrcTables();

}  // namespace

uint16_t odDwgCrc16(uint16_t seed, const uint8_t* data, size_t size) {
  uint32_t crc = seed;
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    // Only two of the four bytes meet the 16-bit remainder; the other two index their tables
    // directly. The first byte has three after it, hence table 3.
    crc ^= uint32_t(data[i]) | uint32_t(data[i + 1]) << 8;
    crc = kCrc[3][crc & 0xFF] ^ kCrc[2][(crc >> 8) & 0xFF] ^ kCrc[1][data[i + 2]] ^
          kCrc[0][data[i + 3]];
  }
  for (; i < size; ++i) crc = (crc >> 8) ^ kCrc[0][(crc ^ data[i]) & 0xFF];
  return uint16_t(crc);
}
