// Tiled printing: a drawing at 1:100 over 6 to 50 A4 pages at 600 dpi into a PDF file, with
// each page drawing only the entities of its tile and with every page drawing all of them.
// Counters: pages per second and the peak resident memory of the process. And a window of
// about 1 % of a large drawing printed on one page, through the area index and by walking
// the whole list.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QGuiApplication>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include "kernel/core/db/gx_area_index.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_line.h"
#include "viewer/print/print_job.h"
#include "viewer/print/print_settings.h"
#include "zybase/zy_globals.h"

namespace {

void ensure_app() {
  static int argc = 1;
  static char name[] = "print_bench";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

// A4 at 1:100 and 600 dpi shows about 20 997 x 29 700 drawing units a page.
constexpr double kTileW = 20000, kTileH = 29000;
constexpr int kEntitiesPerPage = 400;

// Columns x rows of pages, filled evenly with short lines and small circles.
void fill(GX_Operation& op, int columns, int rows) {
  const int n = kEntitiesPerPage * columns * rows;
  const int across = 20 * columns;
  const double dx = kTileW * columns / across;
  const double dy = kTileH * rows / (n / across);
  for (int i = 0; i < n; ++i) {
    const double x = (i % across) * dx, y = (i / across) * dy;
    GX_Drawable* e = i % 2 ? static_cast<GX_Drawable*>(new GX_Circle(Zy_Pt(x, y), dx / 4))
                           : new GX_Line(Zy_Pt(x, y), Zy_Pt(x + dx / 2, y + dy / 2));
    op.drawing()->add_object(e);
    e->build_draw();
  }
}

long peak_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void BM_TiledPrint(benchmark::State& state) {
  ensure_app();
  g_y_dir = true;
  const int columns = int(state.range(0)), rows = int(state.range(1));
  const bool culling = state.range(2) != 0;
  vuelix::Print_Settings& s = vuelix::print_settings();
  s.fit_to_page = false;
  s.print_scale_text = "1:100";
  GX_Operation op;
  op.create_drawing("bench");
  fill(op, columns, rows);
  const std::string file =
      (std::filesystem::temp_directory_path() / ("zy_print_bench_" + std::to_string(getpid()) + ".pdf"))
          .string();
  vuelix::CPrintJob job;
  job.culling = culling;
  int64_t pages = 0;
  for (auto _ : state) {
    HDC dc = CreateDCA(nullptr, ("PDF:" + file).c_str(), nullptr, nullptr);
    vuelix::apply_paper(dc, 9, 1);
    if (job.print_on(&op, dc) != vuelix::Print_Result::printed) state.SkipWithError("print failed");
    DeleteDC(dc);
    pages += job.layout().pages;
  }
  std::filesystem::remove(file);
  state.counters["pages"] = double(job.layout().pages);
  state.counters["pages/s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
  state.counters["peak_MiB"] = double(peak_rss_kib()) / 1024.0;
}

}  // namespace

// {columns, rows, culling}: 6, 20 and 50 pages; culled and not.
BENCHMARK(BM_TiledPrint)
    ->Args({2, 3, 1})
    ->Args({2, 3, 0})
    ->Args({4, 5, 1})
    ->Args({4, 5, 0})
    ->Args({5, 10, 1})
    ->Args({5, 10, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

namespace {

void BM_WindowPrint(benchmark::State& state) {
  ensure_app();
  g_y_dir = true;
  const int n = int(state.range(0));
  const bool indexed = state.range(1) != 0;
  vuelix::Print_Settings& s = vuelix::print_settings();
  s.fit_to_page = true;
  GX_Operation op;
  op.create_drawing("bench");
  // Short lines at the same density at every size: 100 units per square root of the count.
  const double side = 100.0 * std::sqrt(double(n));
  std::mt19937 rng(44);
  std::uniform_real_distribution<double> at(0, side), d(-20, 20);
  for (int i = 0; i < n; ++i) {
    const double x = at(rng), y = at(rng);
    auto* e = new GX_Line(Zy_Pt(x, y), Zy_Pt(x + d(rng), y + d(rng)));
    op.drawing()->add_object(e);
    e->build_draw();
  }
  const std::string file =
      (std::filesystem::temp_directory_path() / ("zy_print_bench_w" + std::to_string(getpid()) + ".pdf"))
          .string();
  vuelix::CPrintJob job;
  job.window_range = true;
  job.corner1 = Zy_Pt(side * 0.45, side * 0.55, 0);
  job.corner2 = Zy_Pt(side * 0.55, side * 0.45, 0);
  GX_Area_Index::set_enabled(indexed);
  for (auto _ : state) {
    HDC dc = CreateDCA(nullptr, ("PDF:" + file).c_str(), nullptr, nullptr);
    vuelix::apply_paper(dc, 9, 1);
    if (job.print_on(&op, dc) != vuelix::Print_Result::printed) state.SkipWithError("print failed");
    DeleteDC(dc);
  }
  GX_Area_Index::set_enabled(true);
  std::filesystem::remove(file);
  state.counters["drawn"] = double(job.last_page_draws());
}

}  // namespace

// {entities, index}: the same window with the area index and without.
BENCHMARK(BM_WindowPrint)
    ->Args({200000, 1})
    ->Args({200000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
