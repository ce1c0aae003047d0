#pragma once

// Helpers of the entities that own single-line texts as their pieces (paragraph, arc-aligned
// and traced text).

#include <memory>
#include <string>
#include <vector>

#include "kernel/zykern_export.h"

class GX_Mouse_Tool;
class GX_Text;
class GX_Text_Style;
class Zy_Pt;
class Zy_Pt_List;
class Zy_Rect;

using GX_Text_Pieces = std::vector<std::unique_ptr<GX_Text>>;

// The characters of a CP936 string: a byte of 0x80 or above takes the byte after it along
// (when there is one).
ZYKERN_API std::vector<std::string> gx_split_chars(const std::string& s);
// The process-wide default style "DEFAULT_STYLE", made on first use.
ZYKERN_API GX_Text_Style& gx_default_text_style();
// Grows `into` by `r` (first corner: least x, greatest y, least z).
ZYKERN_API void gx_join_rect(Zy_Rect& into, const Zy_Rect& r);
// The union of the pieces' extents; false (rect untouched) when there are none.
ZYKERN_API bool gx_pieces_rect(const GX_Text_Pieces& pieces, Zy_Rect& rect);
// The first piece that picks gives the result.
ZYKERN_API bool gx_pick_pieces(const GX_Text_Pieces& pieces, const Zy_Pt& p, Zy_Pt_List& scratch,
                               double tol, Zy_Pt& snapped, int& code, int& index,
                               GX_Mouse_Tool* tool);
