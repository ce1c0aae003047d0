// An ANSI31-like pattern (45 degrees, 0.125 apart) filling a 1000 x 1000 square with 1, 10
// and 100 round islands of 1,000 edges each, islands on a grid inside the square.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "kernel/entities/gx_hatch.h"
#include "zybase/zy_loop.h"

namespace {

std::unique_ptr<GX_Hatch> make_hatch(int islands) {
  auto h = std::make_unique<GX_Hatch>();
  auto* outer = new Zy_Loop();
  for (const Zy_Pt& p : {Zy_Pt(0, 0), Zy_Pt(1000, 0), Zy_Pt(1000, 1000), Zy_Pt(0, 1000)}) outer->add(p);
  h->loop_add(outer);
  // The smallest square grid that holds the islands: for 10 the side is 4, the cell 250 and the
  // radius 87.5. A radius of 0.35 of the cell leaves a gap of 0.3 of it, here 75, between
  // neighbours, so islands never touch each other or the outer square.
  const int side = int(std::ceil(std::sqrt(double(islands))));
  const double cell = 1000.0 / side, radius = cell * 0.35;
  for (int i = 0; i < islands; ++i) {
    const double cx = cell * (i % side + 0.5), cy = cell * (i / side + 0.5);
    auto* l = new Zy_Loop();
    for (int k = 0; k < 1000; ++k) {
      const double a = 2 * 3.141592653589793 * k / 1000;
      l->add(Zy_Pt(cx + radius * std::cos(a), cy + radius * std::sin(a)));
    }
    h->loop_add(l);
  }
  h->get_hatchtype()->name("ANSI31");
  // At this spacing about 11,300 pattern lines cross the square, whose diagonal is 1414 long.
  h->get_hatchtype()->add_define_string("45, 0,0, 0,.125");
  return h;
}

// The hatch is made once, untimed, and its display is built again each round. The counter reports
// the sets present after the last build.
void BM_HatchFill(benchmark::State& state) {
  auto h = make_hatch(int(state.range(0)));
  int64_t sets = 0;
  for (auto _ : state) {
    h->build_draw();
    sets = h->ptsets_list().count();
  }
  state.counters["spans"] = double(sets);
}
BENCHMARK(BM_HatchFill)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
