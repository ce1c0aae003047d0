// One pan or zoom frame of a 1920x1080 view over 10^4 to 10^6 entities, with the area index
// and with the plain walk of the list, at three views: 1 % of the drawing, nothing of it,
// and all of it (each entity 1 to 8 pixels across). The drawing follows the recipe of the
// ezdxf-made test drawings (per 260,000 entities: 200k lines, 20k circles, 20k arcs, 10k
// texts, 10k light polylines) at the same density whatever the count. Goals at 10^6: 10 ms,
// 2 ms and 50 ms on 8 cores (ZY_FRAME_THREADS=1: the frame on one thread). cpu_all_threads_ms
// is a frame's CPU on all threads together.
//   build/release/bin/frame_bench --benchmark_filter='Frame/1000000/2/1|WholeAfter'

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "bench/display/drawing_recipe.h"
#include "kernel/api/gx_api_start.h"
#include "kernel/core/db/gx_area_index.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "platform/gdi/window.h"

namespace {

// One drawing per size, kept across the cases (making 10^6 entities takes seconds).
struct Scene {
  explicit Scene(int n) : count(n) {
    wnd = zy_create_window(nullptr, RECT{0, 0, 1920, 1080});
    op.settings().set_long_val(gx_setting::long_background_colour, 0x000000);
    op.init(wnd, "frame");
    bench_recipe::fill(*op.drawing(), n);
  }
  int count;
  HWND wnd = nullptr;
  GX_Operation op;
};

Scene& scene(int n) {
  // Never freed: tearing down millions of entities at exit would only add to the run.
  static auto* scenes = new std::map<int, std::unique_ptr<Scene>>;
  auto& s = (*scenes)[n];
  if (!s) {
    gx_kernel_start();
    s = std::make_unique<Scene>(n);
  }
  return *s;
}

enum View { one_percent = 0, nothing = 1, whole = 2 };

// The CPU time of every thread of the process: with the frame's bands on the pool's threads,
// the work a frame costs, which a loaded machine stretches less than the wall clock.
double process_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

void BM_Frame(benchmark::State& state) {
  const int n = int(state.range(0));
  const auto view = View(state.range(1));
  const bool indexed = state.range(2) != 0;
  Scene& s = scene(n);
  gx_set_active_operation(&s.op);
  GX_Draw_Render& r = *s.op.draw_render();
  r.use_index(indexed);
  const double side = bench_recipe::side_of(n);
  // 1 %: a window of a tenth of the side each way (the 16:9 view shows a little more across).
  if (view == whole) r.zoom_window(Zy_Pt(0, side), Zy_Pt(side, 0));
  else if (view == one_percent) r.zoom_window(Zy_Pt(0.45 * side, 0.55 * side), Zy_Pt(0.55 * side, 0.45 * side));
  else r.zoom_window(Zy_Pt(3 * side, 3.1 * side), Zy_Pt(3.1 * side, 3 * side));
  HDC dc = GetDC(s.wnd);
  r.draw(dc);  // warm: the index is built on the first windowed draw
  double shown = 0;
  const double cpu0 = process_cpu_ms();
  for (auto _ : state) {
    r.pan_view(Zy_Vec(1e-9, 0, 0));
    r.draw(dc);
    shown = r.display_array().size();
  }
  state.counters["cpu_all_threads_ms"] =
      (process_cpu_ms() - cpu0) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  ReleaseDC(s.wnd, dc);
  r.use_index(true);
  state.counters["entities_drawn"] = shown;
  if (GX_Area_Index* index = GX_Area_Index::of(s.op.drawing()->object_list())) {
    std::vector<GX_Drawable*> found;
    const Zy_Rect& v = r.quick_dc().visible_rect();
    index->query(v.lt().x, v.lt().y, v.rb().x, v.rb().y, found);
    state.counters["index_found"] = double(found.size());
    state.counters["index_waiting"] = double(index->waiting());
  }
  state.counters["goal_ms"] = view == one_percent ? 10 : view == nothing ? 2 : 50;
}
// Arguments: entities, view (0: 1 %, 1: nothing, 2: whole), index (1) or walk (0).
BENCHMARK(BM_Frame)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The whole drawing again after a frame of 1 % of it, as a user zooms in and then asks for
// zoom all (both out of the timing): it should cost what a whole frame after a whole frame
// costs (BM_Frame, view 2).
void BM_WholeAfterZoomedIn(benchmark::State& state) {
  const int n = int(state.range(0));
  Scene& s = scene(n);
  gx_set_active_operation(&s.op);
  GX_Draw_Render& r = *s.op.draw_render();
  const double side = bench_recipe::side_of(n);
  HDC dc = GetDC(s.wnd);
  for (auto _ : state) {
    state.PauseTiming();
    r.zoom_window(Zy_Pt(0.45 * side, 0.55 * side), Zy_Pt(0.55 * side, 0.45 * side));
    r.draw(dc);
    r.zoom_all();
    state.ResumeTiming();
    r.draw(dc);
  }
  ReleaseDC(s.wnd, dc);
  state.counters["goal_ms"] = 100;
}
BENCHMARK(BM_WholeAfterZoomedIn)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Building the index from scratch over a drawing (the first windowed draw after an open).
void BM_IndexBuild(benchmark::State& state) {
  Scene& s = scene(int(state.range(0)));
  GX_Object_List& list = s.op.drawing()->object_list();
  std::vector<GX_Drawable*> out;
  auto drop = [&] {
    if (GX_List_Watch* w = list.watch()) {
      list.watch(nullptr);
      w->list_gone();
    }
  };
  for (auto _ : state) {
    state.PauseTiming();
    drop();
    state.ResumeTiming();
    GX_Area_Index::of(list)->query(0, 0, 1, 1, out);
  }
}
BENCHMARK(BM_IndexBuild)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
