#pragma once

// The view's input router: mouse, wheel and key input of one view (from its widget or from
// tests) goes to the page's events through the view's owner, to the kernel's tools through
// the view's operation, and to the view's commands and navigation. It keeps the input's own
// state: the Enter key's pan mode, which belongs to this view alone.

#include <string>

#include "viewer/vuelix_export.h"

class CVuelixView;
class GX_Mouse_Tool;

namespace vuelix {

// The virtual-key code of a Qt key (Qt::Key), as the page's key events carry it; 0 for a key
// that has none. `keypad`: the key came from the numeric keypad (Qt::KeypadModifier), where
// digits and operators have codes of their own. Punctuation keys have the codes of their place
// on a US keyboard, shifted or not.
VUELIX_API int virtual_key(int qt_key, bool keypad);

class VUELIX_API View_Input {
 public:
  explicit View_Input(CVuelixView& view) : view_(view) {}
  View_Input(const View_Input&) = delete;
  View_Input& operator=(const View_Input&) = delete;

  // x, y: client pixels; flags: the mouse-key flags MK_*.
  void mouse_move(int x, int y, unsigned flags);
  void button_down(bool right, int x, int y, unsigned flags);
  void button_up(bool right, int x, int y, unsigned flags);
  // A left double click: to the tools, then the link of the entity under the selection
  // tool's cursor opens (after the user agreed).
  void double_click(int x, int y, unsigned flags);
  // Wheel angle deltas add up: one zoom step per 120 units (a notch of a plain wheel), so
  // that the many small deltas of touchpads and fine wheels zoom no faster than notches.
  void wheel(int delta, int x, int y);
  // The middle button pans while it is held down.
  void middle_down(int x, int y);
  void middle_up(int x, int y);
  bool middle_panning() const { return middle_drag_; }
  // `flags` is the key message's flags word, passed to the page unchanged.
  void key_down(int key, int flags, bool ctrl, bool shift);
  void key_up(int key, int flags);

  // Up and Down pan instead of zooming (Enter switches).
  bool enter_key_mode() const { return enter_key_mode_; }

 private:
  CVuelixView& view_;
  bool enter_key_mode_ = false;
  int wheel_rest_ = 0;  // angle delta not yet turned into a step
  bool middle_drag_ = false;
  int drag_x_ = 0, drag_y_ = 0;  // the pointer at the last pan of the middle drag
  std::string cursor_before_drag_;
  void end_space_pan();

  const GX_Mouse_Tool* space_pan_ = nullptr;  // the pan tool the held Space pushed
  bool space_held_ = false;                   // Space is down: its repeats run nothing
  bool end_space_pan_at_release_ = false;     // Space came up during a drag
  bool left_down_ = false;                    // the left button is down in the view
};

}  // namespace vuelix
