/*
 * Times three pieces of the geometry library with Google Benchmark: a spline through fit points, a
 * rational curve and the offset of a wavy ring. The input points are built before the timed loop,
 * and each run reports n items per pass, so sizes compare by points handled per second. Point
 * arrays the library hands out are freed inside the loop, so freeing is timed as well.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "zybase/zy_loop.h"
#include "zybase/zy_spline.h"

namespace {

// Fit-point interpolation at the kernel's limit of 1500 points and below.
void BM_FitSpline(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<Zy_Pt> fit;
  for (int i = 0; i < n; ++i) fit.emplace_back(i, std::sin(i * 0.3) * 5.0, 0.0);
  for (auto _ : state) {
    // Made anew on each pass, so construction and the copy of the fit points count in the time.
    Generate_Spline gen(3, n, 1e-5, Zy_Vec(1, 0, 0), Zy_Vec(1, 0, 0), 0, 1.3);
    std::copy(fit.begin(), fit.end(), gen.input_points());
    benchmark::DoNotOptimize(gen.generate());
    zy_base_free_array(gen.output_points());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FitSpline)->Arg(10)->Arg(200)->Arg(1500);

// NURBS evaluation of a long rational curve.
void BM_NurbsCurve(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<double> ctl, w;
  for (int i = 0; i < n; ++i) {
    ctl.insert(ctl.end(), {double(i), double(i % 3), 0.0});
    // The weights alternate 1, 2, 1, 2; equal weights would cancel out and leave a plain,
    // non-rational curve.
    w.push_back(1.0 + (i % 2));
  }
  for (auto _ : state) {
    int count = 0;
    Zy_Pt* pts = nullptr;
    gr_splinegen1(3, 4, 0, nullptr, 1e-5, n, ctl.data(), w.data(), 0.0, 1.3, count, pts);
    benchmark::DoNotOptimize(pts);
    zy_base_free_array(pts);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_NurbsCurve)->Arg(100)->Arg(5000);

// Inward offset of a wavy ring (a hatch's concentric offset rings use it).
void BM_LoopOffset(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Zy_Loop loop;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    // The radius swings between 90 and 110 in twelve waves: 64 points give about five a wave, 4096
    // about 341.
    const double r = 100.0 + 10.0 * std::sin(a * 12);
    loop.add(Zy_Pt(r * std::cos(a), r * std::sin(a)));
  }
  for (auto _ : state) {
    Zy_Loop out;
    benchmark::DoNotOptimize(loop.offset(3.0, out));
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LoopOffset)->Arg(64)->Arg(4096);

}  // namespace
