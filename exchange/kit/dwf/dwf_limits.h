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
  // What one stream may make the reader build, counted in bytes of what its primitives end as
  // once imported (the stream's record, the kit's entity, the kernel entity and its display
  // list), so that an import of the largest stream stays well under 1 GB. A few bytes of
  // stream make a whole primitive: a count alone would let 311 KB reach 4.5 GB.
  static constexpr size_t kMaxBuiltBytes = size_t(512) << 20;
  // One primitive of any kind, its points aside: measured as about 900 bytes a line from the
  // stream to the kernel's display list, rounded up. 512 MB hold 524,288 primitives.
  static constexpr size_t kBytesPerPrim = 1024;
  // One point of a primitive: 8 in the stream, a 2-D vertex with bulge and widths in the kit
  // (40) and a kernel point with its display point (24 + 16), rounded up.
  static constexpr size_t kBytesPerPoint = 96;
  // One character of a text: 2 in the stream and the kit each, then laid out in the kernel as
  // a few strokes of points.
  static constexpr size_t kBytesPerChar = 256;
  // Layers (the stream's layer numbers are 15-bit).
  static constexpr size_t kMaxLayers = 32768;
};
