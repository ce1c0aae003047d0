#pragma once

// The line layout of paragraph text: pieces measured at the origin are broken into lines (at
// paragraph breaks, and against the reference width when wrapping is on), each line dropped
// by the line height and spacing rules, shifted for the attachment point, and every piece
// given its insertion point and alignment. Works in the paragraph's own unturned frame; the
// paragraph turns and mirrors the result afterwards. Knows nothing of entities: the caller
// measures the pieces and applies the placements.

#include <cstdint>
#include <functional>
#include <vector>

#include "kernel/zykern_export.h"
#include "zybase/zy_pt.h"

// What the layout needs of one piece, measured while it lies at the origin.
struct GX_Mtext_Line_Piece {
  int32_t kind = 0;       // 0 ordinary, 1 lower and 2 upper part of a stacked fraction
  bool is_break = false;  // its text begins with "\n"
  bool is_blank = false;  // its text begins with " "
  double height = 0.0;    // its style height
  double advance = 0.0;   // how far it moves the pen
  double width = 0.0;     // x extent of its strokes
};

struct GX_Mtext_Line_Params {
  Zy_Pt insert;            // X0, Y0 (and the z every piece takes)
  double ref_width = 0.0;  // lines wrap against it
  double box_width = 0.0;  // wrapping needs it non-zero
  double box_height = 0.0;
  double text_height = 2.5;
  int32_t spacing_style = 1;  // 1 at least, 2 exactly
  double spacing_factor = 1.0;
  int attach = 1;  // 1 to 9, top left to bottom right
};

// Keep the piece's own style alignment.
inline constexpr int32_t kMtextKeepAlign = -1;

// Places `pieces` in order: `place(i, at, align)` puts piece i there with that alignment flag
// (kMtextKeepAlign: unchanged) and rebuilds it; `middle_x(i)` answers the middle of piece i's
// extents in x as it now lies. Break pieces are never placed. Every piece is visited at most
// once, so the work is linear in the pieces.
ZYKERN_API void gx_mtext_layout(const std::vector<GX_Mtext_Line_Piece>& pieces,
                                const GX_Mtext_Line_Params& params,
                                const std::function<void(size_t, const Zy_Pt&, int32_t)>& place,
                                const std::function<double(size_t)>& middle_x);
