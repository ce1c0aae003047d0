#pragma once

// Makes an operation the kernel's active one for a scope and puts the one before back. The
// kernel files new entities, and reads its settings, through the active operation: code
// that works on another view's operation for a while switches through this.

#include "kernel/display/gx_operation.h"

namespace vuelix {

class Active_Operation_Scope {
 public:
  explicit Active_Operation_Scope(GX_Operation* op) : saved_(g_active_operation) {
    if (op != saved_) gx_set_active_operation(op);
  }
  ~Active_Operation_Scope() {
    if (g_active_operation != saved_) gx_set_active_operation(saved_);
  }
  Active_Operation_Scope(const Active_Operation_Scope&) = delete;
  Active_Operation_Scope& operator=(const Active_Operation_Scope&) = delete;

 private:
  GX_Operation* saved_;
};

}  // namespace vuelix
