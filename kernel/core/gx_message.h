#pragma once

// GX_Message: a plain record kept in an operation's message list: a word the kernel never
// sets, a zero-terminated text of up to 511 bytes and a value.

#include <cstdint>
#include <cstring>

#include "kernel/zykern_export.h"

struct ZYKERN_API GX_Message {
  static constexpr size_t kTextSize = 512;

  uint32_t word = 0;
  char text[kTextSize] = {};
  int32_t value = 0;

  // Copies at most kTextSize - 1 bytes of s (null gives "").
  void set_text(const char* s) {
    size_t n = s ? strnlen(s, kTextSize - 1) : 0;
    if (n) std::memcpy(text, s, n);
    text[n] = 0;
  }
};
