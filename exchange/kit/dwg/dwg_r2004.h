#pragma once

// The paged container of DWG 2004 and later (AC1018, AC1024, AC1027, AC1032): the encrypted
// file header, the system page map and section map, and the named sections assembled from
// their compressed, masked data pages.
//
// Ownership: the container copies what it decompresses; the file's bytes are only borrowed
// while it is built.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Expands a stream of the 2004 compression into `out`, which holds `outSize` bytes at most.
// Returns the bytes written, or -1 when the stream reads or refers outside its bounds or
// would write more than `outSize`.
long odDwgDecompress2004(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize);

// The checksum of data pages (two running sums modulo 0xFFF1), continued from `seed`.
uint32_t odDwgPageChecksum(uint32_t seed, const uint8_t* data, size_t size);

// Caps that bound what a hostile container can make the reader allocate.
constexpr size_t kDwgMaxPageSize = 0x100000;
constexpr size_t kDwgMaxSectionSize = size_t(512) << 20;

class DwgContainer2004 {
 public:
  // Reads the header, the maps and every section. A container that cannot be read raises
  // eFilerError or eUnexpectedEndOfFile; a drawing with encrypted sections raises
  // ePasswordNeeded. Checksum mismatches are added to `warnings`.
  DwgContainer2004(const uint8_t* data, size_t size, std::vector<std::string>& warnings);

  // A named section ("AcDb:Header"...); null when the file has none.
  const std::vector<uint8_t>* section(const std::string& name) const;

 protected:
  // The 2007 container fills the same sections its own way.
  DwgContainer2004() = default;
  std::map<std::string, std::vector<uint8_t>> sections_;
};
