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

// The DWG reader's budget: what a hostile file can make it allocate or repeat. Pages and
// sections are capped here and all sections together by DwgSectionBudget below; objects and
// classes by the counts here (each map entry names its own record, so no record is read as
// many objects); a record's lists by what its bits can hold (kDwgMaxListCount).
constexpr size_t kDwgMaxPageSize = 0x100000;
// A data page as the section map declares it (a large preview picture takes more than a
// megabyte); a section over this or kDwgMaxSectionSize is skipped with a warning, the rest of
// the file is read.
constexpr size_t kDwgMaxDataPageSize = 0x1000000;
constexpr size_t kDwgMaxSectionSize = size_t(512) << 20;
constexpr size_t kDwgMaxObjects = 20000000;
constexpr size_t kDwgMaxClasses = 10000;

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
// file's bytes can expand to, and never more than kMaxTotal. Neither compression turns a
// byte into more than its ratio (the 2004 form's longest copy adds 255 bytes per extension
// byte; the 2007 form's copies 65,791 bytes with five). Each page is expanded once: a page
// listed again, or one that overlaps another of its section, is dropped.
class DwgSectionBudget {
 public:
  static constexpr uint64_t kRatio2004 = 256;
  static constexpr uint64_t kRatio2007 = 13312;
  static constexpr uint64_t kMaxTotal = uint64_t(1) << 30;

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
