#pragma once

// The layout of a single-line text whose main font is TrueType: the font file is read with
// FreeType, the glyph outlines are flattened into closed contours and the line is shaped like
// the stroke layout's (slant, turn, alignment, mirroring). The big font is not used.

#include <string>
#include <vector>

#include "kernel/zykern_export.h"
#include "zybase/zy_pt.h"

class GX_Draw_Lines_Sets;
class GX_Text_Style;
class Zy_Rect;
struct FT_Outline_;

// Same contract as text_2_ptsets, `points` included. False, with node, rect and bound
// untouched, when the main face cannot be opened or no point came out.
ZYKERN_API bool ft_text_2_ptsets(const char* text, Zy_Pt* pen, GX_Text_Style* style,
                                 GX_Draw_Lines_Sets* node, Zy_Rect* rect, Zy_Pt* bound,
                                 double* advance, int* points = nullptr);

// Closes the faces kept open between layouts (they are opened again when next needed).
ZYKERN_API void gx_ft_release_faces();

// The UTF-16 units a TrueType text lays out (at most 499; 1 and 2 are the overline and
// underline switches). `symbol` maps plain bytes into the symbol area; `has_diameter` tells
// whether the face has U+2205, which decides what "%%c" and U+2205 become.
ZYKERN_API std::u16string gx_ttf_units(const char* text, bool symbol, bool has_diameter);

// Appends one closed point list per contour of `outline`: lines as they are, conic and cubic
// segments at t = k/steps, k = 1..steps (their end point alone when steps is 0).
ZYKERN_API void gx_flatten_outline(const FT_Outline_& outline, int steps,
                                   std::vector<std::vector<Zy_Pt>>& out);
