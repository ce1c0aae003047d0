#pragma once

// The view navigation tool: pan by dragging, zoom to a window of two clicks (or one drag),
// realtime zoom by
// dragging up or down. It sits on top of the tool that was active (the selection tool comes
// back when it ends); while it lives snapping and the view's relation cursors are off.
// A right click ends it.

#include <string>

#include "kernel/display/gx_mouse_tool.h"
#include "viewer/tools/tool_host.h"
#include "viewer/tools/tool_ids.h"
#include "viewer/vuelix_export.h"

namespace vuelix {

class VUELIX_API CViewNavTool : public GX_Mouse_Tool {
 public:
  static constexpr int32_t kPan = cmd::tool_pan;
  static constexpr int32_t kZoomWindow = cmd::tool_zoom_window;
  static constexpr int32_t kRealtimeZoom = cmd::tool_zoom_realtime;

  CViewNavTool(int32_t id, const GX_String& title, GX_Operation* op, Tool_Host host);
  ~CViewNavTool() override;

  int process_keyboard_event(int, unsigned, unsigned, unsigned) override { return 0; }
  void lbuttondown(int flags) override;
  void lbuttonup(int flags) override;
  void rbuttondown(int flags) override;
  void mousemove(int flags) override;

  // The zoom factor of the realtime drag for a pointer d pixels above the pressed point in a
  // client area h pixels high: 1/3 for a whole height up, 2 for a whole height down.
  static double realtime_factor(double d, double h);

 private:
  void realtime_step();
  void zoom_to(const Zy_Pt& a, const Zy_Pt& b);

  Tool_Host host_;
  std::string cursor_below_;  // the cursor of the tool beneath, shown again at the end
  double prev_factor_ = 1.0;
  POINT press_px_{0, 0};  // where the zoom window's first corner was pressed
};

}  // namespace vuelix
