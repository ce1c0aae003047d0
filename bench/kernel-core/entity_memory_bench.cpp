// Building a drawing of many line entities with their display form, and the heap each line
// costs: the line entity itself (GX_Line, display form built as on load), and the tests'
// line-shaped drawable with a solid line node, which shows the entity base and a node alone.
// Bytes are heap bytes in use as malloc counts them (object sizes plus allocator overhead),
// over the whole drawing, per line; the sizes of the objects alone are printed beside them.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <memory>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/entities/gx_line.h"
#include "tests/support/test_line.h"

namespace {

size_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

void add_lines(GX_Drawing& d, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    auto* l = new Test_Line(Zy_Pt(double(i % 1000), double(i / 1000), 0.0),
                            Zy_Pt(double(i % 1000) + 0.5, double(i / 1000) + 0.25, 0.0));
    const Zy_Pt pts[2] = {l->a, l->b};
    l->draw_node(std::make_unique<GX_Draw_Lines_Sets>(pts, 2, COLORREF(0xFFFFFF), 1.0, nullptr,
                                                      l, false));
    l->rect().lt() = Zy_Pt(std::min(pts[0].x, pts[1].x), std::max(pts[0].y, pts[1].y), 0.0);
    l->rect().rb() = Zy_Pt(std::max(pts[0].x, pts[1].x), std::min(pts[0].y, pts[1].y), 0.0);
    d.add_object(l);
  }
}

void add_entity_lines(GX_Drawing& d, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    auto* l = new GX_Line(Zy_Pt(double(i % 1000), double(i / 1000), 0.0),
                          Zy_Pt(double(i % 1000) + 0.5, double(i / 1000) + 0.25, 0.0));
    l->build_draw();
    d.add_object(l);
  }
}

template <bool kEntity>
void BM_BuildLineDrawing(benchmark::State& state) {
  const int64_t n = state.range(0);
  double bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto d = std::make_unique<GX_Drawing>();
    malloc_trim(0);
    const size_t before = heap_in_use();
    state.ResumeTiming();
    if constexpr (kEntity)
      add_entity_lines(*d, n);
    else
      add_lines(*d, n);
    state.PauseTiming();
    bytes = double(heap_in_use() - before) / double(n);
    d.reset();
    state.ResumeTiming();
  }
  state.counters["bytes_per_line"] = bytes;
  state.counters["goal_bytes"] = 250;
  state.counters["sizeof_entity"] = double(kEntity ? sizeof(GX_Line) : sizeof(Test_Line));
  state.counters["sizeof_drawable"] = double(sizeof(GX_Drawable));
  state.counters["sizeof_node"] = double(sizeof(GX_Draw_Lines_Sets));
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BuildLineDrawing<true>)->Name("BM_BuildLineDrawing/GX_Line")->Arg(1000000)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildLineDrawing<false>)->Name("BM_BuildLineDrawing/stand-in")->Arg(1000000)
    ->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
