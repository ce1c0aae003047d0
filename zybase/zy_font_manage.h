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

// Replaces the code-page-936 path in fname (a buffer of size bytes) by the file of the
// default TrueType font: the face that "宋体" resolves to on this system, else the first
// .ttf or .ttc file of the fonts folder. False (fname unchanged) when there is none or its
// path does not fit.
ZYBASE_API bool get_default_ttf_fname(char* fname, size_t size = 128);
