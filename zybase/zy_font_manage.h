#pragma once

#include <cstddef>

#include "zybase/zybase_export.h"

// Font file services of the base library.
class ZYBASE_API Zy_Font_Manage {
public:
  // The typeface (family) name of a font file (code-page-936 path, either separator) copied
  // into buf of size bytes as code-page-936 text. A TrueType name record for Chinese (PRC)
  // is preferred, so a Chinese face reads as Windows names it; otherwise FreeType's family
  // name. A name too long for buf is cut at a character boundary. False (buf empty) when the
  // file is no font FreeType can open.
  bool get_fontname_by_filename(const char* file, char* buf, size_t size = 32) const;
};

ZYBASE_API extern Zy_Font_Manage g_font_manage;
