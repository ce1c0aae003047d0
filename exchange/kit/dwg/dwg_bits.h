#pragma once

// Reading the bit-packed values of DWG files from a byte span in memory.
//
// Every read is checked against the end of the span. Reading past it sets a sticky failure
// flag, returns zero and leaves the position at the end, so a caller can read a whole record
// and test failed() once; nothing is ever read outside the span.
//
// Ownership: the reader borrows the bytes; it is a small value that may be copied to read a
// second stream (the handles of an object) from the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "exchange/kit/od_ge.h"

// A handle reference as stored: its code (the kind of reference, or how it is relative to
// the object's own handle) and its value.
struct DwgHandleRef {
  uint8_t code = 0;
  uint64_t value = 0;
  // The absolute handle this reference names, `self` being the handle of the object that
  // holds it; 0 for a null reference.
  uint64_t absolute(uint64_t self) const;
};

// A colour as the files keep it: an index (0 by block, 256 by layer), or a true colour.
struct DwgColor {
  int16_t index = 256;
  bool hasRgb = false;
  uint32_t rgb = 0;  // 0xRRGGBB when hasRgb
  uint32_t transparency = 0;  // an entity's, from 2004 (0: by layer)
};

class DwgBitReader {
 public:
  DwgBitReader() = default;
  DwgBitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // ---- Position ----
  size_t bitPos() const { return pos_; }
  // Moves to a bit position; a position beyond the end fails the reader.
  void setBitPos(size_t bit);
  size_t bitSize() const { return size_ * 8; }
  size_t bitsLeft() const { return failed_ ? 0 : size_ * 8 - pos_; }
  size_t bytePos() const { return pos_ >> 3; }
  // Limits the reader to its first `bits` bits (an object's data ends where its handles
  // start); never widens it.
  void limitBits(size_t bits);
  bool failed() const { return failed_; }
  void fail() { failed_ = true, pos_ = size_ * 8; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

  // ---- Fixed-size values ----
  // Up to 32 bits, most significant first.
  uint32_t bits(int n) {
    if (n <= 0 || n > 32 || !need(size_t(n))) return 0;
    const size_t byte = pos_ >> 3;
    if (byte + 8 > size_) return bitsNearEnd(n);
    // Eight bytes at once, the first one on top.
    uint64_t w;
    std::memcpy(&w, data_ + byte, 8);
    w = __builtin_bswap64(w) << (pos_ & 7);
    pos_ += size_t(n);
    return uint32_t(w >> (64 - n));
  }
  bool bit() { return bits(1) != 0; }
  uint8_t bits2() { return uint8_t(bits(2)); }
  uint8_t rawChar() { return uint8_t(bits(8)); }
  int16_t rawShort();
  int32_t rawLong();
  double rawDouble();
  void rawBytes(uint8_t* out, size_t n);

  // ---- Compressed values ----
  // Up to three bits, stopping at the first zero (the 3B code).
  uint8_t bits3();
  int16_t bitShort();
  int32_t bitLong();
  uint64_t bitLongLong();
  double bitDouble();
  // A double coded against a default value (DD).
  double defaultDouble(double def);
  // Modular values: 7 bits per byte with a continuation bit (MC, signed) and 15 bits per
  // little-endian short (MS, unsigned). Longer than any valid value fails the reader.
  int64_t modularChar();
  uint64_t modularCharUnsigned();
  uint32_t modularShort();
  DwgHandleRef handle();

  // ---- Composite values ----
  OdGePoint2d raw2d();
  OdGePoint3d raw3d();
  OdGePoint3d bit3d();
  OdGePoint2d default2d(const OdGePoint2d& def);
  OdGePoint3d default3d(const OdGePoint3d& def);
  // Extrusion (BE) and thickness (BT): from 2000 on a flag bit stands for the usual value.
  OdGeVector3d extrusion(bool r2000);
  double thickness(bool r2000);
  // A colour: before 2004 an index only (CMC); from 2004 index, true colour and names. From
  // 2007 the names are in the record's string stream, `strings`.
  DwgColor cmColor(bool r2004, DwgBitReader* strings = nullptr);
  // An entity's colour (ENC, 2004 on); a colour book reference reads as by layer, and
  // `bookRef` tells that its handle waits in the handle stream.
  DwgColor entityColor(bool* bookRef = nullptr, DwgBitReader* strings = nullptr);

  // ---- Text ----
  // 8-bit text (TV): a BS length, then the bytes. The length is checked against the bits
  // left before anything is allocated.
  std::string text8();
  // UTF-16 text (TU, 2007 on): a BS count of 16-bit units. A reader over no bytes at all
  // stands for a record without strings and gives empty texts.
  std::u16string text16();

 private:
  bool need(size_t nbits) {
    if (failed_ || nbits > size_ * 8 - pos_) {
      fail();
      return false;
    }
    return true;
  }
  uint32_t bitsNearEnd(int n);
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool failed_ = false;
};

// The string stream of a 2007+ record whose data (strings included) ends at bit `endBit` of
// `r`: a flag bit before the end says whether there is one, and a 15- or 30-bit size before
// the flag says where it starts. Returns a reader over no bytes when the record has no
// strings, and a failed one when the size points outside the data. `textsEnd`, when given, is
// set to where the strings end (their size follows).
DwgBitReader odDwgStringStream(const DwgBitReader& r, size_t endBit, size_t* textsEnd = nullptr);

// The 16-bit checksum used by DWG files (the reflected 0xA001 polynomial, one table lookup
// per byte), continued from `seed`.
uint16_t odDwgCrc16(uint16_t seed, const uint8_t* data, size_t size);
