// Dashing long polylines with fine patterns, and name lookups in large layer tables.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/db/gx_line_type.h"
#include "zybase/zy_pt_set.h"

namespace {

// A zigzag polyline of `segments` segments, each about 1 unit long.
std::vector<Zy_Pt> zigzag(int segments) {
  std::vector<Zy_Pt> pts;
  pts.reserve(size_t(segments) + 1);
  for (int i = 0; i <= segments; ++i) pts.emplace_back(double(i) * 0.8, (i % 2) ? 0.6 : 0.0, 0.0);
  return pts;
}

void BM_DashPolyline(benchmark::State& state) {
  const int segments = int(state.range(0));
  const double scale = 1.0 / double(state.range(1));  // finer pattern, more pieces
  std::vector<Zy_Pt> pts = zigzag(segments);
  GX_Line_Type t;
  t.init_data("A,.5,-.25,0,-.25");
  t.compute_symmetry_node();
  Zy_Pt_Sets out;
  for (auto _ : state) {
    bool dashed = t.render_line_type(pts.data(), int(pts.size()), scale, out, false, false);
    benchmark::DoNotOptimize(dashed);
  }
  state.counters["pieces"] = double(out.set_count());
  state.SetItemsProcessed(int64_t(state.iterations()) * out.set_count());
}
BENCHMARK(BM_DashPolyline)->Args({10000, 1})->Args({10000, 10})->Args({10000, 40});

void BM_LayerLookup(benchmark::State& state) {
  const int n = int(state.range(0));
  GX_Drawing d;
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    names.push_back("Layer_" + std::to_string(i));
    d.layer_list().add_tail(new GX_Layer(GX_String(names.back().c_str())));
  }
  // Upper-case probes spread over the table: every lookup compares without case.
  std::vector<std::string> probes;
  for (int i = 0; i < 64; ++i) probes.push_back("LAYER_" + std::to_string((i * 7919) % n));
  size_t k = 0;
  for (auto _ : state) {
    GX_Layer* l = d.find_layer(probes[k++ % probes.size()].c_str());
    benchmark::DoNotOptimize(l);
  }
}
BENCHMARK(BM_LayerLookup)->Arg(100)->Arg(10000);

}  // namespace
