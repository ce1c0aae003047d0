#pragma once

// Writing the bit-packed values of DWG files into a growing byte buffer: the mirror of
// DwgBitReader, value for value, so that whatever one writes the other reads back unchanged.
// Each value takes the shortest form its code allows (a zero double as two bits, a small
// short as a byte), as the files' own writers do.
//
// Ownership: the writer owns its buffer; bytes() hands it out by reference.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "exchange/kit/dwg/dwg_bits.h"

class DwgBitWriter {
 public:
  // ---- Position and result ----
  size_t bitPos() const { return pos_; }
  // The bytes written, the last one padded with zero bits.
  const std::vector<uint8_t>& bytes() const {
    buf_.resize((pos_ + 7) >> 3);
    return buf_;
  }
  std::vector<uint8_t> take() {
    buf_.resize((pos_ + 7) >> 3);
    return std::move(buf_);
  }
  // Empties the writer for another use, keeping its buffer.
  void clear() {
    buf_.clear();
    pos_ = 0;
    nonFinite_ = false;
    cut_ = 0;
  }
  // Overwrites `n` bits at `bit` (already written) with `v`: a size known only later.
  void patchBits(size_t bit, uint32_t v, int n);
  // Appends every bit `other` holds, from its first to its position.
  void append(const DwgBitWriter& other);
  // True once a double that is not a finite number was written: no reader can use such a
  // value, so the caller refuses the object.
  bool wroteNonFinite() const { return nonFinite_; }
  // The number of texts cut to the longest a length field can count.
  int textsCut() const { return cut_; }
  // Pads with zero bits to the next byte.
  void alignByte() {
    pos_ = (pos_ + 7) & ~size_t(7);
    grow(0);
  }

  // ---- Fixed-size values ----
  // The low `n` bits of `v` (1..32), most significant first.
  void bits(uint32_t v, int n);
  void bit(bool v) { bits(v ? 1u : 0u, 1); }
  void bits2(int v) { bits(uint32_t(v) & 3u, 2); }
  void rawChar(int v) { bits(uint32_t(v) & 0xFFu, 8); }
  void rawShort(int v);
  void rawLong(int32_t v);
  void rawDouble(double v);
  void rawBytes(const uint8_t* p, size_t n);

  // ---- Compressed values ----
  void bitShort(int v);
  void bitLong(int32_t v);
  void bitLongLong(uint64_t v);
  void bitDouble(double v);
  void defaultDouble(double v, double def);
  void modularChar(int64_t v);
  void modularCharUnsigned(uint64_t v);
  void modularShort(uint32_t v);
  // A reference: the code, then the value in as few big-endian bytes as it needs.
  void handle(int code, uint64_t value);

  // ---- Composite values ----
  void raw2d(const OdGePoint2d& p);
  void raw3d(const OdGePoint3d& p);
  void bit3d(const OdGePoint3d& p);
  void default2d(const OdGePoint2d& p, const OdGePoint2d& def);
  void default3d(const OdGePoint3d& p, const OdGePoint3d& def);
  void extrusion(const OdGeVector3d& v, bool r2000);
  void thickness(double t, bool r2000);
  void cmColor(const DwgColor& c, bool r2004);

  // ---- Text ----
  // 8-bit text (TV): a BS length, then the bytes; longer than a short can count is cut.
  void text8(const std::string& s);
  void text16(const std::u16string& s);

 private:
  // Makes room for `nbits` more bits; the buffer grows ahead of the position, zero-filled, and
  // is cut to the bytes written when handed out.
  void grow(size_t nbits) {
    const size_t need = (pos_ + nbits + 7) >> 3;
    if (need > buf_.size()) buf_.resize(std::max(need, buf_.size() * 2 + 64), 0);
  }
  mutable std::vector<uint8_t> buf_;
  size_t pos_ = 0;
  bool nonFinite_ = false;
  int cut_ = 0;
};

// From 2007 a record's texts end its data, then their size in bits and a flag that they are
// there: appends `texts` so to `d`.
void odDwgAppendTexts(DwgBitWriter& d, const DwgBitWriter& texts);
