// The output and editing operations in bulk, each beside a reference taken in the same run:
// NC writing of 10^6 points (MB/s, beside fprintf of the same coordinates), 10^5 entities
// rendered into a 4000 x 4000 PNG (beside encoding the same picture empty), row slicing of
// 10^5 lines by 100 cuts, and block clean-up of 10^4 blocks among 10^5 references.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "kernel/api/gx_api_start.h"
#include "kernel/api/gx_edit_api.h"
#include "kernel/api/gx_nc_api.h"
#include "kernel/api/gx_output_api.h"
#include "kernel/api/gx_rows_api.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_line.h"
#include "zybase/zy_void_list.h"

namespace {

namespace fs = std::filesystem;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The API calls timed below, such as api_gx_save_nc_file, take no drawing argument, so a drawing
// has to be active before they run. An instance must therefore outlive each call that relies on
// it.
struct Active_Drawing {
  Active_Drawing() {
    gx_kernel_start();
    op.create_drawing("bench");
    gx_set_active_operation(&op);
  }
  // The body runs before op is destroyed, so the active pointer is cleared while the operation
  // still exists.
  ~Active_Drawing() { gx_set_active_operation(nullptr); }
  GX_Drawing& drawing() { return *op.drawing(); }
  GX_Operation op;
};

// The process id keeps concurrent runs apart. Benchmarks in one process share the directory, and
// each removes it at its end, so the next one has to call this again.
fs::path scratch_dir() {
  fs::path dir = fs::temp_directory_path() / ("zy_output_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir;
}

// 10^6 points as 1000 entities of one multi-set node of 1000 points each.
void BM_NcWrite(benchmark::State& state) {
  Active_Drawing a;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> v(-1e4, 1e4);
  // Keeps every coordinate given to the nodes, so that the fprintf reference writes the same
  // points.
  std::vector<Zy_Pt> all;
  for (int e = 0; e < 1000; ++e) {
    std::vector<Zy_Pt> pts(1000);
    for (Zy_Pt& p : pts) p = Zy_Pt(v(rng), v(rng), 0);
    all.insert(all.end(), pts.begin(), pts.end());
    // The line is only a carrier: its own end points are placeholders, and the 1000 points are in
    // the node attached below.
    auto* l = new GX_Line(Zy_Pt(), Zy_Pt(1, 1, 0));
    const int count = 1000;
    auto node = std::make_unique<GX_Draw_Lines_Sets>(0, l);
    node->init(1, &count, pts.data());
    l->draw_node(std::move(node));
    a.drawing().add_object(l);
  }
  const fs::path dir = scratch_dir();
  const std::string ours = (dir / "out.nc").string(), theirs = (dir / "ref.txt").string();
  double ours_s = 0, ref_s = 0;
  uintmax_t bytes = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!api_gx_save_nc_file(ours.c_str(), 3)) state.SkipWithError("write failed");
    ours_s += seconds_since(t0);
    // PauseTiming stops only the library's timer, not steady_clock. The reference therefore stays
    // out of the reported time and is measured by its own restarted t0.
    state.PauseTiming();
    bytes += fs::file_size(ours);
    t0 = std::chrono::steady_clock::now();
    FILE* f = std::fopen(theirs.c_str(), "wb");
    for (const Zy_Pt& p : all) std::fprintf(f, "%.3f,%.3f,%.3f,", p.x, p.y, p.z);
    std::fclose(f);
    ref_s += seconds_since(t0);
    state.ResumeTiming();
  }
  // Bytes and seconds are both summed over the iterations, so this is the average rate: 90 MB
  // written in 1.5 s gives 60.
  state.counters["MB_per_s"] = double(bytes) / 1e6 / ours_s;
  // Below 1 means the NC writer was faster than fprintf. Both sums cover the same iterations, so
  // their number cancels out.
  state.counters["vs_fprintf"] = ours_s / ref_s;
  fs::remove_all(dir);
}
BENCHMARK(BM_NcWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RenderPng(benchmark::State& state) {
  Active_Drawing a;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> x(0, 10000), d(-50, 50);
  Zy_Void_List list;
  for (int i = 0; i < 100000; ++i) {
    const Zy_Pt p(x(rng), x(rng), 0);
    auto* l = new GX_Line(p, Zy_Pt(p.x + d(rng), p.y + d(rng), 0));
    // The mask keeps the low 24 bits of the 32-bit random value, so the cast to int32_t cannot
    // turn negative.
    l->general().color(int32_t(rng() & 0xFFFFFF));
    l->build_draw();
    a.drawing().add_object(l);
    list.add(l);
  }
  // This line goes into the drawing and into the list named one, but not into list, so the
  // measured render is not asked to draw it.
  auto* empty = new GX_Line(Zy_Pt(-1e9, -1e9, 0), Zy_Pt(-1e9 + 1, -1e9 + 1, 0));
  empty->build_draw();
  a.drawing().add_object(empty);
  // The reference draws almost nothing into the same picture and encodes it.
  Zy_Void_List one;
  one.add(empty);
  const fs::path dir = scratch_dir();
  const std::string ours = (dir / "out.png").string(), theirs = (dir / "ref.png").string();
  double ours_s = 0, ref_s = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (!api_gx_draw_object_list_to_file(ours.c_str(), list, 4000, 4000, 0xFFFFFF))
      state.SkipWithError("render failed");
    ours_s += seconds_since(t0);
    state.PauseTiming();
    t0 = std::chrono::steady_clock::now();
    if (!api_gx_draw_object_list_to_file(theirs.c_str(), one, 4000, 4000, 0xFFFFFF))
      state.SkipWithError("reference failed");
    ref_s += seconds_since(t0);
    state.ResumeTiming();
  }
  // Both pictures have 4000 x 4000 pixels, so what exceeds 1 is the cost of the entities: 1.2 s
  // against 0.8 s gives 1.5.
  state.counters["vs_one_entity"] = ours_s / ref_s;
  state.SetItemsProcessed(int64_t(state.iterations()) * 100000);
  fs::remove_all(dir);
}
BENCHMARK(BM_RenderPng)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RowSlicing(benchmark::State& state) {
  // Cutting changes the drawing, so each iteration builds a new one, with the timer paused.
  for (auto _ : state) {
    state.PauseTiming();
    // Held by pointer so that owner.reset() can destroy the drawing while the timer is paused. A
    // plain local would be destroyed at the end of the body, after ResumeTiming.
    auto owner = std::make_unique<Active_Drawing>();
    Active_Drawing& a = *owner;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> x(0, 10000), y(0, 10000), d(-150, 150);
    for (int i = 0; i < 100000; ++i) {
      const Zy_Pt p(x(rng), y(rng), 0);
      auto* l = new GX_Line(p, Zy_Pt(p.x + d(rng), p.y + d(rng), 0));
      l->build_draw();
      a.drawing().add_object(l);
    }
    Drawing_To_Rows rows;
    rows.drawing = &a.drawing();
    // Starts lie in 0 to 10000 and ends reach up to 150 beyond either side, so the extents are at
    // most 10300 wide and the step is 103.
    rows.step = 10300.0 / 100;  // 100 cut lines across the extents
    state.ResumeTiming();
    if (!rows.cut_2_rows()) state.SkipWithError("nothing cut");
    state.counters["cuts"] = double(rows.row_lines.size());
    state.PauseTiming();
    // Has to be read before owner.reset(), because a refers to the object that call destroys.
    state.counters["entities_after"] = double(a.drawing().object_list().count());
    owner.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 100000);
}
BENCHMARK(BM_RowSlicing)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Simplify(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto owner = std::make_unique<Active_Drawing>();
    Active_Drawing& a = *owner;
    std::vector<GX_Block*> blocks;
    for (int i = 0; i < 10000; ++i) {
      auto* b = new GX_Block(Zy_Pt(), GX_String(("B" + std::to_string(i)).c_str()), GX_String(""));
      b->object_list().add_tail(new GX_Line(Zy_Pt(), Zy_Pt(1, 0, 0)));
      a.drawing().block_list().add_tail(b);
      blocks.push_back(b);
    }
    // Half the blocks are referenced, 10 references each.
    for (int i = 0; i < 100000; ++i) {
      auto* ins = new GX_Insert(Zy_Pt(i, 0, 0), 0, 1, 1, 1);
      // Only even indices are used: i = 5001 gives (5001 % 5000) * 2 = 2, block B2. Each even
      // block gets 100000 / 5000 = 20 references, and the odd ones get none.
      ins->block(blocks[size_t((i % 5000) * 2)]);
      a.drawing().add_object(ins);
    }
    state.ResumeTiming();
    api_gx_simplify_drawing(a.drawing());
    state.PauseTiming();
    // The 5000 odd blocks have no reference and must be gone, while the 5000 even ones must
    // remain. The check runs with the timer paused.
    if (a.drawing().block_list().count() != 5000) state.SkipWithError("wrong blocks left");
    owner.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Simplify)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
