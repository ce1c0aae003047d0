#pragma once

// One character of the system's 8-bit text as one code point: how wide a character of code
// page 936 is, and the escape for characters the code page lacks.
//
// The escape that 8-bit text uses for a character its code page lacks: a backslash, "U+" and
// the code point in hexadecimal. Four digits for the basic plane; eight (plane 1 to 16, so the
// first four are 0001 to 0010) for a character beyond U+FFFF, one escape per character.
// Older text wrote such a character as the escapes of its two UTF-16 halves: read, that pair
// is one character too.
//
// The escape helpers are header only and over any character type, so that the 8-bit kernel
// text and the kit's UTF-16 text read and write the same form.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/zyplatform_export.h"

namespace zy {

// The character at `pos` as a code point, its byte count in `*len` (that of mbcs_next_offset:
// a lead byte 0x81 to 0xFE and the byte after it). Every byte below the lead bytes is a
// character of its own: 0x80 is the euro sign. 0 for a byte pair or byte the code page does
// not map, and for a lead byte that ends the text.
ZYPLATFORM_API char32_t cp936_char_at(std::string_view s, size_t pos, size_t* len);

namespace escape_detail {

template <class C>
constexpr int hex_digit(C c) {
  if (c >= C('0') && c <= C('9')) return int(c - C('0'));
  if (c >= C('a') && c <= C('f')) return int(c - C('a')) + 10;
  if (c >= C('A') && c <= C('F')) return int(c - C('A')) + 10;
  return -1;
}

// `n` hexadecimal digits at `pos`; -1 when they are not all there.
template <class C>
constexpr long hex_at(std::basic_string_view<C> s, size_t pos, size_t n) {
  if (pos > s.size() || s.size() - pos < n) return -1;
  long v = 0;
  for (size_t k = 0; k < n; ++k) {
    const int d = hex_digit(s[pos + k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// One escape at `pos` without pairing; its length, 0 when there is none.
template <class C>
constexpr size_t single_escape(std::basic_string_view<C> s, size_t pos, char32_t* cp) {
  if (pos + 3 > s.size() || s[pos] != C('\\') || (s[pos + 1] | 0x20) != C('u') ||
      s[pos + 2] != C('+'))
    return 0;
  const long plane = hex_at(s, pos + 3, 4);
  if (plane < 0) return 0;
  if (plane >= 1 && plane <= 0x10) {
    const long low = hex_at(s, pos + 7, 4);
    if (low >= 0) {
      *cp = char32_t(plane << 16 | low);
      return 11;
    }
  }
  *cp = char32_t(plane);
  return 7;
}

}  // namespace escape_detail

// The character escaped at `pos` of `s` into `*cp`; returns the escape's length, 0 when no
// escape starts there. A high-half escape followed by a low-half one reads as one character.
template <class C>
constexpr size_t unicode_escape_at(std::basic_string_view<C> s, size_t pos, char32_t* cp) {
  char32_t first = 0;
  const size_t n = escape_detail::single_escape(s, pos, &first);
  if (!n) return 0;
  *cp = first;
  if (first >= 0xD800 && first <= 0xDBFF) {
    char32_t second = 0;
    const size_t m = escape_detail::single_escape(s, pos + n, &second);
    if (m == 7 && second >= 0xDC00 && second <= 0xDFFF) {
      *cp = 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
      return n + m;
    }
  }
  return n;
}

inline size_t unicode_escape_at(const char* s, size_t pos, char32_t* cp) {
  return unicode_escape_at(std::string_view(s), pos, cp);
}

// Appends the escape of `cp` to `out`.
template <class C>
void append_unicode_escape(std::basic_string<C>& out, char32_t cp) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const int digits = cp > 0xFFFF ? 8 : 4;
  out += C('\\');
  out += C('U');
  out += C('+');
  for (int k = digits - 1; k >= 0; --k) out += C(kHex[(cp >> (4 * k)) & 0xF]);
}

}  // namespace zy
