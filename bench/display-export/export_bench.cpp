// PNG export of a 1920x1080 drawing region beside QImage::save of a picture of the same size,
// in the same iterations, so the ratio is taken under the same load: an empty region (goal: at
// most 1.2 times QImage::save), and the whole of and 1 % of a drawing of the benches' recipe
// (10^5 entities; the area index picks the part).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <string>

#include "bench/display/drawing_recipe.h"
#include "kernel/api/gx_api_start.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "platform/gdi/window.h"
#include "zybase/zy_rect.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Exports `region` of the drawing `fill` makes, 1080 pixels high, beside QImage::save of a
// white picture of the exported size, in the same iterations.
template <class Fill>
void export_beside_qimage(benchmark::State& state, const Zy_Rect& region, int qt_width, Fill fill) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("zy_export_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string ours = (dir / "export.png").string(), theirs = (dir / "qt.png").string();
  HWND wnd = zy_create_window(nullptr, RECT{0, 0, 640, 480});
  {
    GX_Operation op;
    op.init(wnd, "bench");
    gx_set_active_operation(&op);
    fill(*op.drawing());
    Zy_Rect area = region;
    double export_s = 0, qt_s = 0;
    for (auto _ : state) {
      auto t0 = std::chrono::steady_clock::now();
      if (!op.draw_render()->export_image(ours.c_str(), area, 0, 1080, 0, 0xFFFFFF, 0))
        state.SkipWithError("export failed");
      export_s += seconds_since(t0);
      state.PauseTiming();
      t0 = std::chrono::steady_clock::now();
      QImage picture(qt_width, 1080, QImage::Format_RGB32);
      picture.fill(0xFFFFFFFFu);
      if (!picture.save(QString::fromStdString(theirs), "PNG")) state.SkipWithError("save failed");
      qt_s += seconds_since(t0);
      state.ResumeTiming();
    }
    state.counters["export_vs_qimage_save"] = export_s / qt_s;
    gx_set_active_operation(nullptr);
  }
  DestroyWindow(wnd);
  fs::remove_all(dir);
}

void BM_ExportEmptyPng(benchmark::State& state) {
  export_beside_qimage(state, Zy_Rect(Zy_Pt(0, 1080, 0), Zy_Pt(1920, 0, 0)), 1920,
                       [](GX_Drawing&) {});
  state.counters["goal"] = 1.2;
}
BENCHMARK(BM_ExportEmptyPng)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ExportDrawingPng(benchmark::State& state) {
  const int n = int(state.range(0));
  const double side = bench_recipe::side_of(n);
  const double a = state.range(1) ? 0.45 * side : 0.0, b = state.range(1) ? 0.55 * side : side;
  gx_kernel_start();
  export_beside_qimage(state, Zy_Rect(Zy_Pt(a, b, 0), Zy_Pt(b, a, 0)), 1080,
                       [n](GX_Drawing& d) { bench_recipe::fill(d, n); });
}
// Arguments: entities, region (0: the whole drawing, 1: 1 % of it).
BENCHMARK(BM_ExportDrawingPng)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
