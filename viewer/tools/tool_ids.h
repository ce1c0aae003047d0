#pragma once

// The ids of the viewer's mouse tools: the tools carry them, the view's commands push them
// and the toolbar shows a button pressed while its tool is the active one.

#include <cstdint>

namespace vuelix::cmd {
constexpr int32_t tool_pan = -100;
constexpr int32_t tool_zoom_window = -101;
constexpr int32_t tool_zoom_realtime = -102;
constexpr int32_t tool_sketch = -218;
constexpr int32_t tool_select = -300;
constexpr int32_t tool_measure = -401;
}  // namespace vuelix::cmd
