// Opening an ezdxf-made drawing (ZY_BENCH_DXF; tools/make_ezdxf_drawing.py writes one) and
// saving the whole of it as a 1920x1080 PNG, beside the kit's read of the same file alone.
// One uncounted round of each, then rounds that alternate which goes first. Goal: the open
// and the picture in at most twice the kit's read. The process's peak memory is reported
// beside the file's size (goal: at most twice the file).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "exchange/convert/import_driver.h"
#include "exchange/frame/call_frame.h"
#include "exchange/services/drawing_host_services.h"
#include "kernel/api/gx_api_start.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "platform/gdi/window.h"

namespace {

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Spent {
  double wall = 0, cpu = 0;
};

template <class Fn>
void measure(Fn&& fn, Spent& into) {
  const auto t0 = std::chrono::steady_clock::now();
  const double c0 = cpu_seconds();
  fn();
  into.cpu += cpu_seconds() - c0;
  into.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_OpenAndPng(benchmark::State& state) {
  const char* path = std::getenv("ZY_BENCH_DXF");
  struct stat st {};
  if (!path || stat(path, &st) != 0) {
    state.SkipWithError("ZY_BENCH_DXF names no file");
    return;
  }
  gx_kernel_start();
  const std::string png =
      (std::filesystem::temp_directory_path() / ("zy_open_png_" + std::to_string(getpid()) + ".png"))
          .string();
  HWND wnd = zy_create_window(nullptr, RECT{0, 0, 1920, 1080});
  bool ok = true;
  auto kit_read = [&] {
    zydwg::run_export(zydwg::FrameOptions{}, zydwg::ErrorReport::Silent,
                      [&](zydwg::KitCallFrame& f) {
                        OdDbDatabasePtr db = zydwg::read_drawing_file(f.services(), path);
                        benchmark::DoNotOptimize(db.get());
                      });
  };
  double drawn = 0;
  auto open_png = [&] {
    GX_Operation op;
    op.init(wnd, "bench");
    gx_set_active_operation(&op);
    ok = ok && zydwg::run_import(
                   [&](DrawingHostServices& s) { return zydwg::read_drawing_file(s, path); },
                   zydwg::Import_Request{});
    GX_Draw_Render& r = *op.draw_render();
    r.zoom_all();
    Zy_Rect all = op.drawing()->max_rect();
    ok = ok && r.export_image(png.c_str(), all, 0, 1080, 0, 0xFFFFFF, 96);
    drawn = op.drawing()->object_list().count();
    gx_set_active_operation(nullptr);
  };
  Spent warm, kit, ours;
  measure(kit_read, warm);
  measure(open_png, warm);
  bool kit_first = true;
  for (auto _ : state) {
    for (int round = 0; round < 2; ++round, kit_first = !kit_first) {
      if (kit_first) {
        measure(kit_read, kit);
        measure(open_png, ours);
      } else {
        measure(open_png, ours);
        measure(kit_read, kit);
      }
    }
  }
  if (!ok) state.SkipWithError("open or export failed");
  DestroyWindow(wnd);
  std::filesystem::remove(png);
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  const double rounds = 2.0 * double(state.iterations());
  state.counters["kit_read_s"] = kit.wall / rounds;
  state.counters["open_png_s"] = ours.wall / rounds;
  state.counters["open_png_vs_kit_read_cpu"] = ours.cpu / kit.cpu;
  state.counters["goal"] = 2.0;
  state.counters["entities"] = drawn;
  state.counters["file_MB"] = double(st.st_size) / (1 << 20);
  state.counters["peak_MB"] = double(ru.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_OpenAndPng)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
