// Rotation, reflection and scaling of 10^5 mixed entities (lines, circles, arcs, polylines
// with bulges, ellipses, texts and block references), with undo recording off and on. The
// rebuild benchmark builds the same entities' display alone, so the transform's own share is
// the difference. Items per second are entities.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "kernel/api/gx_api_start.h"
#include "kernel/api/gx_create_api.h"
#include "kernel/api/gx_table_api.h"
#include "kernel/api/gx_transform_api.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_line.h"
#include "kernel/text/gx_text.h"
#include "zybase/zy_void_list.h"

namespace {

constexpr int kCount = 100000;

// Builds the active drawing and a list of all its top-level entities. Seed and count are fixed, so
// both benchmarks below work on the same mix.
struct Mixed_Drawing {
  Mixed_Drawing() {
    gx_kernel_start();
    op.create_drawing("bench");
    gx_set_active_operation(&op);
    GX_Block* b = nullptr;
    // The block must exist before the loop, where case 6 inserts it by name.
    api_gx_create_block(b, "Part", nullptr);
    api_gx_create_circle(0, 0, 2);
    GX_Line* l = nullptr;
    api_gx_create_line(l, Zy_Pt(-2, 0), Zy_Pt(2, 0));
    api_gx_end_block(b);
    std::mt19937 rng(7);
    // Sizes start at 1, so no radius or line length drawn from d is zero.
    std::uniform_real_distribution<double> at(0, 10000), d(1, 20);
    for (int i = 0; i < kCount; ++i) {
      const Zy_Pt p(at(rng), at(rng));
      const double c[3] = {p.x, p.y, 0};
      // Each case gets an eighth of the entities, 12500 of 100000.
      switch (i % 8) {
        case 0: api_gx_create_line(l, p, Zy_Pt(p.x + d(rng), p.y + d(rng))); break;
        case 1: api_gx_create_circle(p.x, p.y, d(rng)); break;
        case 2: api_gx_create_arc(c, d(rng), 0.3, 2.5); break;
        case 3: {
          const Zy_Pt pts[3] = {p, Zy_Pt(p.x + 5, p.y), Zy_Pt(p.x + 5, p.y + 5)};
          const double bulges[3] = {0.4, -0.2, 0};
          api_gx_create_polyline(3, pts, nullptr, nullptr, bulges, 0);
          break;
        }
        // The first size lies between 6 and 25, so it stays above the second, which is 3.
        case 4: api_gx_create_ellipse(p, d(rng) + 5, 3, 0.4); break;
        case 5:
          // True for every eighth entity of this case (i = 5, 69, 133), which makes 1563 texts.
          // The others become horizontal lines.
          if (i % 64 == 5) {
            GX_Text* t = nullptr;
            api_gx_create_text(t, "A1", nullptr, c, 2.5, 1, 0);
          } else {
            api_gx_create_line(l, p, Zy_Pt(p.x - d(rng), p.y));
          }
          break;
        case 6:
          // True for every sixteenth entity of this case (i = 6, 134), which makes 782 references.
          if (i % 128 == 6) api_gx_create_insert("Part", p, 1, 1, 1, 0.2, true, nullptr);
          else api_gx_create_circle(p.x, p.y, 1);
          break;
        default: api_gx_create_ellipse_arc(p, 6, 2, 0.1, 0.5, 3.0); break;
      }
    }
    for (GX_Object* o = drawing().object_list().get_head(); o; o = o->next()) list.add(o);
  }
  // Clears the active pointer before the members are destroyed. The list goes before op, being
  // declared after it.
  ~Mixed_Drawing() { gx_set_active_operation(nullptr); }
  GX_Drawing& drawing() { return *op.drawing(); }
  GX_Operation op;
  Zy_Void_List list;
};

// The values 0, 1 and 2 come in as the first benchmark argument and also index names in
// BM_Transform, so both must keep the same order.
enum Kind { rotate, mirror, scale };

void BM_Transform(benchmark::State& state) {
  Mixed_Drawing m;
  const auto kind = Kind(state.range(0));
  const bool record = state.range(1) != 0;
  Zy_Void_List copies;
  bool flip = false;
  for (auto _ : state) {
    // Opened inside the timed part, so the cost of recording counts towards the result.
    if (record) m.op.undo_redo().rec_cmd_begin("bench");
    // Alternates the direction so that coordinates do not drift over a long run: a turn of 0.3 is
    // followed by -0.3, and a factor of 2 by 0.5.
    flip = !flip;
    switch (kind) {
      case rotate: api_gx_rotate_entity_list(m.list, Zy_Pt(5000, 5000), flip ? 0.3 : -0.3); break;
      case mirror:
        // The axis direction already has length 1, as 0.36 + 0.64 = 1.
        api_gx_mirror_entity_list(m.list, Zy_Pt(5000, 5000), Zy_Uvec(0.6, 0.8, 0), copies);
        break;
      // Uneven, so circles become ellipses on the first pass.
      case scale: api_gx_scale_entity_list(m.list, Zy_Pt(5000, 5000), flip ? 2 : 0.5, 1); break;
    }
    // Keeps the log from growing over the run.
    if (record) {
      state.PauseTiming();
      m.op.undo_redo().restart(&m.drawing());
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
  static const char* names[] = {"rotate", "mirror", "scale"};
  state.SetLabel(std::string(names[kind]) + (record ? ", undo on" : ", undo off"));
}
// Six runs: each of the three kinds with recording off, then on.
BENCHMARK(BM_Transform)
    ->ArgsProduct({{rotate, mirror, scale}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Subtract this time from that of BM_Transform: 300 ms there and 200 ms here leave 100 ms for the
// transform itself.
void BM_RebuildOnly(benchmark::State& state) {
  Mixed_Drawing m;
  for (auto _ : state)
    for (Zy_Void_Node* n = m.list.head(); n; n = n->next())
      static_cast<GX_Drawable*>(n->data())->build_draw();
  state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}
BENCHMARK(BM_RebuildOnly)->Unit(benchmark::kMillisecond);

}  // namespace
