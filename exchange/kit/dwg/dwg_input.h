#pragma once

// The bounded cursor the DWG decompressors read their input through.

#include <cstddef>
#include <cstdint>

// A cursor over compressed input: reading past the end gives 0 and sets `bad`, so a cut or
// hostile stream ends the decoder's loop instead of reading outside the buffer.
struct DwgInput {
  const uint8_t* p;
  size_t n, pos = 0;
  bool bad = false;
  uint8_t next() {
    if (pos >= n) {
      bad = true;
      return 0;
    }
    return p[pos++];
  }
  // A run of zero bytes adds 0xFF each, ending in the byte that is not zero.
  size_t extended() {
    size_t total = 0;
    uint8_t b;
    while ((b = next()) == 0 && !bad) total += 0xFF;
    return total + b;
  }
};
