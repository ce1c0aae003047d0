/*
 * Packs values into a growing buffer at a bit position, choosing for compressed values a short
 * form that the matching read understands. Values end in bits() or, on a byte boundary, in a
 * memory copy; both make room first and then advance the position. A non-finite double or a text
 * cut to length does not stop the writing but is recorded, so the caller has to ask afterwards.
 * Texts can be gathered in a second writer and joined to the data at its end.
 */
#include "exchange/kit/dwg/dwg_bitwriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "exchange/kit/od_error.h"

// ---- Position and result ------------------------------------------------------------------

void DwgBitWriter::bits(uint32_t v, int n) {
  if (n <= 0 || n > 32) return;
  grow(size_t(n));
  while (n > 0) {
    const int off = int(pos_ & 7);
    const int room = 8 - off;
    const int take = n < room ? n : room;
    // Fills the current byte, then carries on in the next. The five bits 10110 written at offset 6
    // put 10 into the last two places and 110 at the top of the following byte.
    const uint32_t chunk = (v >> (n - take)) & ((1u << take) - 1);
    uint8_t& byte = buf_[pos_ >> 3];
    // Clear first: patching writes over bits already set.
    const uint8_t mask = uint8_t(((1u << take) - 1) << (room - take));
    byte = uint8_t((byte & ~mask) | (chunk << (room - take)));
    pos_ += size_t(take);
    n -= take;
  }
}

void DwgBitWriter::patchBits(size_t bit, uint32_t v, int n) {
  const size_t keep = pos_;
  pos_ = bit;
  bits(v, n);
  // The position returns to where writing had stopped, so a patch does not cut off what follows
  // it.
  pos_ = std::max(keep, pos_);
}

void DwgBitWriter::append(const DwgBitWriter& other) {
  if (other.pos_ == 0) return;
  if ((pos_ & 7) == 0) {
    grow(other.pos_);
    // A partial last byte is copied whole; the position counts only its used bits, and bits()
    // clears the others as it writes over them.
    std::memcpy(buf_.data() + (pos_ >> 3), other.buf_.data(), (other.pos_ + 7) >> 3);
    pos_ += other.pos_;
    return;
  }
  const size_t whole = other.pos_ >> 3;
  for (size_t i = 0; i < whole; ++i) bits(other.buf_[i], 8);
  if (const int rest = int(other.pos_ & 7)) bits(uint32_t(other.buf_[whole] >> (8 - rest)), rest);
}

// ---- Fixed-size values --------------------------------------------------------------------

void DwgBitWriter::rawShort(int v) {
  rawChar(v & 0xFF);
  rawChar((v >> 8) & 0xFF);
}

void DwgBitWriter::rawLong(int32_t v) {
  const uint32_t u = uint32_t(v);
  for (int i = 0; i < 4; ++i) rawChar(int((u >> (8 * i)) & 0xFF));
}

void DwgBitWriter::rawDouble(double v) {
  if (!std::isfinite(v)) nonFinite_ = true;
  uint8_t b[8];
  std::memcpy(b, &v, 8);  // little-endian, as the files
  rawBytes(b, 8);
}

void DwgBitWriter::rawBytes(const uint8_t* p, size_t n) {
  if (n == 0) return;
  if ((pos_ & 7) == 0) {
    grow(n * 8);
    std::memcpy(buf_.data() + (pos_ >> 3), p, n);
    pos_ += n * 8;
    return;
  }
  for (size_t i = 0; i < n; ++i) rawChar(p[i]);
}

// ---- Compressed values --------------------------------------------------------------------

void DwgBitWriter::bitShort(int v) {
  // Negative values are large as 16 bits and so take the raw form: -1 becomes 65535.
  const uint16_t u = uint16_t(v);
  if (u == 0) return bits2(2);
  if (u == 256) return bits2(3);
  if (u < 256) {
    bits2(1);
    return rawChar(u);
  }
  bits2(0);
  rawShort(u);
}

void DwgBitWriter::bitLong(int32_t v) {
  if (v == 0) return bits2(2);
  if (v > 0 && v < 256) {
    bits2(1);
    return rawChar(v);
  }
  bits2(0);
  rawLong(v);
}

void DwgBitWriter::bitLongLong(uint64_t v) {
  // Three bits count the bytes: seven at most.
  int n = 0;
  while (n < 7 && (v >> (8 * n)) != 0) ++n;
  bits(uint32_t(n), 3);
  for (int i = 0; i < n; ++i) rawChar(int((v >> (8 * i)) & 0xFF));
}

void DwgBitWriter::bitDouble(double v) {
  // Compared by bits: a negative zero keeps its sign.
  static constexpr double kZero = 0.0, kOne = 1.0;
  if (std::memcmp(&v, &kZero, 8) == 0) return bits2(2);
  if (std::memcmp(&v, &kOne, 8) == 0) return bits2(1);
  bits2(0);
  rawDouble(v);
}

void DwgBitWriter::defaultDouble(double v, double def) {
  // Tested here because the bytes below go through rawBytes, not rawDouble.
  if (!std::isfinite(v)) nonFinite_ = true;
  uint8_t b[8], d[8];
  std::memcpy(b, &v, 8);
  std::memcpy(d, &def, 8);
  if (std::memcmp(b, d, 8) == 0) return bits2(0);
  // Codes 0 to 3 cost 2, 34, 50 and 66 bits and are tried in that order. Against a default of 1.0,
  // the value 1 + 2^-20 differs in byte 4 but not in bytes 6 and 7, so it takes code 2.
  if (std::memcmp(b + 4, d + 4, 4) == 0) {
    bits2(1);
    return rawBytes(b, 4);
  }
  if (std::memcmp(b + 6, d + 6, 2) == 0) {
    bits2(2);
    rawBytes(b + 4, 2);
    return rawBytes(b, 4);
  }
  bits2(3);
  rawBytes(b, 8);
}

void DwgBitWriter::modularCharUnsigned(uint64_t v) {
  // 300 is written as AC 02; zero still takes one byte.
  while (v >= 0x80) {
    rawChar(int(0x80 | (v & 0x7F)));
    v >>= 7;
  }
  rawChar(int(v));
}

void DwgBitWriter::modularChar(int64_t v) {
  // The last byte holds six bits and the sign.
  uint64_t m = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  // Stops below 0x40, not 0x80, since that bit of the last byte is the sign: -100 becomes E4 and
  // then 40.
  while (m >= 0x40) {
    rawChar(int(0x80 | (m & 0x7F)));
    m >>= 7;
  }
  rawChar(int(m | (v < 0 ? 0x40 : 0)));
}

void DwgBitWriter::modularShort(uint32_t v) {
  while (v >= 0x8000) {
    rawShort(int(0x8000 | (v & 0x7FFF)));
    v >>= 15;
  }
  rawShort(int(v));
}

void DwgBitWriter::handle(int code, uint64_t value) {
  // Zero has no value bytes, just the head; code 5 with 0x12C gives 52 01 2C.
  int n = 0;
  while (n < 8 && (value >> (8 * n)) != 0) ++n;
  rawChar(((code & 0x0F) << 4) | n);
  for (int i = n - 1; i >= 0; --i) rawChar(int((value >> (8 * i)) & 0xFF));
}

// ---- Composite values ---------------------------------------------------------------------

void DwgBitWriter::raw2d(const OdGePoint2d& p) {
  rawDouble(p.x);
  rawDouble(p.y);
}

void DwgBitWriter::raw3d(const OdGePoint3d& p) {
  rawDouble(p.x);
  rawDouble(p.y);
  rawDouble(p.z);
}

void DwgBitWriter::bit3d(const OdGePoint3d& p) {
  bitDouble(p.x);
  bitDouble(p.y);
  bitDouble(p.z);
}

void DwgBitWriter::default2d(const OdGePoint2d& p, const OdGePoint2d& def) {
  defaultDouble(p.x, def.x);
  defaultDouble(p.y, def.y);
}

void DwgBitWriter::default3d(const OdGePoint3d& p, const OdGePoint3d& def) {
  defaultDouble(p.x, def.x);
  defaultDouble(p.y, def.y);
  defaultDouble(p.z, def.z);
}

void DwgBitWriter::extrusion(const OdGeVector3d& v, bool r2000) {
  if (r2000) {
    const bool z = v.x == 0 && v.y == 0 && v.z == 1;
    bit(z);
    if (z) return;
  }
  bit3d({v.x, v.y, v.z});
}

void DwgBitWriter::thickness(double t, bool r2000) {
  static constexpr double kZero = 0.0;
  if (r2000) {
    const bool z = std::memcmp(&t, &kZero, 8) == 0;
    bit(z);
    if (z) return;
  }
  bitDouble(t);
}

void DwgBitWriter::cmColor(const DwgColor& c, bool r2004) {
  if (!r2004) return bitShort(c.index);
  // Index 0 with the colour in the long, as the 2004 form writes it; no names.
  bitShort(0);
  // A true colour wins over the index. Indexes without a code of their own keep their low byte: 5
  // becomes 0xC3000005.
  uint32_t rgb = c.hasRgb         ? 0xC2000000u | (c.rgb & 0xFFFFFFu)
                 : c.index == 256 ? 0xC0000000u
                 : c.index == 0   ? 0xC1000000u
                 : c.index == 257 ? 0xC8000000u
                                  : 0xC3000000u | (uint32_t(c.index) & 0xFF);
  bitLong(int32_t(rgb));
  rawChar(0);
}

// ---- Text ---------------------------------------------------------------------------------

void DwgBitWriter::text8(const std::string& s) {
  const size_t n = std::min<size_t>(s.size(), 0xFFFF);
  if (n < s.size()) ++cut_;
  bitShort(int(n));
  rawBytes(reinterpret_cast<const uint8_t*>(s.data()), n);
}

void DwgBitWriter::text16(const std::u16string& s) {
  const size_t n = std::min<size_t>(s.size(), 0xFFFF);
  if (n < s.size()) ++cut_;
  bitShort(int(n));
  for (size_t i = 0; i < n; ++i) rawShort(s[i]);
}

// From 2007 the texts end the data, then their size in bits and a flag that they are there.
void odDwgAppendTexts(DwgBitWriter& d, const DwgBitWriter& texts) {
  const size_t bits = texts.bitPos();
  if (bits) {
    // Two shorts carry 15 size bits each, the limit of this form.
    if (bits >= size_t(1) << 30) odThrow(eInvalidInput, "DWG object too large");
    d.append(texts);
    if (bits >= 0x8000) {
      // The high part goes first because the size is read backwards from the flag: 40000 bits
      // become 1, then 0x8000 + 7232, and the reader adds 7232 and 1 << 15.
      d.rawShort(int(bits >> 15));
      d.rawShort(int(0x8000 | (bits & 0x7FFF)));
    } else {
      d.rawShort(int(bits));
    }
  }
  // Without texts this single zero bit is all that is written.
  d.bit(bits != 0);
}
