// Rectangle selection of many entities, a frame with a large selection and deleting a large
// selection shown in the view: all must grow linearly with the entity count.

#include <benchmark/benchmark.h>

#include <memory>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_object_id.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "platform/gdi/window.h"
#include "zybase/zy_qdc.h"

namespace {

// The least a drawable needs in order to be selected and deleted: a colour and a box. Its draw
// does nothing, so the timings show the handling of entities rather than painting.
class Bench_Entity : public GX_Drawable {
 public:
  explicit Bench_Entity(const Zy_Pt& p) {
    general().color(0xFFFFFF);
    // Half a unit wide on a grid of whole units, so neighbouring boxes do not touch.
    rect().set_rect(p, Zy_Pt(p.x + 0.5, p.y + 0.5));
  }
  GX_ID object_id() const override { return gx_id::id_line; }
  GX_Type object_type() const override { return gx_id::type_geometry; }
  GX_Result serialize(GX_File_IO&) const override { return gx_result::ok; }
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  void draw(HDC, Zy_Qdc&, Zy_Tran&) override {}
};

struct Scene {
  explicit Scene(int n) {
    wnd = zy_create_window(nullptr, RECT{0, 0, 1920, 1080});
    op = std::make_unique<GX_Operation>();
    op->init(wnd, "bench");
    gx_set_active_operation(op.get());
    // Rows of 1000: i = 12345 lands at (345, 12). Positions repeat only from 10^6 entities on,
    // above the largest size used here.
    for (int i = 0; i < n; ++i)
      op->drawing()->add_object(new Bench_Entity(Zy_Pt(i % 1000, (i / 1000) % 1000)));
  }
  ~Scene() {
    op.reset();
    gx_set_active_operation(nullptr);
    // The window goes last because the operation was initialised with it.
    DestroyWindow(wnd);
  }
  HWND wnd;
  std::unique_ptr<GX_Operation> op;
};

void BM_RectSelect(benchmark::State& state) {
  Scene s(int(state.range(0)));
  for (auto _ : state) {
    // The grid ends below 1000 in both directions, so this rectangle encloses every entity.
    s.op->rect_select(Zy_Pt(-1, -1), Zy_Pt(2000, 2000), false);
    benchmark::DoNotOptimize(s.op->drawing()->selection().size());
  }
  // Gives the library the size of this run, from which Complexity() fits the growth over 1000,
  // 10000 and 100000 entities.
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RectSelect)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();

void BM_FrameWithLargeSelection(benchmark::State& state) {
  Scene s(int(state.range(0)));
  // Selected once before the loop, so only the frames are timed.
  s.op->rect_select(Zy_Pt(-1, -1), Zy_Pt(2000, 2000), false);
  HDC dc = GetDC(s.wnd);
  for (auto _ : state) s.op->draw(dc);
  ReleaseDC(s.wnd, dc);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FrameWithLargeSelection)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();

// Every deleted entity leaves the view's display array.
void BM_DeleteSelection(benchmark::State& state) {
  double in_view = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<Scene>(int(state.range(0)));
    HDC dc = GetDC(s->wnd);
    // Draws one frame first to fill the display array, so that the deletion has entries to remove
    // from it.
    s->op->draw(dc);
    ReleaseDC(s->wnd, dc);
    s->op->rect_select(Zy_Pt(-1, -1), Zy_Pt(2000, 2000), false);
    // Read before the deletion, and reported so that a run with few entities in view can be
    // recognised.
    in_view = double(s->op->draw_render()->display_array().size());
    state.ResumeTiming();
    s->op->delete_selection();
    benchmark::DoNotOptimize(s->op->drawing()->selection().size());
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
  state.counters["in_view"] = in_view;
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DeleteSelection)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
