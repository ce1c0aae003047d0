#pragma once

// What the viewer's mouse tools need from the control that hosts them, handed in at
// construction so that the tools stay free of the view and the control: the cursor, the
// view's relation cursor hook, the control's own modify switch and the end of a rectangle
// pick.

#include <functional>
#include <string>

#include "kernel/display/gx_mouse_tool.h"
#include "viewer/vuelix_export.h"

namespace vuelix {

struct VUELIX_API Tool_Host {
  // Shows a cursor of the control's resource module by name; null means the standard arrow.
  // A name that does not load leaves the cursor as it was (the host's business).
  std::function<void(const char* name)> show_cursor;
  // The view's relation cursor hook, restored when a navigation tool ends.
  GX_Mouse_Cursor_Callback view_cursor_callback = nullptr;
  // The cursor the tools set last (a name, "" the arrow): a navigation tool that sat on top of
  // another gives it back when it ends.
  std::function<std::string()> tool_cursor;
  // The control's modify switch; unset means allowed.
  std::function<bool()> modify_allowed;
  // The measuring tool's labels (UTF-8), in the control's language.
  std::string area_label = "面积";
  std::string perimeter_label = "周长";

  void cursor(const char* name) const {
    if (show_cursor) show_cursor(name);
  }
  bool may_modify() const { return !modify_allowed || modify_allowed(); }
};

// A press and a release further apart than this (pixels, either axis) are a drag: the
// rectangle tools then take the release as their second corner.
constexpr int kDragPixels = 4;
inline bool is_drag(const POINT& press, const POINT& release) {
  return release.x - press.x > kDragPixels || press.x - release.x > kDragPixels ||
         release.y - press.y > kDragPixels || press.y - release.y > kDragPixels;
}

// Repaints the whole view of the tool's operation.
VUELIX_API void tool_redraw_all(GX_Mouse_Tool& tool);
// Ends a tool from inside its handler: it leaves the stack at once and is freed after the
// message.
VUELIX_API void tool_end(GX_Mouse_Tool& tool);

}  // namespace vuelix
