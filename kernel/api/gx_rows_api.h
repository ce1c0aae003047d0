#pragma once

// Row slicing for machines that work strip by strip: cut lines at a fixed step across the
// drawing's extents split every line and vertex list they cross, and the entity list is then
// ordered row by row (left to right for vertical cuts, top to bottom for horizontal ones).
// Other kinds stay whole; the cut lines are not added to the drawing.

#include <cstdint>

#include "kernel/zykern_export.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_void_list.h"

class GX_Drawing;
class Zy_Line;

// Fields are set directly by the host. Owns the cut lines in row_lines (Zy_Line*); borrows
// the drawing. Copies take the drawing, step, extents and direction but no cut lines.
class ZYKERN_API Drawing_To_Rows {
 public:
  // More cut lines than this (a step far too small for the extents) are refused.
  static constexpr int kMaxCutLines = 1 << 20;

  Drawing_To_Rows() = default;
  Drawing_To_Rows(const Drawing_To_Rows& other);
  Drawing_To_Rows& operator=(const Drawing_To_Rows& other);
  virtual ~Drawing_To_Rows();

  // The extents of the entity list and the cut lines: at left + step, left + 2 step ... up to
  // the first at or beyond the right edge (vertical), or at top - step ... down to the first
  // below the bottom (horizontal); none when the drawing is no larger than a step that way.
  // False without a drawing, for a step that is not above 0, or for too many cut lines.
  bool init();
  // init, every cut line applied in turn, then the entity list ordered by rows. False when
  // there is no cut line.
  bool cut_2_rows();
  // Splits the drawing's lines and vertex lists along one cut line; the pieces join the
  // drawing afterwards. Always true.
  bool line_intersect_drawing(Zy_Line* cut, GX_Drawing* drawing);

  GX_Drawing* drawing = nullptr;
  double step = 50.0;
  Zy_Void_List row_lines;
  Zy_Rect extents;
  int16_t vertical = 1;

 private:
  void clear_lines();
  void order_rows();
};
