// Full redraws of many line nodes into a 1920x1080 window image through the quick surface,
// reported as frames per second; and the memory a line node takes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "kernel/display/gx_draw_node_kinds.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/window.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_qdc.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The reference: a plain integer line stepper (last pixel left out) into a frame of the same
// size, cleared the same way, over the same pixel endpoints.
void plain_stepper(std::vector<uint32_t>& frame, int width, const std::vector<POINT>& ends) {
  std::fill(frame.begin(), frame.end(), 0xFF000000u);
  uint32_t* f = frame.data();
  for (size_t k = 0; k + 1 < ends.size(); k += 2) {
    int x = ends[k].x, y = ends[k].y;
    const int x1 = ends[k + 1].x, y1 = ends[k + 1].y;
    const int dx = std::abs(x1 - x), dy = -std::abs(y1 - y);
    const int sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
    int err = dx + dy;
    while (x != x1 || y != y1) {
      f[size_t(y) * size_t(width) + size_t(x)] = 0xFFFFFFFFu;
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y += sy;
      }
    }
  }
}

void BM_RedrawLineNodes(benchmark::State& state) {
  const int n = int(state.range(0));
  HWND wnd = zy_create_window(nullptr, RECT{0, 0, 1920, 1080});
  Zy_Qdc q;
  q.window(wnd);
  q.resize();
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> x(0, 1920), y(0, 1080);
  // Second argument: 0 for lines across the whole frame, else the largest extent of short
  // lines, where the cost per node shows.
  const double reach = double(state.range(1));
  std::uniform_real_distribution<double> d(-reach, reach);
  std::vector<std::unique_ptr<GX_Draw_Lines_Set>> nodes;
  nodes.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    Zy_Pt a(x(rng), y(rng)), b(x(rng), y(rng));
    if (reach > 0)
      b = Zy_Pt(std::clamp(a.x + d(rng), 0.0, 1919.0), std::clamp(a.y + d(rng), 0.0, 1079.0));
    const Zy_Pt pts[2] = {a, b};
    nodes.push_back(std::make_unique<GX_Draw_Lines_Set>(pts, 2, 0xFFFFFF, nullptr));
  }
  const Zy_Tran t;
  std::vector<POINT> ends;
  ends.reserve(size_t(n) * 2);
  for (auto& node : nodes)
    for (int k = 0; k < 2; ++k) ends.push_back(zy_pixel_point(node->points()[k] * t));
  std::vector<uint32_t> frame(size_t(1920) * 1080);
  double nodes_s = 0, stepper_s = 0;
  HDC wdc = GetDC(wnd);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    q.SetColor(0, false);
    q.FillRect(q.client_rect());
    q.SetColor(0xFFFFFF, false);
    for (auto& node : nodes) node->draw(q, t, nullptr);
    nodes_s += seconds_since(t0);
    q.bitblt(wdc);
    state.PauseTiming();
    t0 = std::chrono::steady_clock::now();
    plain_stepper(frame, 1920, ends);
    benchmark::DoNotOptimize(frame.data());
    stepper_s += seconds_since(t0);
    state.ResumeTiming();
  }
  ReleaseDC(wnd, wdc);
  DestroyWindow(wnd);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  // Clearing and drawing the frame beside the plain stepper (the blit excluded); goal 1.5.
  state.counters["redraw_vs_stepper"] = nodes_s / stepper_s;
  state.counters["goal"] = 1.5;
  state.counters["bytes_per_node"] = double(sizeof(GX_Draw_Lines_Set) + 2 * sizeof(Zy_Pt));
}
BENCHMARK(BM_RedrawLineNodes)->Args({100000, 0})->Args({1000000, 0})->Args({1000000, 16})->Unit(benchmark::kMillisecond);

}  // namespace
