#include "kernel/api/gx_api_start.h"

#include "kernel/api/gx_select_api.h"
#include "zybase/zy_void_list.h"

Zy_Void_List g_temp_list;

void gx_kernel_start() {
  static bool started = false;
  if (started) return;
  started = true;
  gx_install_rect_select(&gx_api_rect_select);
}

namespace {
// The library's only load-time action.
const bool g_started = (gx_kernel_start(), true);
}  // namespace
