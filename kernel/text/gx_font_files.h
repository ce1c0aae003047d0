#pragma once

// Where the kernel finds SHX and SHP font files. Font names come from drawings, so only the
// name's last component counts and it is looked up (ignoring case) inside the fonts folder of
// the kernel resources; a drawing can never make the kernel open a file elsewhere. A name
// that finds no file is drawn with a fallback font of the system (see gx_font_substitute).

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/zykern_export.h"

// The base name of a font name given with or without folders (either separator), or "" when
// it is no usable file name ("", ".", "..").
ZYKERN_API std::string gx_font_base_name(const char* name);
// The file-system path of the font file `name` inside the fonts folder, or "" when there is
// no such regular file.
ZYKERN_API std::string gx_font_file_path(const char* name);
// The fallback font file for a font name that finds no file: the system's font of a common
// name (romans.shx for ROMANS.SHX, gbcbig.shx for the Chinese big fonts), else txt.shx, or
// gbcbig.shx for names that look like big fonts. Never empty.
ZYKERN_API const char* gx_font_substitute(const char* name);
// True when the base name of `name` is `wanted`, ignoring ASCII case.
ZYKERN_API bool gx_font_name_is(const char* name, const char* wanted);

// A font file read whole, read-only. Files larger than kMaxFontFile are refused.
inline constexpr size_t kMaxFontFile = 64u << 20;
ZYKERN_API bool gx_read_font_file(const std::string& path, std::vector<uint8_t>& out);

// A font file opened read-only for reads of its parts: a big font's index is read when the
// font is loaded and its glyph definitions only when a text first asks for one. The size is
// the file's when it was opened; 0 when it could not be opened or is larger than kMaxFontFile.
class ZYKERN_API GX_Font_File {
 public:
  explicit GX_Font_File(const std::string& path);
  ~GX_Font_File();
  GX_Font_File(const GX_Font_File&) = delete;
  GX_Font_File& operator=(const GX_Font_File&) = delete;

  bool is_open() const { return fd_ >= 0 && size_ > 0; }
  size_t size() const { return size_; }
  // `count` bytes from `offset` into `out`; false when they are not all there (the file is
  // shorter than it was) or cannot be read.
  bool read(size_t offset, size_t count, std::vector<uint8_t>& out) const;

 private:
  int fd_ = -1;
  size_t size_ = 0;
};
