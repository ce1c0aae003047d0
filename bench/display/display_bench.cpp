// Full redraws of many line nodes into a 1920x1080 window image through the quick surface,
// reported as frames per second; and the memory a line node takes.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "kernel/display/gx_draw_node_kinds.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/window.h"
#include "zybase/zy_qdc.h"

namespace {

void BM_RedrawLineNodes(benchmark::State& state) {
  const int n = int(state.range(0));
  HWND wnd = zy_create_window(nullptr, RECT{0, 0, 1920, 1080});
  Zy_Qdc q;
  q.window(wnd);
  q.resize();
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> x(0, 1920), y(0, 1080);
  std::vector<std::unique_ptr<GX_Draw_Lines_Set>> nodes;
  nodes.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    const Zy_Pt pts[2] = {Zy_Pt(x(rng), y(rng)), Zy_Pt(x(rng), y(rng))};
    nodes.push_back(std::make_unique<GX_Draw_Lines_Set>(pts, 2, 0xFFFFFF, nullptr));
  }
  const Zy_Tran t;
  HDC wdc = GetDC(wnd);
  for (auto _ : state) {
    q.SetColor(0, false);
    q.FillRect(q.client_rect());
    q.SetColor(0xFFFFFF, false);
    for (auto& node : nodes) node->draw(q, t, nullptr);
    q.bitblt(wdc);
  }
  ReleaseDC(wnd, wdc);
  DestroyWindow(wnd);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bytes_per_node"] = double(sizeof(GX_Draw_Lines_Set) + 2 * sizeof(Zy_Pt));
}
BENCHMARK(BM_RedrawLineNodes)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
