/*
 * Gives the mouse tools one shared way to repaint and to end themselves.
 */
#include "viewer/tools/tool_host.h"

#include "kernel/display/gx_operation.h"

namespace vuelix {

void tool_redraw_all(GX_Mouse_Tool& tool) {
  if (GX_Operation* op = tool.operation()) op->redraw_all();
}

void tool_end(GX_Mouse_Tool& tool) { gx_dispose_tool(&tool); }

}  // namespace vuelix
