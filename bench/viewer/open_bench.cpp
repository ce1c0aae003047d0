// Opening a large drawing in the window: the read alone, beside the open through the control
// in a shown window (time to the first paint of the new drawing, and the longest time the
// window went without handling its events while the drawing was read), and a read cancelled
// part way (time from the cancel to the open's return).
//
// Files: ZY_BENCH_DXF names the ezdxf-made drawing (tools/make_ezdxf_drawing.py 260000
// OUT.dxf writes one of about 46 MB); without it that case is skipped. The 10^6-line DXF is
// written by the bench itself through the exchange plug-in.
//
// ZY_BENCH_LINES_DXF names a 10^6-line file kept from an earlier run (the bench leaves its own
// in the temporary folder as zy_open_bench_PID.dxf).
//
//   QT_QPA_PLATFORM=offscreen ZY_BENCH_DXF=/tmp/ezdxf46.dxf build/release/bin/viewer_open_bench
//     --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "bench/bench_kernel.h"
#include "kernel/api/gx_create_api.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_line.h"
#include "viewer/ground/plugin_binders.h"
#include "viewer/control/vuelix_ctrl.h"
#include "viewer/frame/vuelix_widgets.h"
#include "viewer/view/open_path.h"
#include "viewer/view/vuelix_view.h"

namespace {

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

QApplication& app() {
  static int argc = 1;
  static char name[] = "viewer_open_bench";
  static char* argv[] = {name, nullptr};
  // Never destroyed: Qt's own teardown at exit outlives a static application and crashed.
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

// The control's window as a user has it, shown, with its first events handled.
std::unique_ptr<vuelix::Control_Widget> shown_window(CVuelixCtrl& ctrl) {
  auto window = std::make_unique<vuelix::Control_Widget>(ctrl);
  window->resize(1280, 800);
  window->show();
  QApplication::processEvents();
  return window;
}

// 10^6 lines as DXF, written once by a child process (or ZY_BENCH_LINES_DXF, one written
// before).
const std::string& lines_file() {
  static std::string path;
  if (!path.empty()) return path;
  if (const char* given = std::getenv("ZY_BENCH_LINES_DXF"); given && std::filesystem::exists(given))
    return path = given;
  const std::string p = (std::filesystem::temp_directory_path() /
                         ("zy_open_bench_" + std::to_string(getpid()) + ".dxf"))
                            .string();
  const pid_t child = fork();
  if (child == 0) {
    CVuelixView maker(800, 600);
    gx_set_active_operation(&maker.operation());
    std::mt19937 rng(11);
    const double side = 100.0 * std::sqrt(1e6);
    std::uniform_real_distribution<double> pos(0, side), step(-40, 40);
    for (int i = 0; i < 1000000; ++i) {
      const Zy_Pt a(pos(rng), pos(rng));
      GX_Line* line = nullptr;
      api_gx_create_line(line, a, Zy_Pt(a.x + step(rng) + 1, a.y + step(rng)));
    }
    _exit(vuelix::call_export_acad_file(&maker.operation(), p.c_str(), 0, 1, 23) ? 0 : 1);
  }
  int status = 1;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
      WEXITSTATUS(status) == 0)
    path = p;
  return path;
}

std::string dxf_from_env() {
  const char* p = std::getenv("ZY_BENCH_DXF");
  return p && std::filesystem::exists(p) ? p : std::string();
}

void read_alone(benchmark::State& state, const std::string& path) {
  if (path.empty()) return state.SkipWithError("no file");
  double ms = 0;
  for (auto _ : state) {
    Bench_Kernel kernel(path.c_str());
    const auto t0 = std::chrono::steady_clock::now();
    if (!vuelix::call_import_acad_file(path.c_str(), nullptr)) state.SkipWithError("read failed");
    ms += ms_since(t0);
  }
  state.counters["read_ms"] = ms / double(state.iterations());
}

void open_in_window(benchmark::State& state, const std::string& path) {
  if (path.empty()) return state.SkipWithError("no file");
  app();
  double first_paint = 0, stall = 0, in_read = 0, after_read = 0;
  for (auto _ : state) {
    CVuelixCtrl ctrl;
    const auto window = shown_window(ctrl);
    // The longest time between two turns of the event loop while the drawing is read.
    // Told apart: the longest wait while the worker reads (the window thread only turns its
    // loop then), and the window thread's own work once the read is over (the last turn to the
    // open's return).
    QElapsedTimer since_tick;
    double longest = 0, longest_in_read = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const double gap = double(since_tick.restart());
      longest = std::max(longest, gap);
      if (vuelix::open_read_active()) longest_in_read = std::max(longest_in_read, gap);
    });
    tick.start(5);
    since_tick.start();
    const auto t0 = std::chrono::steady_clock::now();
    ctrl.OpenFile(path);
    const double tail = double(since_tick.elapsed());
    longest = std::max(longest, tail);
    tick.stop();
    const int frames = ctrl.view()->full_frames();
    window->frame()->view_widget()->repaint();
    if (ctrl.view()->full_frames() == frames) state.SkipWithError("no frame drawn");
    first_paint += ms_since(t0);
    stall += longest;
    in_read += longest_in_read;
    after_read += tail;
  }
  const double n = double(state.iterations());
  state.counters["to_first_paint_ms"] = first_paint / n;
  state.counters["longest_stall_ms"] = stall / n;
  state.counters["stall_in_read_ms"] = in_read / n;
  state.counters["after_read_ms"] = after_read / n;
}

// A read cancelled `after_ms` into it (as the read box's Cancel and Esc do): the time from the
// cancel to the open's return, with the old drawing back in the view.
void cancel_in_window(benchmark::State& state, const std::string& path, int after_ms) {
  if (path.empty()) return state.SkipWithError("no file");
  app();
  double to_return = 0;
  for (auto _ : state) {
    CVuelixCtrl ctrl;
    const auto window = shown_window(ctrl);
    std::chrono::steady_clock::time_point cancelled_at{};
    QTimer::singleShot(after_ms, [&] {
      if (!ctrl.view()->reading()) return;
      cancelled_at = std::chrono::steady_clock::now();
      ctrl.view()->cancel_read();
    });
    ctrl.OpenFile(path);
    if (cancelled_at == std::chrono::steady_clock::time_point{})
      return state.SkipWithError("the read ended before the cancel");
    to_return += ms_since(cancelled_at);
    if (!ctrl.view()->drawing_file().empty()) state.SkipWithError("the new drawing opened");
  }
  state.counters["cancel_to_return_ms"] = to_return / double(state.iterations());
}

void BM_ReadEzdxf(benchmark::State& s) { read_alone(s, dxf_from_env()); }
void BM_OpenEzdxfInWindow(benchmark::State& s) { open_in_window(s, dxf_from_env()); }
void BM_ReadLines(benchmark::State& s) { read_alone(s, lines_file()); }
void BM_OpenLinesInWindow(benchmark::State& s) { open_in_window(s, lines_file()); }
void BM_CancelLinesRead(benchmark::State& s) { cancel_in_window(s, lines_file(), int(s.range(0))); }

BENCHMARK(BM_ReadEzdxf)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenEzdxfInWindow)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadLines)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenLinesInWindow)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CancelLinesRead)->Arg(300)->Arg(1500)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
