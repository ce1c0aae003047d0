// Cost of one snapping pass (a mouse move) with up to 10^5 entities in view: every entity of
// the display array is tested against the cursor, the few under it are asked to pick.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_object_id.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_mouse_tool.h"
#include "kernel/display/gx_operation.h"
#include "platform/gdi/window.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_pt_list.h"

namespace {

// A short diagonal segment that picks its nearest point and gives its two display points.
class Bench_Line : public GX_Drawable {
 public:
  Bench_Line(const Zy_Pt& a, const Zy_Pt& b) : a_(a), b_(b) { rect().set_rect(a, b); }
  GX_ID object_id() const override { return gx_id::id_line; }
  GX_Type object_type() const override { return gx_id::type_geometry; }
  GX_Result serialize(GX_File_IO&) const override { return gx_result::ok; }
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  void draw(HDC, Zy_Qdc&, Zy_Tran&) override {}
  bool get_pt_list(Zy_Pt_List& out, int flag) override {
    if (flag != 0) return false;
    out.add_tail(a_);
    out.add_tail(b_);
    return true;
  }
  bool pick(const Zy_Pt& p, Zy_Pt_List&, double tol, Zy_Pt& at, int& code, int&,
            GX_Mouse_Tool*) override {
    const double dx = b_.x - a_.x, dy = b_.y - a_.y, len2 = dx * dx + dy * dy;
    const double k = std::clamp(((p.x - a_.x) * dx + (p.y - a_.y) * dy) / len2, 0.0, 1.0);
    at = Zy_Pt(a_.x + dx * k, a_.y + dy * k);
    code = 2051;
    return std::hypot(p.x - at.x, p.y - at.y) <= tol;
  }

 private:
  Zy_Pt a_, b_;
};

// n crossing segment pairs spread over a 1920 x 1080 view, drawn once so that the display
// array holds them all.
struct Scene {
  explicit Scene(int n) {
    g_y_dir = true;
    wnd = zy_create_window(nullptr, RECT{0, 0, 1920, 1080});
    op = std::make_unique<GX_Operation>();
    op->init(wnd, "bench");
    gx_set_active_operation(op.get());
    op->system_setting().set_snap_val(1020, true);
    const int cols = std::max(1, int(std::sqrt(n * 16.0 / 9.0)));
    const double step = 1900.0 / cols;
    for (int i = 0; i < n; ++i) {
      const double x = 10 + (i % cols) * step, y = 10 + (i / cols) * step;
      const double h = step * 0.4;
      op->drawing()->add_object(i % 2 ? new Bench_Line(Zy_Pt(x - h, y - h), Zy_Pt(x + h, y + h))
                                      : new Bench_Line(Zy_Pt(x - h, y + h), Zy_Pt(x + h, y - h)));
    }
    HDC dc = GetDC(wnd);
    op->draw_render()->draw(dc);
    ReleaseDC(wnd, dc);
    tool = new GX_Mouse_Tool(0, GX_String("bench"), op.get(), false);
  }
  ~Scene() {
    op.reset();
    gx_set_active_operation(nullptr);
    DestroyWindow(wnd);
  }
  HWND wnd;
  std::unique_ptr<GX_Operation> op;
  GX_Mouse_Tool* tool = nullptr;  // owned by the operation's tool stack
};

void BM_SnapPass(benchmark::State& state) {
  Scene s(int(state.range(0)));
  int i = 0;
  for (auto _ : state) {
    // Alternate between open space and a spot on the entities.
    const Zy_Pt p = (i++ % 2) ? Zy_Pt(10.5, 10.5) : Zy_Pt(1915, 5);
    const Zy_Pt px = p * s.op->draw_render()->drawing_to_screen();
    s.tool->process_mouse_event(GX_Mouse_Tool::msg_mouse_move, int(px.x), int(px.y), p, 0);
    benchmark::DoNotOptimize(s.tool->snap_pos());
  }
  state.counters["in_view"] = double(s.op->draw_render()->display_array().size());
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SnapPass)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();

}  // namespace
