#pragma once

// Memory-backed streams for the KRX tests (tests/support) and the marker of a compressed
// section.

#include "tests/support/mem_stream.h"

inline const Bytes& compression_marker() {
  static const Bytes m = {0x7B, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00};
  return m;
}
