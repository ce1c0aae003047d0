/*
 * Reads typeface names out of font files through FreeType and finds a default TrueType file.
 * Callers deal in code-page-936 text and paths, which are converted to and from native form around
 * each file access. Each name lookup opens and closes its own FreeType library, so nothing is kept
 * between calls.
 */
#include "zybase/zy_font_manage.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/codec.h"
#include "platform/fonts/font_engine.h"
#include "platform/paths.h"
#include "zybase/zy_globals.h"

// The shared instance; the class has no data members, so it carries no state from one call to the
// next.
Zy_Font_Manage g_font_manage;

namespace {

// Name id 1 (family) for Chinese (PRC) in the Windows Unicode encoding, as UTF-16BE.
bool chinese_family(FT_Face face, std::string& out) {
  const FT_UInt n = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < n; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, i, &name) != 0) continue;
    if (name.platform_id != TT_PLATFORM_MICROSOFT || name.encoding_id != TT_MS_ID_UNICODE_CS ||
        name.language_id != TT_MS_LANGID_CHINESE_PRC || name.name_id != TT_NAME_ID_FONT_FAMILY)
      continue;
    std::u16string w;
    // Joins big-endian byte pairs, so 5B 8B becomes 0x5B8B; an odd last byte is ignored.
    for (FT_UInt k = 0; k + 1 < name.string_len; k += 2)
      w.push_back(static_cast<char16_t>((name.string[k] << 8) | name.string[k + 1]));
    out = zy::utf16_to_cp936(w);
    // A record that converts to nothing does not end the search; a later one may still serve.
    if (!out.empty()) return true;
  }
  return false;
}

// Copies text into buf, cutting before a double-byte character that would not fit.
void copy_cut(const std::string& text, char* buf, size_t size) {
  size_t used = 0;
  while (used < text.size()) {
    // A lead byte and its follower count as one step, and one byte stays reserved for the
    // terminator. With size 4, two double-byte characters are cut to the first. The size must be
    // at least 1, because the terminator is written even when nothing fits.
    const size_t step = zy::is_lead_byte(text[used]) && used + 1 < text.size() ? 2 : 1;
    if (used + step + 1 > size) break;
    used += step;
  }
  std::memcpy(buf, text.data(), used);
  buf[used] = '\0';
}

}  // namespace

bool Zy_Font_Manage::get_fontname_by_filename(const char* file, char* buf, size_t size) const {
  if (!buf || size == 0) return false;
  buf[0] = '\0';
  if (!file || !*file) return false;
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return false;
  FT_Face face = nullptr;
  const std::string path = zy::to_native_path(file);
  bool ok = false;
  // Index 0 means that for a collection file the name is that of its first face.
  if (FT_New_Face(lib, path.c_str(), 0, &face) == 0) {
    std::string name;
    if (!chinese_family(face, name) && face->family_name) name = face->family_name;
    if (!name.empty()) {
      copy_cut(name, buf, size);
      ok = true;
    }
    // The face belongs to lib and has to be released before it.
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return ok;
}

bool get_default_ttf_fname(char* fname, size_t size) {
  if (!fname || size == 0) return false;
  // The face a Chinese system falls back to; fontconfig resolves it through the alias table.
  std::string file = zy::fonts::match_face(zy::utf8_to_cp936("宋体"), 400, false).file;
  if (file.empty()) {
    // With the error code, a fonts folder that cannot be opened yields an empty range instead of
    // an exception.
    std::error_code ec;
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(get_fonts_dir(), ec)) {
      const std::string ext = e.path().extension().string();
      if (zy::iequals_mbcs(ext, ".ttf") || zy::iequals_mbcs(ext, ".ttc"))
        found.push_back(e.path().string());
    }
    // Directory order is unspecified; sorting makes the choice repeatable.
    std::sort(found.begin(), found.end());
    if (!found.empty()) file = found.front();
  }
  if (file.empty()) return false;
  const std::string cp = zy::from_native_path(file);
  // Checked on the converted path, whose byte length can differ from the native one. A path that
  // is too long is refused rather than cut, as a cut path would name another file.
  if (cp.size() + 1 > size) return false;
  std::memcpy(fname, cp.c_str(), cp.size() + 1);
  return true;
}
