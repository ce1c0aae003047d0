// Saving and loading drawings of many simple entities through the KRX file layers (rendition
// records, extension block, relative positions, compression, object loop, filing). The
// entity is the tests' line-shaped drawable, with the record layout of a line.
// Reports time per run and the peak resident size of the process.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "tests/support/test_line.h"

namespace {

GX_Krx_Registration reg('L', &gx_krx_make<Test_Line>);

std::string path_for(int64_t n) {
  return "/tmp/krx_format_bench_" + std::to_string(getpid()) + "_" + std::to_string(n) + ".krx";
}

void fill(GX_Drawing& d, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    auto* l = new Test_Line;
    l->a = Zy_Pt(double(i % 1000), double(i / 1000), 0.0);
    l->b = Zy_Pt(double(i % 1000) + 0.5, double(i / 1000) + 0.25, 0.0);
    l->general().color(int32_t(i % 7 == 0 ? 0x0000FF : 0xFFFFFF));
    d.add_object(l);
  }
}

void report_peak(benchmark::State& state) {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["peak_rss_MB"] = double(u.ru_maxrss) / 1024.0;
}

// Writes the entity records through a stream as a save does after its tables.
bool save(GX_Drawing& d, const std::string& path) {
  GX_Krx_Stream io;
  io.drawing(&d);
  if (io.begin_save(path.c_str())) return false;
  for (GX_Object* p = d.object_list().get_head(); p; p = p->next())
    if (p->serialize(io)) break;
  return io.end_save() == gx_result::ok;
}

void BM_Save(benchmark::State& state) {
  GX_Drawing d;
  fill(d, state.range(0));
  std::string path = path_for(state.range(0));
  for (auto _ : state)
    if (!save(d, path)) state.SkipWithError("save failed");
  state.SetItemsProcessed(state.iterations() * state.range(0));
  report_peak(state);
  unlink(path.c_str());
}

void BM_Load(benchmark::State& state) {
  std::string path = path_for(state.range(0));
  {
    GX_Drawing d;
    fill(d, state.range(0));
    if (!save(d, path)) state.SkipWithError("save failed");
  }
  for (auto _ : state) {
    GX_Drawing d;
    GX_Krx_Stream io;
    io.drawing(&d);
    if (!io.load_jxn(path.c_str())) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(d.object_list().get_tail());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  report_peak(state);
  unlink(path.c_str());
}

// Goal: 10^6 lines saved in at most a second.
BENCHMARK(BM_Save)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Load)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
