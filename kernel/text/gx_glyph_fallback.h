#pragma once

// The last step of the font lookup for stroke texts: a character that neither the text font
// nor the big font draws comes from an installed face that has it (fontconfig's choice),
// scaled to the text's cell; where no installed face has it, a box shows that something is
// there. Nothing a text holds vanishes.

#include <cstdint>
#include <string>

#include "kernel/zykern_export.h"
#include "zybase/zy_pt.h"

class Zy_Void_List;

// Appends the strokes of Unicode code point `u` (point lists, owned by `out`) for a cell of
// height `h` and width factor `w` at `pen`, and moves the pen past it. Returns false when no
// installed face has the character and the box was drawn instead.
ZYKERN_API bool gx_fallback_glyph(uint32_t u, Zy_Void_List& out, Zy_Pt& pen, double h, double w,
                                  bool vertical);

// The file (and face index in it) of the installed face that fontconfig chooses for code point
// `u`; empty when no installed face has the character.
ZYKERN_API std::string gx_fallback_face_file(uint32_t u, int* index);
