// Frames of the viewer at 1920 x 1080: a pan step (the picture moves, the uncovered strips
// are drawn) and a wheel-zoom step (a full frame of what the view shows), for 10^4, 10^5 and
// 10^6 lines, with the whole drawing in view and zoomed in 8 times; zoom all at 10^5 and 10^6
// lines; and the first paint after
// opening a 260,000-line DXF (the size of the 46 MB test drawing) against the open itself.
// With ZY_BENCH_DXF naming a file (tools/make_ezdxf_drawing.py 300000 OUT.dxf writes the 300k
// mixed one), that drawing opened in the view: one wheel step at the whole-drawing view, and
// zoom all; each with its full frame. Goal: 100 ms.
//   QT_QPA_PLATFORM=offscreen ZY_BENCH_DXF=OUT.dxf build/release/bin/viewer_bench
//     --benchmark_filter=OnFile --benchmark_repetitions=5
//
// The renderer finds what the view shows through the model space's area index, so a zoomed-in
// frame costs what it shows, not the whole drawing.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "kernel/api/gx_create_api.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_line.h"
#include "viewer/ground/plugin_binders.h"
#include "viewer/view/vuelix_view.h"

namespace {

constexpr int kW = 1920, kH = 1080;

// n short lines in random places over a 10,000-unit square, in a few colours, each 1 to 8
// pixels across when the square fills the view's height.
void fill(CVuelixView& v, int n) {
  gx_set_active_operation(&v.operation());
  std::mt19937 rng(11);
  constexpr double kSide = 10000, kPixel = kSide / kH;
  std::uniform_real_distribution<double> pos(0, kSide), across(1 * kPixel, 8 * kPixel),
      angle(0, 6.283185307179586);
  const int32_t colours[] = {0xFFFFFF, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF};
  for (int i = 0; i < n; ++i) {
    const Zy_Pt a(pos(rng), pos(rng));
    const double span = across(rng), t = angle(rng), c = std::cos(t), s = std::sin(t);
    const double m = std::max(std::fabs(c), std::fabs(s));
    const Zy_Pt b(a.x + span * c / m, a.y + span * s / m);
    GX_Line* line = nullptr;
    if (api_gx_create_line(line, a, b)) line->general().color(colours[i % 5]);
  }
}

struct Scene {
  Scene(int n, double zoom) : view(kW, kH) {
    fill(view, n);
    view.zoom_all();
    if (zoom != 1.0) view.zoom_about(zoom, kW / 2, kH / 2);
    view.image();
  }
  CVuelixView view;
};

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_PanFrame(benchmark::State& state) {
  Scene s(int(state.range(0)), double(state.range(1)));
  int k = 0;
  for (auto _ : state) {
    // Back and forth, so the view stays over the same part of the drawing.
    const int sign = (k++ & 1) ? -1 : 1;
    s.view.pan_pixels(sign * 24, sign * 12);
    benchmark::DoNotOptimize(s.view.image().constBits());
  }
  state.counters["full_frames"] = s.view.full_frames();
}
BENCHMARK(BM_PanFrame)
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 8}})
    ->Unit(benchmark::kMillisecond);

void BM_WheelZoomFrame(benchmark::State& state) {
  Scene s(int(state.range(0)), double(state.range(1)));
  int k = 0;
  for (auto _ : state) {
    s.view.wheel((k++ & 1) ? -120 : 120, kW / 3, kH / 3);
    benchmark::DoNotOptimize(s.view.image().constBits());
  }
}
BENCHMARK(BM_WheelZoomFrame)
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 8}})
    ->Unit(benchmark::kMillisecond);

// Zoom all from the whole-drawing view, with its full frame: the walk for the drawing's extent
// and the frame of every line.
void BM_ZoomAllFrame(benchmark::State& state) {
  Scene s(int(state.range(0)), 1.0);
  for (auto _ : state) {
    s.view.zoom_all();
    benchmark::DoNotOptimize(s.view.image().constBits());
  }
}
BENCHMARK(BM_ZoomAllFrame)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same zoom step as the widget draws a slow frame: in bands of about 12 ms between
// events. Time is the whole frame; longest_step_ms is the longest the window's thread is held.
void BM_WheelZoomInBands(benchmark::State& state) {
  Scene s(int(state.range(0)), double(state.range(1)));
  int k = 0;
  double longest = 0;
  for (auto _ : state) {
    s.view.wheel((k++ & 1) ? -120 : 120, kW / 3, kH / 3);
    s.view.begin_frame_in_bands();
    for (bool done = false; !done;) {
      const auto t0 = std::chrono::steady_clock::now();
      done = s.view.continue_frame(12.0);
      longest = std::max(longest, ms_since(t0));
    }
  }
  state.counters["longest_step_ms"] = longest;
}
BENCHMARK(BM_WheelZoomInBands)
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 8}})
    ->Unit(benchmark::kMillisecond);

// Opening the drawing, then its first frame: the goal is the two within 1.2 times the open.
void BM_OpenThenFirstPaint(benchmark::State& state) {
  const std::string path = "/tmp/zy_viewer_bench_" + std::to_string(getpid()) + ".dxf";
  {
    CVuelixView maker(kW, kH);
    fill(maker, int(state.range(0)));
    if (!vuelix::call_export_acad_file(&maker.operation(), path.c_str(), 0, 1, 23)) {
      state.SkipWithError("the exchange plug-in could not be bound");
      return;
    }
  }
  double open_ms = 0, paint_ms = 0;
  for (auto _ : state) {
    CVuelixView view(kW, kH);
    auto t0 = std::chrono::steady_clock::now();
    view.open_file(path);
    open_ms += ms_since(t0);
    t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(view.image().constBits());
    paint_ms += ms_since(t0);
  }
  state.counters["open_ms"] = open_ms / double(state.iterations());
  state.counters["first_paint_ms"] = paint_ms / double(state.iterations());
  state.counters["open_plus_paint_vs_open"] = (open_ms + paint_ms) / open_ms;
  std::remove(path.c_str());
}
// One wheel step (0) or zoom all (1) on the file ZY_BENCH_DXF names, from the whole-drawing
// view, with the full frame that follows.
void BM_StepOnFile(benchmark::State& state) {
  const char* path = std::getenv("ZY_BENCH_DXF");
  struct stat st {};
  if (!path || stat(path, &st) != 0) return state.SkipWithError("ZY_BENCH_DXF names no file");
  // Opened once for all the cases: reading the file takes seconds.
  static auto* view = [&] {
    auto* v = new CVuelixView(kW, kH);
    v->open_file(path);
    return v;
  }();
  view->zoom_all();
  view->image();
  const bool wheel = state.range(0) == 0;
  int k = 0;
  for (auto _ : state) {
    if (wheel) view->wheel((k++ & 1) ? -120 : 120, kW / 2, kH / 2);
    else view->zoom_all();
    benchmark::DoNotOptimize(view->image().constBits());
  }
  state.counters["entities"] = double(view->operation().drawing()->object_list().count());
}
BENCHMARK(BM_StepOnFile)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_OpenThenFirstPaint)->Arg(260000)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
