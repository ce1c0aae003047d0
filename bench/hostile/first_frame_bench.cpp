// A hostile drawing opened in the window at 1920 x 1080 and its first frame, as the viewer
// shows it: the open and the frame each, and the messages given. The budget is 30 s and 1 GB
// for the two together.
//   QT_QPA_PLATFORM=offscreen ZY_BENCH_FILE=/tmp/hostile/fanout.dxf
//     taskset -c 7 /usr/bin/time -v build/release/bin/hostile_first_frame_bench

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/ui_service.h"
#include "viewer/view/vuelix_view.h"

namespace {

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_OpenAndFirstFrame(benchmark::State& state) {
  const char* path = std::getenv("ZY_BENCH_FILE");
  if (!path || !*path) return state.SkipWithError("ZY_BENCH_FILE names no file");
  zy::UiRecorder ui;
  for (auto _ : state) {
    CVuelixView view(1920, 1080);
    auto t0 = std::chrono::steady_clock::now();
    view.open_file(path);
    state.counters["open_ms"] = ms_since(t0);
    t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(view.image().constBits());
    state.counters["frame_ms"] = ms_since(t0);
  }
  state.counters["messages"] = double(ui.count());
  for (const auto& e : ui.entries()) state.SetLabel(e.text.substr(0, 120));
}
BENCHMARK(BM_OpenAndFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
