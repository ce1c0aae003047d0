#pragma once

// The stroke layout of one line of text: the style's fonts give each character's strokes,
// underline and overline pieces are added, and the line is slanted, turned, stacked, aligned
// on the insertion point and mirrored as the style says.

#include "kernel/zykern_export.h"
#include <cstdint>
#include <string_view>
#include <vector>

#include "zybase/zy_pt.h"
#include "zybase/zy_rect.h"

class GX_Draw_Lines_Sets;
class GX_Font_Library;
class GX_Text_Style;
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
// A caller's hold on this thread's table of a style, for many pieces of that style in a row:
// the style is looked up once while the table stays as it was. A hold is its thread's: it
// names the thread's tables too, which are then not looked up again.
struct GX_Origin_Hold {
  void* table = nullptr;
  uint32_t stamp = 0;
  void* local = nullptr;
};
// A paragraph's run is its blanks and words in turn: where the piece that starts at byte `at`
// (below the run's size) ends.
inline size_t gx_run_piece_end(std::string_view run, size_t at) {
  const bool blank = run[at] == ' ';
  size_t end = at + 1;
  while (end < run.size() && (run[end] == ' ') == blank) ++end;
  return end;
}
// What text_2_ptsets gives of a piece laid out at the origin without a node: its extents
// (from a rect that held the origin's point), advance and stroke count; and where the piece
// ends in its run.
struct GX_Run_Measure {
  Zy_Rect rect;
  double advance = 0.0;
  int points = 0;
  size_t end = 0;
};
// The run's pieces from byte `from` on, each measured as text_2_ptsets measures it at the
// origin without a node (cut to the character limit first), bit for bit, up to `n` of them
// made in the room at `out`, with one look at the style: how many, and in `next` where the
// piece after them starts.
ZYKERN_API size_t gx_origin_run_measure(std::string_view run, size_t from, GX_Text_Style* style,
                                        GX_Origin_Hold* hold, GX_Run_Measure* out, size_t n,
                                        size_t* next);
// What text_2_ptsets gives of `text` at the origin with no node and no bound points (the
// extents into a `rect` that holds the origin's point, the advance and the stroke count), for
// a style with a shape main font and an alignment that leaves the strokes where they are laid
// out, whose extents then do not depend on the bound points being asked for. False, nothing
// measured, for any other style.
ZYKERN_API bool gx_origin_piece_measure(std::string_view text, GX_Text_Style* style,
                                        Zy_Rect* rect, double* advance, int* points,
                                        GX_Origin_Hold* hold);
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
