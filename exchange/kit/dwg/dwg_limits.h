#pragma once

// The DWG reader's budget, in one place: what a hostile file can make it allocate or repeat.
// Pages and sections are capped here, and all sections together by what the file's bytes can
// expand to (DwgSectionBudget); objects and classes by the counts here, each object map entry
// naming its own record (so no record is read as many objects); a record's lists by what its
// bits can hold and kMaxListCount.

#include <cstddef>
#include <cstdint>

#include "exchange/kit/db_block_nesting.h"

struct DwgReadLimits {
  // A system page (page map, section map) of the paged containers.
  static constexpr size_t kMaxPageSize = 0x100000;
  // A data page as the section map declares it (a large preview picture takes more than a
  // megabyte); a section over this or kMaxSectionSize is skipped with a warning, the rest of
  // the file is read.
  static constexpr size_t kMaxDataPageSize = 0x1000000;
  static constexpr size_t kMaxSectionSize = size_t(512) << 20;
  // All sections of one file together, whatever its size.
  static constexpr uint64_t kMaxSectionsTotal = uint64_t(1) << 30;
  // Neither compression turns a byte into more than its ratio (the 2004 form's longest copy
  // adds 255 bytes per extension byte; the 2007 form's copies 65,791 bytes with five).
  static constexpr uint64_t kRatio2004 = 256;
  static constexpr uint64_t kRatio2007 = 13312;
  // Objects in the object map and classes in the class section: well above the largest
  // drawings, and each costs the reader a map entry.
  static constexpr size_t kMaxObjects = 20000000;
  static constexpr size_t kMaxClasses = 10000;
  // The largest count a list of points or knots may declare before it is refused; the bits
  // left in the object bound it further.
  static constexpr int kMaxListCount = 1000000;
  // Blocks no layout reaches within this many references are never drawn (the walks stop
  // there too): they, their entities and the references to them are left out with a warning.
  static constexpr int kMaxBlockNesting = OdDbBlockNesting::kMaxDepth;
};
