#pragma once

// The freehand markup tool: a left click starts a stroke, moves extend it (no button held),
// a right click turns it into a closed polyline of width 5 marked "@redline" in its extended
// data, recorded as one undo command when the operation's undo log is on. A right click with
// no stroke under way ends the tool.
//
// Pointer positions closer than kMinStepPx pixels to the last kept one are dropped, so a
// long stroke costs one comparison per move and the polyline is not flooded with points.

#include <cstdint>

#include "kernel/display/gx_mouse_tool.h"
#include "viewer/tools/tool_host.h"
#include "viewer/tools/tool_ids.h"
#include "viewer/vuelix_export.h"

class GX_Drawable;

namespace vuelix {

class VUELIX_API CRedlineTool : public GX_Mouse_Tool {
 public:
  static constexpr int32_t kId = cmd::tool_sketch;
  static constexpr double kMinStepPx = 2.0;
  static constexpr double kWidth = 5.0;
  static constexpr const char* kMark = "@redline";

  CRedlineTool(int32_t id, const GX_String& title, GX_Operation* op, Tool_Host host);
  ~CRedlineTool() override;

  int process_keyboard_event(int, unsigned, unsigned, unsigned) override { return 0; }
  void lbuttondown(int flags) override;
  void rbuttondown(int flags) override;
  void mousemove(int flags) override;

  // The polyline of the last finished stroke (null when none was made); borrowed from the
  // drawing.
  GX_Drawable* last_stroke() const { return last_; }

 private:
  void finish_stroke();

  Tool_Host host_;
  POINT last_px_{0, 0};
  GX_Drawable* last_ = nullptr;
};

}  // namespace vuelix
