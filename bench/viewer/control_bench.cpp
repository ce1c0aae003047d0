// The control as a page drives it: a large drawing opened through OpenFile (time of the open,
// time of the first paint after it, and the peak memory of the two), and the drawing's
// entities enumerated through the automation table (GetObject, then GetLong of the colour
// for each handle) at 10^4 and 10^5 entities, which must grow linearly.
//
// Files: ZY_BENCH_DXF names a DXF (tools/make_ezdxf_drawing.py 1000000 writes the 10^6 one);
// without it 10^6 lines are written as DXF through the exchange plug-in. ZY_BENCH_DWG names
// a DWG; without it the same lines are saved as DWG through the control. The largest DWG of
// the shared samples is opened beside them when the folder is there.

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "kernel/api/gx_create_api.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_line.h"
#include "platform/com/variant.h"
#include "viewer/ground/plugin_binders.h"
#include "viewer/control/vuelix_ctrl.h"
#include "viewer/view/vuelix_view.h"

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr int kLines = 1000000;

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The process's peak of resident memory, in MiB, since the last reset_peak().
double peak_mib() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}
double resident_mib() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void fill(CVuelixView& v, int n) {
  gx_set_active_operation(&v.operation());
  std::mt19937 rng(11);
  const double side = 100.0 * std::sqrt(double(n));
  std::uniform_real_distribution<double> pos(0, side), step(-40, 40);
  for (int i = 0; i < n; ++i) {
    const Zy_Pt a(pos(rng), pos(rng));
    GX_Line* line = nullptr;
    api_gx_create_line(line, a, Zy_Pt(a.x + step(rng) + 1, a.y + step(rng)));
  }
}

std::string temp_name(const char* ext) {
  return (std::filesystem::temp_directory_path() /
          ("zy_control_bench_" + std::to_string(getpid()) + "." + ext))
      .string();
}

// The bench's own 10^6-line file of the given kind (0 DWG, 1 DXF), written once, in a child
// process: the memory that making it took is not counted against the open.
const std::string& own_file(int type) {
  static std::string paths[2];
  if (paths[type].empty()) {
    const std::string p = temp_name(type == 0 ? "dwg" : "dxf");
    const pid_t child = fork();
    if (child == 0) {
      CVuelixView maker(kW, kH);
      fill(maker, kLines);
      _exit(vuelix::call_export_acad_file(&maker.operation(), p.c_str(), 0, type, 23) ? 0 : 1);
    }
    int status = 1;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
        WEXITSTATUS(status) == 0)
      paths[type] = p;
  }
  return paths[type];
}

std::string largest_sample_dwg() {
  std::string best;
  std::uintmax_t size = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator("/work/shared/samples/dwg", ec))
    if (e.path().extension() == ".dwg" && e.file_size(ec) > size) {
      size = e.file_size(ec);
      best = e.path().string();
    }
  return best;
}

void open_through_control(benchmark::State& state, const std::string& path) {
  if (path.empty()) {
    state.SkipWithError("no file: the exchange plug-in could not be bound");
    return;
  }
  double open_ms = 0, paint_ms = 0, peak = 0, before = 0, process_peak = 0;
  int64_t entities = 0;
  for (auto _ : state) {
    CVuelixCtrl ctrl;
    CVuelixView view(kW, kH);
    ctrl.attach(&view, nullptr);
    before = resident_mib();
    reset_peak();
    auto t0 = std::chrono::steady_clock::now();
    ctrl.OpenFile(path);
    open_ms += ms_since(t0);
    t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(view.image().constBits());
    paint_ms += ms_since(t0);
    peak = std::max(peak, peak_mib() - before);
    process_peak = std::max(process_peak, peak_mib());
    entities = view.operation().drawing()->object_list().count();
  }
  const double n = double(state.iterations());
  state.counters["open_ms"] = open_ms / n;
  state.counters["first_paint_ms"] = paint_ms / n;
  state.counters["to_first_paint_ms"] = (open_ms + paint_ms) / n;
  state.counters["peak_MiB"] = peak;
  state.counters["process_peak_MiB"] = process_peak;
  std::error_code ec;
  state.counters["file_MiB"] = double(std::filesystem::file_size(path, ec)) / (1024.0 * 1024.0);
  state.counters["entities"] = double(entities);
}

void BM_OpenDxfThroughControl(benchmark::State& state) {
  const char* given = std::getenv("ZY_BENCH_DXF");
  open_through_control(state, given ? std::string(given) : own_file(1));
}
BENCHMARK(BM_OpenDxfThroughControl)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_OpenDwgThroughControl(benchmark::State& state) {
  const char* given = std::getenv("ZY_BENCH_DWG");
  open_through_control(state, given ? std::string(given) : own_file(0));
}
BENCHMARK(BM_OpenDwgThroughControl)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_OpenSampleDwgThroughControl(benchmark::State& state) {
  open_through_control(state, largest_sample_dwg());
}
BENCHMARK(BM_OpenSampleDwgThroughControl)->Iterations(5)->Unit(benchmark::kMillisecond);

// One pass over every entity as a page's script makes it: the handle by index, then a
// property of it, each through the automation table.
void BM_EnumerateThroughMembers(benchmark::State& state) {
  const int n = int(state.range(0));
  CVuelixCtrl ctrl;
  CVuelixView view(kW, kH);
  ctrl.attach(&view, nullptr);
  fill(view, n);
  zy::com::Dispatch& d = ctrl.dispatch();
  const DISPID get_object = 65, get_long = 27;
  const zy::com::Variant colour(int32_t(-200));
  int64_t seen = 0;
  for (auto _ : state) {
    seen = 0;
    for (int32_t i = 1;; ++i) {
      std::vector<zy::com::Variant> args{zy::com::Variant(i)};
      zy::com::Variant handle;
      d.invoke(get_object, zy::com::DISPATCH_METHOD, args, &handle, nullptr);
      if (handle == zy::com::Variant(int32_t(0))) break;
      std::vector<zy::com::Variant> query{handle, colour};
      zy::com::Variant value;
      d.invoke(get_long, zy::com::DISPATCH_METHOD, query, &value, nullptr);
      ++seen;
    }
  }
  if (seen != n) state.SkipWithError("the enumeration missed entities");
  state.SetComplexityN(n);
  state.counters["time_per_entity"] = benchmark::Counter(
      double(n) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EnumerateThroughMembers)
    ->Arg(10000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// The bench's own files go when the program ends.
struct Cleanup {
  ~Cleanup() {
    for (const char* ext : {"dwg", "dxf"}) std::remove(temp_name(ext).c_str());
  }
} cleanup;

}  // namespace
