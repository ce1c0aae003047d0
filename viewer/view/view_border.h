#pragma once

// The view's scroll bars, as numbers: each maps the union of the drawing's extents and the
// visible area onto positions 0 to 1000, and a scroll action becomes a pan in drawing units.
// The widgets show these states; nothing here needs a display.

#include "viewer/vuelix_export.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_rect.h"

namespace vuelix {

struct Scroll_State {
  int page = 1000;      // as computed; may exceed the range when the view shows everything
  int position = 0;
  double units = 0.0;   // drawing units per position
  // The largest position the bar itself can take (a bar clamps to range less page).
  VUELIX_API int max_position() const;
};

enum class Scroll_Action { line_back, line_forward, page_back, page_forward, track, other };

// What a scroll action does: the bar's new position and the pan vector (drawing units) to
// apply to the view; a zero vector when nothing moves.
struct Scroll_Step {
  int position = 0;
  Zy_Vec pan;
};

// V: the visible rectangle, D: the drawing's extents (both left-top, right-bottom corners).
VUELIX_API Scroll_State horizontal_scroll(const Zy_Rect& visible, const Zy_Rect& extents);
VUELIX_API Scroll_State vertical_scroll(const Zy_Rect& visible, const Zy_Rect& extents);

// Back is up (vertical) or left (horizontal). `track` is the thumb position for track.
VUELIX_API Scroll_Step vertical_step(const Scroll_State& s, Scroll_Action a, int track = 0);
VUELIX_API Scroll_Step horizontal_step(const Scroll_State& s, Scroll_Action a, int track = 0);

}  // namespace vuelix
