// Block references painted in bulk: 10^4 references of a 50-entity block reached through
// 1 to 4 levels of nesting, and one 100 x 100 array reference, into a 1920x1080 surface.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_line.h"
#include "zybase/zy_qdc.h"

namespace {

// A drawing whose block "L1" holds 50 short lines and "Lk" holds one reference of "L(k-1)";
// returns the outermost block.
GX_Block* nested_blocks(GX_Drawing& d, int depth) {
  auto* leaf = new GX_Block(Zy_Pt(), GX_String("L1"), GX_String(""));
  // Integer division lays the lines out in five rows of ten: i = 37 starts at (7, 3) and ends at
  // (7.8, 3.5).
  for (int i = 0; i < 50; ++i)
    leaf->object_list().add_tail(new GX_Line(Zy_Pt(i % 10, i / 10, 0), Zy_Pt(i % 10 + 0.8, i / 10 + 0.5, 0)));
  d.block_list().add_tail(leaf);
  GX_Block* inner = leaf;
  // Depth 1 skips the loop and returns the leaf. Each further level holds a single reference, so
  // one reference of the outermost block leads to the same 50 lines at any depth, and only the
  // nesting grows.
  for (int k = 2; k <= depth; ++k) {
    auto* b = new GX_Block(Zy_Pt(), GX_String(("L" + std::to_string(k)).c_str()), GX_String(""));
    auto* ref = new GX_Insert(Zy_Pt(0.5, 0.5, 0), 0.1, 1.0, 1.0, 1.0);
    ref->block(inner);
    b->object_list().add_tail(ref);
    d.block_list().add_tail(b);
    inner = b;
  }
  // The blocks were appended innermost first, so this walk builds each block's display after that
  // of the block it refers to.
  for (GX_Object* b = d.block_list().get_head(); b; b = b->next())
    static_cast<GX_Block*>(b)->build_draw(&d);
  return inner;
}

void BM_PaintInserts(benchmark::State& state) {
  GX_Drawing d;
  GX_Block* top = nested_blocks(d, int(state.range(0)));
  // The fixed seed gives every depth the same placements, so the four cases differ only in
  // nesting.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> x(0, 1900), y(0, 1060), a(0, 6.28), s(0.5, 2.0);
  constexpr int kInserts = 10000;
  for (int i = 0; i < kInserts; ++i) {
    auto* ins = new GX_Insert(Zy_Pt(x(rng), y(rng), 0), a(rng), s(rng), s(rng), 1.0);
    // The block is set before build_draw, which takes no argument and has only the reference to
    // work from. All of this happens ahead of the timed loop, which only draws.
    ins->block(top);
    d.add_object(ins);
    ins->build_draw();
  }
  Zy_Qdc q;
  q.resize(1920, 1080);
  for (auto _ : state) {
    Zy_Tran view;
    for (GX_Object* o = d.object_list().get_head(); o; o = o->next()) {
      q.SetColor(0xFFFFFF, false);
      static_cast<GX_Insert*>(o)->draw(nullptr, q, view);
    }
  }
  // Items are leaf lines: 10,000 references of 50 lines make 500,000 a round.
  state.SetItemsProcessed(state.iterations() * kInserts * 50);
}
BENCHMARK(BM_PaintInserts)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

void BM_ArrayInsert100x100(benchmark::State& state) {
  GX_Drawing d;
  GX_Block* leaf = nested_blocks(d, 1);
  Zy_Qdc q;
  q.resize(1920, 1080);
  for (auto _ : state) {
    // Here making the reference and building its display are timed along with the drawing. From
    // (5, 5) the last of 100 steps of 19.0 lies at 1886 and the last of 100 steps of 10.7 at
    // 1064.3, so the array stays within the 1920 x 1080 surface.
    GX_Minsert m(Zy_Pt(5, 5, 0), 0.0, 1.0, 1.0, 1.0, 100, 19.0, 100, 10.7);
    m.block(leaf);
    m.build_draw();
    Zy_Tran view;
    q.SetColor(0xFFFFFF, false);
    m.draw(nullptr, q, view);
  }
  state.SetItemsProcessed(state.iterations() * 10000 * 50);
}
BENCHMARK(BM_ArrayInsert100x100)->Unit(benchmark::kMillisecond);

}  // namespace
