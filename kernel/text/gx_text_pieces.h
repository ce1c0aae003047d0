#pragma once

// Helpers of the entities that own single-line texts as their pieces (paragraph, arc-aligned
// and traced text).

#include <memory>
#include <mutex>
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
// The process-wide default style "DEFAULT_STYLE", made on first use. Reads on a worker copy it
// while the window thread may make or change it: a holder of the reference changes it only
// when no read runs; the functions below are safe at any time.
ZYKERN_API GX_Text_Style& gx_default_text_style();
// Copies the default style (made on first use) into `to`; true when this call made it.
ZYKERN_API bool gx_copy_default_text_style(GX_Text_Style& to);
// A whole copy of the default style (made on first use); `made` tells whether this call made it.
ZYKERN_API std::unique_ptr<GX_Text_Style> gx_default_text_style_copy(bool* made = nullptr);
// Sets the default style's main and big fonts by file name.
ZYKERN_API void gx_set_default_text_fonts(const char* font_file, const char* big_font_file);
// Holds the default style still while `style`, found by name, is read, when it is the
// default; an empty lock for any other style.
ZYKERN_API std::unique_lock<std::mutex> gx_hold_if_default_text_style(const GX_Text_Style* style);
// Grows `into` by `r` (first corner: least x, greatest y, least z).
ZYKERN_API void gx_join_rect(Zy_Rect& into, const Zy_Rect& r);
// The union of the pieces' extents; false (rect untouched) when there are none.
ZYKERN_API bool gx_pieces_rect(const GX_Text_Pieces& pieces, Zy_Rect& rect);
// The first piece that picks gives the result.
ZYKERN_API bool gx_pick_pieces(const GX_Text_Pieces& pieces, const Zy_Pt& p, Zy_Pt_List& scratch,
                               double tol, Zy_Pt& snapped, int& code, int& index,
                               GX_Mouse_Tool* tool);
