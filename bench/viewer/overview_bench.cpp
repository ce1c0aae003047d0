// One drag step in the bird's-eye window (the view pans, the overview repaints the whole
// drawing) and one pointer move under the eagle-eye window (a magnified repaint), over a
// drawing of 100,000 lines; beside them the peer: one full repaint of the view itself.
// Times are per event.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "kernel/api/gx_make_api.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_line.h"
#include "platform/gdi/window.h"
#include "viewer/dialogs/overview_dlgs.h"
#include "zybase/zy_globals.h"

namespace {

constexpr int kEntities = 100000;

QApplication& app() {
  static int argc = 1;
  static char name[] = "viewer_overview_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

// A view of 800 x 600 pixels on a grid of short lines 1000 x 100 units; the view shows a
// tenth of it.
struct Scene {
  Scene() {
    app();
    g_y_dir = true;
    wnd = zy_create_window(nullptr, RECT{0, 0, 800, 600});
    op = std::make_unique<GX_Operation>();
    op->init(wnd, "bench");
    gx_set_active_operation(op.get());
    for (int i = 0; i < kEntities; ++i) {
      const double x = (i % 1000), y = (i / 1000);
      GX_Line* l = nullptr;
      api_gx_make_line(l, Zy_Pt(x, y, 0), Zy_Pt(x + 0.8, y + 0.6, 0));
      l->build_draw();
      op->drawing()->add_object(l);
    }
    op->zoom_all();
    op->scale_view(10.0);
    paint();
  }
  ~Scene() {
    op.reset();
    gx_set_active_operation(nullptr);
    DestroyWindow(wnd);
  }
  void paint() {
    HDC dc = GetDC(wnd);
    op->draw(dc);
    ReleaseDC(wnd, dc);
  }
  HWND wnd = nullptr;
  std::unique_ptr<GX_Operation> op;
};

Scene& scene() {
  static Scene* s = new Scene;
  return *s;
}

void BM_ViewRepaint(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) s.paint();
  state.counters["entities"] = kEntities;
}

void BM_BirdsEyeDragStep(benchmark::State& state) {
  Scene& s = scene();
  vuelix::CBirdViewDlg bird;
  bird.Bind(s.op.get());
  bird.Refresh();
  const Zy_Rect r = bird.view_rect();
  const Zy_Pt c = Zy_Pt((r.lt().x + r.rb().x) / 2, (r.lt().y + r.rb().y) / 2, 0) *
                  bird.overview_operation().draw_render()->drawing_to_screen();
  const int x = int(c.x), y = int(c.y);
  bird.press(x, y);
  int step = 0;
  for (auto _ : state) {
    // Back and forth by two pixels, so the view stays over the drawing.
    bird.drag_to(x + ((step++ & 1) ? 0 : 2), y);
  }
  bird.release();
  state.counters["entities"] = kEntities;
}

void BM_EagleEyeMove(benchmark::State& state) {
  Scene& s = scene();
  vuelix::CEagleViewDlg eagle;
  eagle.Bind(s.op.get());
  int step = 0;
  for (auto _ : state) {
    eagle.DrawAroundPixel(300 + (step & 63), 300);
    ++step;
  }
  state.counters["entities"] = kEntities;
}

// Alternated with the peer so that a noisy stretch does not favour one side.
BENCHMARK(BM_ViewRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BirdsEyeDragStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EagleEyeMove)->Unit(benchmark::kMillisecond);

}  // namespace
