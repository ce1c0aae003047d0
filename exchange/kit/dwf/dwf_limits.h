#pragma once

// What one DWF package or stream may make the reader build, in one place. Packages come
// from web pages and mail: whatever a file declares, reading it stays within these.

#include <cstddef>

struct DwfReadLimits {
  // Entries in a package: real packages hold a manifest, a descriptor and a few sheets and
  // resources each; every entry is found through an index and read at most once.
  static constexpr size_t kMaxEntries = 4096;
  // Bytes one entry and all entries read together may inflate to: a sheet's stream of
  // several million primitives fits, a deflate bomb does not.
  static constexpr size_t kMaxEntrySize = size_t(256) << 20;
  static constexpr size_t kMaxTotalSize = size_t(512) << 20;
  // Primitives and points one stream may produce (about what the largest entry can carry),
  // and layers (the stream's layer numbers are 15-bit).
  static constexpr size_t kMaxPrims = 5'000'000;
  static constexpr size_t kMaxPoints = 32'000'000;
  static constexpr size_t kMaxLayers = 32768;
};
