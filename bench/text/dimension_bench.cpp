// Dimension building: 10,000 dimensions of the six kinds, each built into its display list.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "kernel/text/gx_dimension.h"

namespace {

constexpr int kDimensions = 10000;

// Lays the dimensions on a grid, 100 to a row and 50 units apart, cycling through kinds 0 to 5.
// For i = 1234, x = 34 * 50 = 1700, y = 12 * 50 = 600 and the kind is 4; i % 7 = 2 puts dim_pt3 at
// (1720, 602).
std::vector<std::unique_ptr<GX_Dimension>> make_dimensions() {
  std::vector<std::unique_ptr<GX_Dimension>> out;
  out.reserve(kDimensions);
  for (int i = 0; i < kDimensions; ++i) {
    auto d = std::make_unique<GX_Dimension>();
    const double x = (i % 100) * 50.0, y = (i / 100) * 50.0;
    d->flag(static_cast<uint8_t>(i % 6));
    d->dim_pt2(Zy_Pt(x, y));
    d->dim_pt3(Zy_Pt(x + 20, y + (i % 7)));
    d->dim_pt4(Zy_Pt(x + 3, y + 15));
    d->definition_pt(Zy_Pt(x + 20, y + 10));
    d->text_mid(Zy_Pt(x + 10, y + 25));
    d->arcdef_pt(Zy_Pt(x + 12, y + 12));
    out.push_back(std::move(d));
  }
  return out;
}

void BM_BuildMixedDimensions(benchmark::State& state) {
  auto dims = make_dimensions();
  for (auto _ : state) {
    // The same objects are built again in every iteration, so creating them is not timed.
    for (auto& d : dims) d->build_draw();
    benchmark::DoNotOptimize(dims.back()->draw_node());
  }
  state.SetItemsProcessed(state.iterations() * kDimensions);
}
BENCHMARK(BM_BuildMixedDimensions)->Unit(benchmark::kMillisecond);

}  // namespace
