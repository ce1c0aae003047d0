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
