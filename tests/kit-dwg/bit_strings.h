#pragma once

// Hand-made bit strings for the DWG bit-level tests.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Bytes from a string of '0'/'1' (other characters are spacing), padded with zeros.
inline std::vector<uint8_t> bitsOf(const std::string& s) {
  std::vector<uint8_t> out;
  int n = 0;
  for (char c : s) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= uint8_t(0x80 >> (n % 8));
    ++n;
  }
  return out;
}

// The bits of bytes given least significant byte first, as the raw values are stored.
inline std::string le(uint64_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i)
    for (int b = 7; b >= 0; --b) s += ((v >> (8 * i + b)) & 1) ? '1' : '0';
  return s;
}

inline std::string leDouble(double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  return le(v, 8);
}
