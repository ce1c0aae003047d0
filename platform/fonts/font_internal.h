#pragma once

// Internals of the font engine shared between its source files and its tests.

#include "platform/fonts/font_engine.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zy::fonts::detail {

// Outlines larger than these are refused as hostile: no real glyph comes near them.
constexpr int kMaxOutlinePoints = 20000;
constexpr int kMaxOutlineContours = 4000;

// Lays `outline` (26.6 pixels, y up) out as GetGlyphOutline(GGO_NATIVE) does and replaces
// `out` with the bytes. Contours start on an on-curve point; runs of conic points become
// quadratic spline records, cubic segments are approximated by quadratic ones. Returns false
// (and leaves `out` empty) for an outline over the caps or with malformed contours.
ZYPLATFORM_API bool encode_native_outline(const FT_Outline& outline, std::vector<uint8_t>& out);

// Realises `request` from a given font file, bypassing face resolution. A file FreeType
// refuses (or a face unfit for outlines) falls back to the default face. Never null.
ZYPLATFORM_API std::shared_ptr<const Font> open_font_file(const std::string& file, int index,
                                                          const LogFont& request);

// The UTF-8 face name a CP936 `face_name` denotes: cut at the first NUL and at the 31 bytes
// a LOGFONT keeps, without splitting a double-byte character.
std::string face_name_utf8(std::string_view face_name);

// True when `match`, resolved for `face_name` (CP936), stands for one of the Windows Chinese
// faces (named, or reached by falling back to the default face). Those have a cell of
// exactly one em (ascent 220/256, descent 36/256), half-em Latin glyphs on average and a
// one-em widest glyph; their stand-in is sized to that cell so that text keeps the size it
// has on Windows.
bool has_windows_cjk_cell(std::string_view face_name, const FaceMatch& match);

// The face used when nothing else is found or a file is refused.
FaceMatch default_face();

}  // namespace zy::fonts::detail
