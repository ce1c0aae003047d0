// Property setting through the generic protocol with undo recording off and on: steps per
// second, and the heap bytes one recorded step costs.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_undo_redo.h"

namespace {

// Total bytes requested through the operator new below. The deletes don't lower it, so a
// difference between two loads is bytes allocated, not bytes still held.
std::atomic<size_t> g_allocated{0};

class Bench_Entity : public GX_Drawable {
 public:
  GX_ID object_id() const override { return gx_id::id_line; }
  GX_Type object_type() const override { return gx_id::type_geometry; }
  GX_Result serialize(GX_File_IO&) const override { return gx_result::ok; }
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
};

void set_colour(benchmark::State& state, bool record) {
  GX_Basic_Context ctx;
  GX_Undo_Redo log;
  ctx.undo_log(&log);
  gx_context::Scope scope(&ctx);
  Bench_Entity e;
  if (record) log.rec_cmd_begin("bench");
  int32_t c = 0;
  size_t steps = 0;
  // Taken after the entity and the first command exist, so their set-up isn't charged to the
  // steps; commands begun inside the loop are.
  size_t before = g_allocated.load();
  for (auto _ : state) {
    // Counting up makes each value differ from the one before; after 0xFFFFFF the mask wraps it to
    // 0.
    e.set_int(-200, ++c & 0xFFFFFF, 0);
    ++steps;
    // Keep one command from growing without bound.
    if (record && steps % 100000 == 0) log.rec_cmd_begin("bench");
  }
  // Read before the counters are filled in, since storing them may allocate too.
  size_t bytes = g_allocated.load() - before;
  state.SetItemsProcessed(int64_t(steps));
  state.counters["bytes_per_step"] = steps ? double(bytes) / double(steps) : 0.0;
}

void BM_SetColourRecordingOff(benchmark::State& s) { set_colour(s, false); }
void BM_SetColourRecordingOn(benchmark::State& s) { set_colour(s, true); }
BENCHMARK(BM_SetColourRecordingOff);
BENCHMARK(BM_SetColourRecordingOn);

}  // namespace

void* operator new(size_t n) {
  g_allocated += n;
  // malloc(0) may return null, which would look like exhaustion here, so zero asks for one byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
