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

#include "exchange/kit/dwg/dwg_limits.h"

// Expands a stream of the 2004 compression into `out`, which holds `outSize` bytes at most.
// Returns the bytes written, or -1 when the stream reads or refers outside its bounds or
// would write more than `outSize`.
long odDwgDecompress2004(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize);

// The checksum of data pages (two running sums modulo 0xFFF1), continued from `seed`.
uint32_t odDwgPageChecksum(uint32_t seed, const uint8_t* data, size_t size);

// A data page as a section map lists it: where it goes in the section and the most it can
// expand to (`reach`); `entry` is its place in the map.
struct DwgListedPage {
  uint64_t start = 0, reach = 0;
  size_t entry = 0;
};
// Sorts `pages` by start and drops those that start inside the reach of the one before;
// returns how many were dropped. The section is then sized by the reach of what is left.
size_t odDwgOrderPages(std::vector<DwgListedPage>& pages);

// The budget of the paged containers: all their sections together hold at most what the
// file's bytes can expand to at the container's ratio (DwgReadLimits), and never more than
// DwgReadLimits::kMaxSectionsTotal. Each page is expanded once: a page listed again, or one
// that overlaps another of its section, is dropped.
class DwgSectionBudget {
 public:
  DwgSectionBudget(size_t fileSize, uint64_t ratio);
  // Takes `bytes` for a section; raises eFilerError naming `section` when the file cannot
  // hold that much.
  void take(uint64_t bytes, const std::string& section);
  uint64_t used() const { return used_; }
  // Orders a section's existing pages (odDwgOrderPages), reports the `missing` and the
  // repeated or overlapping ones to `warnings`, and takes the section's length: as far as
  // its pages reach, at most `declared`. Returns that length.
  uint64_t layOut(const std::string& section, uint64_t declared, std::vector<DwgListedPage>& pages,
                  size_t missing, size_t repeated, std::vector<std::string>& warnings);

 private:
  uint64_t limit_, used_ = 0;
};

class DwgContainer2004 {
 public:
  // Reads the header, the maps and every section. A container that cannot be read raises
  // eFilerError or eUnexpectedEndOfFile; a drawing with encrypted sections raises
  // ePasswordNeeded. Checksum mismatches are added to `warnings`.
  DwgContainer2004(const uint8_t* data, size_t size, std::vector<std::string>& warnings);

  // A named section ("AcDb:Header"...); null when the file has none.
  const std::vector<uint8_t>* section(const std::string& name) const;
  // The bytes all sections hold together.
  uint64_t heldBytes() const { return held_; }

 protected:
  // The 2007 container fills the same sections its own way.
  DwgContainer2004() = default;
  std::map<std::string, std::vector<uint8_t>> sections_;
  uint64_t held_ = 0;
};
