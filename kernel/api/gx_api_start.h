#pragma once

// Kernel start-up: the one place that sets up the api layer's process-wide state (the full
// selector behind the drawing's rectangle selection). ZyKern runs it once when it is
// loaded; calling it again does nothing.

#include "kernel/zykern_export.h"

class Zy_Void_List;

// A scratch list for hosts; nothing in the kernel reads or fills it. Like g_operation_list it
// has a constant initialiser, so no load order can see it unbuilt.
ZYKERN_API extern Zy_Void_List g_temp_list;

ZYKERN_API void gx_kernel_start();
