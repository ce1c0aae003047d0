#pragma once

// The kernel as a benchmark drives it without a window: started, one new drawing in an
// operation that is the active one while the object lives, and message boxes written to
// stderr (a benchmark has nobody to answer them). Owns the operation and its drawing.

#include "kernel/api/gx_api_start.h"
#include "kernel/display/gx_operation.h"
#include "platform/ui_service.h"

class Bench_Kernel {
 public:
  explicit Bench_Kernel(const char* drawing_name = "bench") {
    gx_kernel_start();
    op_.create_drawing(drawing_name);
    gx_set_active_operation(&op_);
  }
  ~Bench_Kernel() { gx_set_active_operation(nullptr); }
  Bench_Kernel(const Bench_Kernel&) = delete;
  Bench_Kernel& operator=(const Bench_Kernel&) = delete;

  GX_Operation& op() { return op_; }
  GX_Drawing& drawing() { return *op_.drawing(); }

 private:
  zy::HeadlessUi ui_;
  zy::UiServiceOverride quiet_{ui_};
  GX_Operation op_;
};
