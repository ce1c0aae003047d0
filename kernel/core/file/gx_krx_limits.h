#pragma once

// What one KRX file may make the reader build, in one place. Files come from mail and web
// pages: whatever a record declares, reading stays within these, and a file that would pass
// them is damaged from that record on (what came before is kept).

#include <cstdint>

struct GX_Krx_Read_Limits {
  // Largest element count any record may announce; a count must also fit in what the file
  // can still deliver (GX_File_IO::check_count), so no count allocates ahead of its data.
  static constexpr int64_t kMaxRecordCount = 64 * 1024 * 1024;
  // Largest decoded size one compressed byte can stand for (a 4-byte token of 273 bytes):
  // what bounds the bytes left in a compressed section.
  static constexpr int64_t kMaxExpansion = 69;
  // Objects (entities, tables, attribute records) one file may make. A few compressed bytes
  // make an object of hundreds, so a small file could ask for far more memory than it holds;
  // this stays well above the largest real drawings.
  static constexpr int64_t kMaxObjects = 20'000'000;
  // Largest encoded background picture a record may carry.
  static constexpr int32_t kMaxImageBytes = 64 * 1024 * 1024;
  // Largest side of the stored preview.
  static constexpr int kMaxPreviewSide = 4096;
};
