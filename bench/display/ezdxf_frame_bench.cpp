// The whole-drawing frame (1920x1080) of an ezdxf-made drawing opened through the import:
// ZY_BENCH_DXF names it (tools/make_ezdxf_drawing.py 1000000 OUT.dxf writes the 10^6 mixed
// one). Unlike the generated drawing of frame_bench, its entities keep their layers, colours
// and text fonts as a real file has them. Goal at 10^6 entities: 100 ms (moonshot 33 ms).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <sys/stat.h>

#include "exchange/convert/import_driver.h"
#include "exchange/services/drawing_host_services.h"
#include "kernel/api/gx_api_start.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "platform/gdi/window.h"

namespace {

void BM_EzdxfWholeFrame(benchmark::State& state) {
  const char* path = std::getenv("ZY_BENCH_DXF");
  struct stat st {};
  if (!path || stat(path, &st) != 0) {
    state.SkipWithError("ZY_BENCH_DXF names no file");
    return;
  }
  gx_kernel_start();
  // Kept to the end of the process: tearing a million entities down only adds to the run.
  static HWND wnd = zy_create_window(nullptr, RECT{0, 0, 1920, 1080});
  static auto* op = [] {
    auto* o = new GX_Operation;
    o->init(wnd, "bench");
    return o;
  }();
  static const bool opened = [&] {
    gx_set_active_operation(op);
    return zydwg::run_import(
        [&](DrawingHostServices& s) { return zydwg::read_drawing_file(s, path); },
        zydwg::Import_Request{});
  }();
  if (!opened) {
    state.SkipWithError("the import failed");
    return;
  }
  gx_set_active_operation(op);
  GX_Draw_Render& r = *op->draw_render();
  r.zoom_all();
  HDC dc = GetDC(wnd);
  r.draw(dc);  // warm: the area index is built on the first draw
  for (auto _ : state) {
    r.pan_view(Zy_Vec(1e-9, 0, 0));
    r.draw(dc);
  }
  ReleaseDC(wnd, dc);
  state.counters["entities_drawn"] = double(r.display_array().size());
  state.counters["goal_ms"] = 100;
}
BENCHMARK(BM_EzdxfWholeFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
