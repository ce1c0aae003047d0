#pragma once

// Text conversion between the system's 8-bit code page (936, GBK) and Unicode.
//
// Kernel strings are CP936 bytes; only this module converts them, at the edges (file system,
// Qt, FreeType, message boxes). Wide text is UTF-16 in char16_t.
//
// Invalid input never fails the C++ forms:
//  - decoding CP936 or UTF-8: each byte that does not start a valid character becomes U+FFFD;
//  - encoding to CP936: each character CP936 cannot hold (and each lone surrogate) becomes '?'.
//
// All functions are thread-safe.

#include <QString>
#include <string>
#include <string_view>

#include "platform/win_types.h"
#include "platform/zyplatform_export.h"

constexpr UINT CP_ACP = 0;  // the system "ANSI" code page, fixed at 936 here
constexpr UINT CP_OEMCP = 1;  // treated as 936 too
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x08;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;

// MultiByteToWideChar-shaped: converts `src_len` bytes (-1: up to and including the NUL) of
// code page `cp` (CP_ACP, 936 or CP_UTF8) into `dst`. With dst_len 0 returns the number of
// char16_t needed. Returns 0 on an unknown code page, a bad argument, a too small buffer, or
// (with MB_ERR_INVALID_CHARS) invalid input; otherwise the number of char16_t written.
ZYPLATFORM_API int MultiByteToWideChar(UINT cp, DWORD flags, const char* src, int src_len,
                                       char16_t* dst, int dst_len);

// WideCharToMultiByte-shaped, the reverse. For code page 936, characters without a mapping
// become `default_char` (or '?') and `*used_default` is set; for CP_UTF8 both must be null.
ZYPLATFORM_API int WideCharToMultiByte(UINT cp, DWORD flags, const char16_t* src, int src_len,
                                       char* dst, int dst_len, const char* default_char,
                                       BOOL* used_default);

namespace zy {

constexpr UINT kAnsiCodePage = 936;

ZYPLATFORM_API std::u16string cp936_to_utf16(std::string_view s);
ZYPLATFORM_API std::string utf16_to_cp936(std::u16string_view s);
ZYPLATFORM_API std::string cp936_to_utf8(std::string_view s);
ZYPLATFORM_API std::string utf8_to_cp936(std::string_view s);
ZYPLATFORM_API std::u16string utf8_to_utf16(std::string_view s);
ZYPLATFORM_API std::string utf16_to_utf8(std::u16string_view s);

// Qt bridges.
ZYPLATFORM_API QString qstr_from_cp936(std::string_view s);
ZYPLATFORM_API std::string cp936_from_qstr(const QString& s);

// True when `s` is entirely valid CP936 (every byte part of a mapped character).
ZYPLATFORM_API bool is_valid_cp936(std::string_view s);

// ---- Double-byte aware helpers over CP936 bytes ----

// A lead byte starts a two-byte character: 0x81..0xFE.
constexpr bool is_lead_byte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
constexpr bool is_lead_byte(char c) { return is_lead_byte(static_cast<unsigned char>(c)); }

// The character after the one at `p` (a lead byte followed by NUL counts as one byte).
// At the terminating NUL returns `p`.
ZYPLATFORM_API const char* mbcs_next(const char* p);
ZYPLATFORM_API char* mbcs_next(char* p);
// The start of the character before `p`, scanning from `start` (never before `start`).
ZYPLATFORM_API const char* mbcs_prev(const char* start, const char* p);
// Byte offset of the character after the one at `pos`; s.size() at the end.
ZYPLATFORM_API size_t mbcs_next_offset(std::string_view s, size_t pos);

// First / last occurrence of the single-byte character `c` (< 0x80) that is a character of
// its own, never the trail byte of a double-byte one ('\\' is a valid trail byte).
// npos when absent.
ZYPLATFORM_API size_t mbcs_find(std::string_view s, char c);
ZYPLATFORM_API size_t mbcs_rfind(std::string_view s, char c);

// Case-insensitive compare that folds only single-byte ASCII letters; both bytes of a
// double-byte character are compared exactly. Result <0, 0, >0 in unsigned byte order of
// the lower-cased strings, as _stricmp. Null pointers sort first.
ZYPLATFORM_API int stricmp_mbcs(const char* a, const char* b);
// Same over at most `n` bytes.
ZYPLATFORM_API int strnicmp_mbcs(const char* a, const char* b, size_t n);
ZYPLATFORM_API int stricmp_mbcs(std::string_view a, std::string_view b);
ZYPLATFORM_API bool iequals_mbcs(std::string_view a, std::string_view b);

// Lower / upper casing of single-byte ASCII letters only; double-byte characters unchanged.
ZYPLATFORM_API std::string to_lower_mbcs(std::string_view s);
ZYPLATFORM_API std::string to_upper_mbcs(std::string_view s);
ZYPLATFORM_API void lower_in_place_mbcs(std::string& s);
ZYPLATFORM_API void upper_in_place_mbcs(std::string& s);

}  // namespace zy

// _strlwr / _strupr-shaped: in place on a NUL-terminated CP936 string; returns `s`.
ZYPLATFORM_API char* zy_strlwr(char* s);
ZYPLATFORM_API char* zy_strupr(char* s);
