#pragma once

// The selection tool: click an entity to select it (again, with no movement, to deselect
// it), two clicks in empty space, or a drag from empty space, select by window (left to
// right) or crossing (right to left). It shows a cross-hair and snap markers, optionally the snapped coordinates, and
// grips around the selection; double clicks and moves over an extension object go to it.
// It replaces every other tool; a right click ends it.
//
// Deselecting on release needs the control's modify switch (asked through the host, never
// the kernel's process-wide limits).

#include <cstdint>

#include "kernel/display/gx_mouse_tool.h"
#include "viewer/tools/tool_host.h"
#include "viewer/tools/tool_ids.h"
#include "viewer/vuelix_export.h"

namespace vuelix {

class VUELIX_API CSelectTool : public GX_Mouse_Tool {
 public:
  static constexpr int32_t kId = cmd::tool_select;
  // Grips stand this many pixels outside the selection's extents.
  static constexpr double kGripOffsetPx = 8.0;

  CSelectTool(int32_t id, const GX_String& title, GX_Operation* op, Tool_Host host);
  ~CSelectTool() override;

  int process_keyboard_event(int, unsigned, unsigned, unsigned) override { return 0; }
  void lbuttondown(int flags) override;
  void lbuttonup(int flags) override;
  void lbuttondblclk(int flags) override;
  void rbuttondown(int flags) override;
  void mousemove(int flags) override;

  bool window_started() const { return window_ != 0; }
  bool grips_shown() const { return grips_on_; }
  // Refreshes the grips after a change of the selection (settings flag 9).
  void update_grips();
  // The renderer's after-draw hook: the eight grips and the centre of the selection box.
  static void paint_grips(HDC dc, intptr_t tool);

 private:
  bool flag(int i) const;
  void remove_grips();
  // Selects by the rectangle of the two points in the list and ends the window.
  void finish_window();

  Tool_Host host_;
  unsigned char window_ = 0;
  bool grips_on_ = false;
  POINT press_px_{0, 0};  // where the window's first corner was pressed
};

}  // namespace vuelix
