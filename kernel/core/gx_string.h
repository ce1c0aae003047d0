#pragma once

// GX_String: the kernel's owned text. It holds either 8-bit code-page-936 text (the kernel's
// own names and values, double-byte characters included, kept byte for byte) or 16-bit text
// (UTF-16) when a caller hands in a wide text with a unit of 128 or more. A wide text made only
// of units below 128 is stored narrow. The string owns its text; copies are deep.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kernel/core/gx_result.h"
#include "kernel/zykern_export.h"

class GX_File_IO;

class ZYKERN_API GX_String {
 public:
  enum Mode : int32_t { kEmpty = 0, kNarrow = 1, kWide = 2 };

  // The shared, process-wide empty string; assigning it frees a string's text.
  static const GX_String kNull;

  GX_String() = default;
  GX_String(const GX_String& other);
  GX_String(GX_String&& other) noexcept;
  GX_String(const char* text);
  GX_String(const unsigned char* text);
  GX_String(const char16_t* text);
  // The first n characters of text; a null text or n <= 0 gives the empty string.
  GX_String(int n, const char* text);
  GX_String(int n, const unsigned char* text);
  GX_String(int n, const char16_t* text);
  ~GX_String() = default;

  GX_String& operator=(const GX_String& other);
  GX_String& operator=(GX_String&& other) noexcept;
  GX_String& operator=(const char* text);
  GX_String& operator=(const unsigned char* text);
  GX_String& operator=(const char16_t* text);
  void set(const GX_String& other) { *this = other; }
  void set(int n, const char* text);
  void set(int n, const unsigned char* text);
  void set(int n, const char16_t* text);

  // The narrow text; null for an empty string and for a wide-mode string.
  const char* ascii() const;
  // The text as UTF-16 (narrow text is decoded from code page 936); null when empty. The
  // pointer stays valid until the string changes.
  const char16_t* unicode() const;
  explicit operator const char16_t*() const { return unicode(); }

  // Characters: bytes in narrow mode, 16-bit units in wide mode.
  int length() const { return length_; }
  Mode mode() const { return mode_; }
  bool empty() const { return mode_ == kEmpty; }
  bool is_ascii() const { return mode_ == kNarrow; }
  // The text as code-page-936 bytes whatever the mode (wide text is encoded; characters the
  // code page lacks become '?').
  std::string to_cp936() const;
  std::string_view view() const { return narrow_; }

  // True when each of the first n units (bytes) is below 128; n <= 0 gives true.
  static bool is_ascii(int n, const char16_t* p);
  static bool is_ascii(int n, const char* p);
  // Low byte of each unit / each byte zero-extended, as a new zero-terminated buffer of n + 1
  // elements; null when n <= 0 or p is null.
  static std::unique_ptr<unsigned char[]> to_ascii(int n, const char16_t* p);
  static std::unique_ptr<char16_t[]> to_unicode(int n, const unsigned char* p);
  // Value of one hexadecimal digit; any other character gives 0.
  static unsigned char to_binary(unsigned char c);

  // Exact, case-sensitive; a narrow and a wide string are never equal.
  bool operator==(const GX_String& other) const;
  bool operator==(const char* text) const;
  bool operator!=(const GX_String& other) const { return !(*this == other); }
  bool operator!=(const char* text) const { return !(*this == text); }

  // File form: a 32-bit little-endian byte count, then the code-page-936 bytes, no terminator
  // (an empty string is a count of 0). Wide text is written encoded to code page 936.
  GX_Result serialize(GX_File_IO& io, char unused = 0) const;
  // Reads the file form. A count of 0 keeps the current text. A negative count, one beyond
  // kMaxFileLength or beyond the bytes the stream still holds is refused with
  // gx_result::corrupt_data and the string keeps its text; nothing is sized from it.
  GX_Result materialize(GX_File_IO& io);
  static constexpr int32_t kMaxFileLength = 16 * 1024 * 1024;

 private:
  void clear();
  void assign_narrow(const char* p, size_t n);
  void assign_wide(const char16_t* p, size_t n);

  Mode mode_ = kEmpty;
  int32_t length_ = 0;
  std::string narrow_;  // narrow mode
  // The text in wide mode; in narrow mode the UTF-16 form unicode() handed out, made on
  // demand. One pointer: most strings are narrow and never asked for it, and every entity
  // keeps a few.
  mutable std::unique_ptr<std::u16string> wide_;
};
