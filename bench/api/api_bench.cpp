// The operations API in bulk: window and crossing selection over 10^5 mixed entities (lines,
// circles and 10^3 references of a block that nests another), the extents of 10^6 entities,
// and 10^6 lines created through the API. Items per second are entities.

#include <benchmark/benchmark.h>

#include <random>

#include "kernel/api/gx_api_start.h"
#include "kernel/api/gx_create_api.h"
#include "kernel/api/gx_select_api.h"
#include "kernel/api/gx_table_api.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_line.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_void_list.h"

namespace {

// The create calls below name no drawing, so the operation made active here decides where their
// entities go.
struct Active_Drawing {
  Active_Drawing() {
    gx_kernel_start();
    op.create_drawing("bench");
    gx_set_active_operation(&op);
  }
  ~Active_Drawing() { gx_set_active_operation(nullptr); }
  GX_Drawing& drawing() { return *op.drawing(); }
  GX_Operation op;
};

// Leaves n entities at the top level, the block contents not counted. n should be at least 1000,
// since that many references are made whatever its value.
void fill_mixed(int n) {
  GX_Block* inner = nullptr;
  api_gx_create_block(inner, "Inner", nullptr);
  GX_Line* l = nullptr;
  for (int i = 0; i < 20; ++i) api_gx_create_line(l, Zy_Pt(i, 0), Zy_Pt(i + 1, 5));
  // Inner is closed before Outer is opened, and it must exist by then because Outer inserts it by
  // name.
  api_gx_end_block(inner);
  GX_Block* outer = nullptr;
  api_gx_create_block(outer, "Outer", nullptr);
  api_gx_create_circle(0, 0, 3);
  api_gx_create_insert("Inner", Zy_Pt(2, 2), 0.5, 0.5, 1, 0.3, true, nullptr);
  api_gx_end_block(outer);

  std::mt19937 rng(5);
  std::uniform_real_distribution<double> x(0, 10000), y(0, 10000), d(-20, 20);
  const int inserts = 1000;
  for (int i = 0; i < inserts; ++i)
    api_gx_create_insert("Outer", Zy_Pt(x(rng), y(rng)), 1, 1, 1, 0, true, nullptr);
  // Counting on from 1000 keeps the total at n. For n = 100000 this adds 49500 circles (odd i) and
  // 49500 lines (even i).
  for (int i = inserts; i < n; ++i) {
    const Zy_Pt p(x(rng), y(rng));
    // Adding 1 to the absolute value keeps the radius between 1 and 21, so it is never zero.
    if (i % 2) api_gx_create_circle(p.x, p.y, 1 + std::fabs(d(rng)));
    else api_gx_create_line(l, p, Zy_Pt(p.x + d(rng), p.y + d(rng)));
  }
}

void BM_RectSelect(benchmark::State& state) {
  Active_Drawing a;
  const int n = 100000;
  fill_mixed(n);
  const bool window = state.range(0) != 0;
  for (auto _ : state) {
    // A new list for each pass, so results do not pile up from one iteration to the next.
    Zy_Void_List out;
    // A quarter of the drawing: most entities are tested against the rectangle's edges.
    api_gx_rect_select(a.drawing(), Zy_Pt(2500, 2500), Zy_Pt(7500, 7500), window, out);
    benchmark::DoNotOptimize(out.size());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
  state.SetLabel(window ? "window" : "crossing");
}
BENCHMARK(BM_RectSelect)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ListExtents(benchmark::State& state) {
  Active_Drawing a;
  const int n = 1000000;
  GX_Line* l = nullptr;
  // Lays the lines out on a grid 1000 wide: i = 12345 runs from (345, 12) to (346, 14). The
  // extents of the whole set are (0, 0) to (1000, 1001).
  for (int i = 0; i < n; ++i) api_gx_create_line(l, Zy_Pt(i % 1000, i / 1000), Zy_Pt(i % 1000 + 1, i / 1000 + 2));
  Zy_Void_List list;
  // The list is gathered once before the loop, so only the extents call is timed.
  for (GX_Object* o = a.drawing().object_list().get_head(); o; o = o->next()) list.add(o);
  for (auto _ : state) {
    Zy_Rect r;
    benchmark::DoNotOptimize(api_gx_get_entity_list_rect(list, r));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_ListExtents)->Unit(benchmark::kMillisecond);

void BM_CreateLines(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration starts from an empty drawing. The pointer lets a.reset() free all the lines
    // while the timer is paused.
    auto a = std::make_unique<Active_Drawing>();
    state.ResumeTiming();
    GX_Line* l = nullptr;
    for (int i = 0; i < n; ++i) api_gx_create_line(l, Zy_Pt(i, 0), Zy_Pt(i, 1));
    state.PauseTiming();
    a.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
// Linear: 10^6 should take ten times 10^5.
BENCHMARK(BM_CreateLines)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Supplies main(), which runs the benchmarks that the BENCHMARK macros registered during static
// initialisation.
BENCHMARK_MAIN();
