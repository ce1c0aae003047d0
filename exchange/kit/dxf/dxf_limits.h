#pragma once

// What one DXF file may make the reader build, in one place. The other amplifications are
// closed by construction: nothing is allocated from a declared count, text values are views
// into the file until kept, and a record's groups are bounded by its bytes.

#include <cstddef>
#include <cstdint>

#include "exchange/kit/db_block_nesting.h"
#include "exchange/kit/od_stream.h"

struct DxfReadLimits {
  // Buffers and streams are held whole while read (2 GB, the most any stream is read
  // whole); a larger file is refused with eOutOfMemory. A plain file is read through a
  // window of `window` bytes, wider only for a longer line.
  static constexpr uint64_t kMaxBytes = kOdMaxWholeRead;
  size_t window = 256 << 10;
  // Blocks nest only through references; those no layout reaches within this many are
  // never drawn (the walks stop there too), so they and the references to them are left
  // out before they are built and reported as a repair.
  static constexpr int kMaxBlockNesting = OdDbBlockNesting::kMaxDepth;
  // Entities built from one file, vertices and attributes included. Eight bytes of file
  // ("0\nPOINT\n") make an entity of a few hundred bytes in the database, so a file of
  // entities alone could ask for thirty times its size; this stays well above the largest
  // real drawings. Entities past it are left out and reported as a repair.
  uint64_t maxEntities = 10'000'000;
  // Groups one record may hold (about 56 bytes each, against a few bytes of file): a record
  // of more, such as a hatch of a million loops, keeps its first ones and is reported as a
  // repair. A polyline of two million vertices still fits.
  size_t maxRecordGroups = size_t(1) << 22;
};
