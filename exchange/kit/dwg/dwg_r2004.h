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
#include <utility>
#include <vector>

#include "exchange/kit/dwg/dwg_limits.h"

// Expands a stream of the 2004 compression into `out`, which holds `outSize` bytes at most.
// Returns the bytes written, or -1 when the stream reads or refers outside its bounds or
// would write more than `outSize`; with `keepPrefix`, a stream that ends early (a page cut
// off by the file's end) returns what it wrote up to there.
long odDwgDecompress2004(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize,
                         bool keepPrefix = false);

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
  // Reads the header, the maps and every section. When the page map or the section map is
  // lost (a file cut short keeps neither: they come last), the data pages are found by their
  // own headers and the sections the reader needs are told by their first bytes, with a
  // warning. A container that cannot be read either way raises eFilerError or
  // eUnexpectedEndOfFile; a drawing with encrypted sections raises ePasswordNeeded.
  // Checksum mismatches are added to `warnings`.
  DwgContainer2004(const uint8_t* data, size_t size, std::vector<std::string>& warnings);

  // A named section ("AcDb:Header"...); null when the file has none.
  const std::vector<uint8_t>* section(const std::string& name) const;
  // The stretches [begin, end) of a section its pages filled, in order: a page that was lost
  // leaves a hole of zeros between two. Null when the container does not keep them.
  using Stretches = std::vector<std::pair<uint64_t, uint64_t>>;
  const Stretches* filled(const std::string& name) const;
  // The bytes all sections hold together.
  uint64_t heldBytes() const { return held_; }

 protected:
  // The 2007 container fills the same sections its own way.
  DwgContainer2004() = default;
  std::map<std::string, std::vector<uint8_t>> sections_;
  std::map<std::string, Stretches> filled_;
  uint64_t held_ = 0;

 private:
  void readMaps(const uint8_t* data, size_t size, uint64_t pageMapAddress, uint32_t sectionMapId,
                std::vector<std::string>& warnings);
  // Finds the data pages by their headers; false when the objects are not among them.
  bool salvage(const uint8_t* data, size_t size, std::vector<std::string>& warnings);
};
