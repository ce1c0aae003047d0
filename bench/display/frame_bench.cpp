// One pan or zoom frame of a 1920x1080 view over 10^4 to 10^6 entities, with the area index
// and with the plain walk of the list, at three views: 1 % of the drawing, nothing of it,
// and all of it (entities under a pixel drawn as points). The drawing follows the recipe of
// the ezdxf-made test drawings (per 260,000 entities: 200k lines, 20k circles, 20k arcs, 10k
// texts, 10k light polylines) at the same density whatever the count. Goals at 10^6: 16 ms,
// 2 ms and 100 ms.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "kernel/api/gx_api_start.h"
#include "kernel/core/db/gx_area_index.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_arc.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_polyline.h"
#include "kernel/text/gx_text.h"
#include "platform/gdi/window.h"

namespace {

// Side of the square the entities are spread over: 100 units per sqrt(entity).
double side_of(int n) { return 100.0 * std::sqrt(double(n)); }

void fill(GX_Drawing& d, int n) {
  std::mt19937 rng(260);
  const double side = side_of(n);
  std::uniform_real_distribution<double> at(0.0, side), off(-25.0, 25.0), r(0.5, 12.0),
      angle(0.0, 6.283185307179586);
  std::uniform_int_distribution<int32_t> colour(1, 7);
  const int32_t palette[8] = {0, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF,
                              0xFFFFFF};
  for (int i = 0; i < n; ++i) {
    const int k = i % 26;  // 20 lines, 2 circles, 2 arcs, 1 text, 1 polyline
    const Zy_Pt p(at(rng), at(rng));
    GX_Drawable* e;
    if (k < 20) {
      e = new GX_Line(p, Zy_Pt(p.x + off(rng), p.y + off(rng)));
    } else if (k < 22) {
      e = new GX_Circle(p, r(rng));
    } else if (k < 24) {
      const double a = angle(rng);
      e = new GX_Arc(p, r(rng), a, a + 2.0);
    } else if (k < 25) {
      e = new GX_Text(p, GX_String("Text 123"));
    } else {
      GX_Pline_Pos v[4];
      for (int j = 0; j < 4; ++j) v[j].pos = Zy_Pt(p.x + off(rng), p.y + off(rng));
      e = new GX_Polyline(false, 4, v);
    }
    e->general().color(palette[colour(rng)]);
    e->general().color_by_layer(false);
    d.add_object(e);
  }
  d.build_draw(false);
}

// One drawing per size, kept across the cases (making 10^6 entities takes seconds).
struct Scene {
  explicit Scene(int n) : count(n) {
    wnd = zy_create_window(nullptr, RECT{0, 0, 1920, 1080});
    op.settings().set_long_val(gx_setting::long_background_colour, 0x000000);
    op.init(wnd, "frame");
    fill(*op.drawing(), n);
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

void BM_Frame(benchmark::State& state) {
  const int n = int(state.range(0));
  const auto view = View(state.range(1));
  const bool indexed = state.range(2) != 0;
  Scene& s = scene(n);
  gx_set_active_operation(&s.op);
  GX_Draw_Render& r = *s.op.draw_render();
  r.use_index(indexed);
  const double side = side_of(n);
  // 1 %: a window of a tenth of the side each way (the 16:9 view shows a little more across).
  if (view == whole) r.zoom_window(Zy_Pt(0, side), Zy_Pt(side, 0));
  else if (view == one_percent) r.zoom_window(Zy_Pt(0.45 * side, 0.55 * side), Zy_Pt(0.55 * side, 0.45 * side));
  else r.zoom_window(Zy_Pt(3 * side, 3.1 * side), Zy_Pt(3.1 * side, 3 * side));
  HDC dc = GetDC(s.wnd);
  r.draw(dc);  // warm: the index is built on the first windowed draw
  double shown = 0;
  for (auto _ : state) {
    r.pan_view(Zy_Vec(1e-9, 0, 0));
    r.draw(dc);
    shown = r.display_array().size();
  }
  ReleaseDC(s.wnd, dc);
  r.use_index(true);
  state.counters["entities_drawn"] = shown;
  state.counters["goal_ms"] = view == one_percent ? 16 : view == nothing ? 2 : 100;
}
// Arguments: entities, view (0: 1 %, 1: nothing, 2: whole), index (1) or walk (0).
BENCHMARK(BM_Frame)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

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
