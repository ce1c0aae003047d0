#pragma once

// The stroke layout of one line of text: the style's fonts give each character's strokes,
// underline and overline pieces are added, and the line is slanted, turned, stacked, aligned
// on the insertion point and mirrored as the style says.

#include "kernel/zykern_export.h"
#include <cstdint>
#include <vector>

#include "zybase/zy_pt.h"

class GX_Draw_Lines_Sets;
class GX_Font_Library;
class GX_Text_Style;
class Zy_Rect;
class Zy_Void_List;

// Lays out `text` (CP936, zero-terminated) at `pen` with `style` into the point sets of
// `node`, the extents `rect` (when given) and, when asked, the four `bound` points (bottom-left,
// bottom-right, top-right, top-left of the box); `advance` gets the distance the pen moved.
// False when the style has no main font or no stroke point came out; node, rect and bound
// then keep what they held. `points`, when given, gets the number of stroke points (0 on
// false), which a caller without a node measures that way.
ZYKERN_API bool text_2_ptsets(const char* text, Zy_Pt* pen, GX_Text_Style* style,
                              GX_Draw_Lines_Sets* node, Zy_Rect* rect, Zy_Pt* bound,
                              double* advance, int* points = nullptr);
// text_2_ptsets of `text` at the origin with no node or bound points into a `rect` that holds
// the origin's point, bit for bit, for many words of one style in a row.
// With `hold`, a caller's own for the words of one style in a row on this thread, the style
// is looked up once while this thread's table of it stays as it was.
struct GX_Origin_Hold {
  void* table = nullptr;
  uint32_t stamp = 0;
};
ZYKERN_API bool gx_origin_word_measure(const char* text, GX_Text_Style* style, Zy_Rect* rect,
                                       double* advance, int* points,
                                       GX_Origin_Hold* hold = nullptr);
// The character loop for a TrueType main font: strokes of every character into `work` (one
// new Zy_Pt_List each, owned by the caller). True.
ZYKERN_API bool ttf_text_2_ptlist(const char* text, Zy_Pt* pen, GX_Text_Style* style,
                                  GX_Font_Library* lib, Zy_Void_List& work, double* advance);
// The common end of both line layouts: aligns the shaped points `pts` (sets of `counts`) on
// the insertion point P by the style's alignment using the box points `e`, mirrors them, and
// writes the node, the extents and, when `bound` is not null, the box corners `b`.
// `unaligned`, when given, is the box of `pts` as they are passed in, which the extents are
// then taken from.
void gx_finish_line(GX_Text_Style* style, const Zy_Pt& P, std::vector<Zy_Pt>& pts,
                    const std::vector<int>& counts, Zy_Pt* b, const Zy_Pt* e,
                    GX_Draw_Lines_Sets* node, Zy_Rect* rect, Zy_Pt* bound,
                    const Zy_Rect* unaligned = nullptr);
