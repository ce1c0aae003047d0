#pragma once

// Conversions both directions of the exchange share: kernel COLORREF to DWG colour, DWG wide
// text to kernel 8-bit text (CP936) with escapes, 8-bit text to wide, and the colour-index
// palette.

#include <array>
#include <string>
#include <string_view>

#include "exchange/kit/od_color.h"
#include "platform/win_types.h"

namespace zydwg {

// The 256 colour-index colours as COLORREF (0x00BBGGRR); index 7 is white.
const std::array<COLORREF, 256>& dwg_palette();

// Index 7 for black and white, the first palette index of an exact match, else a true
// colour. Always true.
bool set_entity_color(COLORREF color, OdCmColor& out);

// Wide to CP936. Every character CP936 cannot hold (the diameter sign, superscript and
// subscript digits, Japanese kana, Korean, emoji, ...) becomes "\U+XXXX" (four upper-case
// hex digits per UTF-16 unit), which the kernel's text layout reads back; nothing becomes '?'.
std::string wide_to_ansi_escaped(std::u16string_view in);
// The buffer form: false, with `out` holding "" when `outSize` cannot hold the result and
// its terminating NUL.
bool wide_to_ansi_escaped(char* out, size_t outSize, const char16_t* in);

// CP936 to wide; escapes are left as they are.
std::u16string ansi_to_wide(std::string_view in);
// The buffer form: false, with `out` holding u"" when `outSize` is too small.
bool ansi_to_wide(char16_t* out, size_t outSize, const char* in);

}  // namespace zydwg
