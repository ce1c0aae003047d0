#include "kernel/core/gx_kernel_context.h"

#include "kernel/core/gx_system_setting.h"

namespace {

// Per thread, as the active operation that sets it.
thread_local GX_Kernel_Context* g_context = nullptr;

GX_System_Setting& process_defaults() {
  static GX_System_Setting* s = new GX_System_Setting;  // lives until the process ends
  return *s;
}

}  // namespace

GX_Kernel_Context::~GX_Kernel_Context() {
  // A context that goes away stops being current.
  if (g_context == this) g_context = nullptr;
}

GX_Basic_Context::GX_Basic_Context() = default;
GX_Basic_Context::~GX_Basic_Context() = default;
GX_System_Setting& GX_Basic_Context::settings() { return settings_; }

namespace gx_context {

GX_Kernel_Context* active() { return g_context; }

GX_Kernel_Context* set_active(GX_Kernel_Context* context) {
  GX_Kernel_Context* previous = g_context;
  g_context = context;
  return previous;
}

GX_System_Setting& settings() { return g_context ? g_context->settings() : process_defaults(); }
const GX_System_Setting& default_settings() { return process_defaults(); }
GX_Undo_Redo* undo_log() { return g_context ? g_context->undo_log() : nullptr; }
GX_Drawing* drawing() { return g_context ? g_context->drawing() : nullptr; }

}  // namespace gx_context
