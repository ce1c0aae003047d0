// Drawings opened into the kernel are untrusted: any bytes must give a drawing or a reported
// failure, never a crash, a hang or unbounded memory, and the drawing must build its display.

#include <cstddef>
#include <cstdint>

#include "exchange/convert/import_driver.h"
#include "kernel/api/gx_api_start.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/display/gx_operation.h"
#include "platform/ui_service.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gx_kernel_start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zy::UiRecorder ui;  // failures are told through message boxes
  ui.clear();
  GX_Operation op;
  op.create_drawing("fuzz");
  gx_set_active_operation(&op);
  zydwg::Import_Request req;
  req.variant = zydwg::Import_Variant::Buffer;
  zydwg::run_import(
      [data, size](DrawingHostServices& s) {
        return zydwg::read_drawing_buffer(s, data, int64_t(size));
      },
      req);
  op.drawing()->build_draw(false);
  gx_set_active_operation(nullptr);
  return 0;
}
