// Opening a large DXF into the kernel, phase by phase: the kit's read and the conversion into a
// kernel drawing (which builds each entity's display as it files it), for 10^6 lines spread
// over 10, 500 and 5,000 layers. The conversion's cost per entity must not grow with the layer
// count; the kit's own read is the reference taken in the same run (conversion / read ratio).
// A second case opens 10^3 and 10^4 blocks, each inserted once: the conversion's cost per
// block must not grow with the number of blocks. A third measures the heap an imported line
// keeps, a fourth the heap a line read with extended data holds in the kit before conversion.
// Also one group of 3 * 10^5 members, read and converted.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "exchange/convert/import_driver.h"
#include "exchange/frame/call_frame.h"
#include "exchange/kit/db_symtab.h"
#include "exchange/kit/od_stream.h"
#include "exchange/services/drawing_host_services.h"
#include "kernel/api/gx_api_start.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_block.h"

namespace {

// An R12 DXF of `n` lines on `layers` layers (each line on layer i % layers); with `xdata`
// each line carries the short extended data this system's own files give it (1001 KADREL,
// 1071 its id).
std::string make_dxf(int n, int layers, bool xdata = false) {
  std::string s;
  s.reserve(size_t(n) * 120 + size_t(layers) * 60 + 512);
  s += "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n" + std::to_string(layers) + "\n";
  for (int i = 0; i < layers; ++i)
    s += "0\nLAYER\n2\nL" + std::to_string(i) + "\n70\n0\n62\n" + std::to_string(1 + i % 255) +
         "\n6\nCONTINUOUS\n";
  s += "0\nENDTAB\n";
  if (xdata) s += "0\nTABLE\n2\nAPPID\n70\n1\n0\nAPPID\n2\nKADREL\n70\n0\n0\nENDTAB\n";
  s += "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
  for (int i = 0; i < n; ++i) {
    const std::string x = std::to_string(i % 1000), y = std::to_string(i / 1000);
    s += "0\nLINE\n8\nL" + std::to_string(i % layers) + "\n10\n" + x + "\n20\n" + y +
         "\n30\n0\n11\n" + x + ".5\n21\n" + y + ".5\n31\n0\n";
    if (xdata) s += "1001\nKADREL\n1071\n" + std::to_string(i + 1) + "\n";
  }
  s += "0\nENDSEC\n0\nEOF\n";
  return s;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void BM_OpenDxfIntoKernel(benchmark::State& state) {
  const int n = int(state.range(0)), layers = int(state.range(1));
  const std::string dxf = make_dxf(n, layers);
  gx_kernel_start();
  double read = 0, convert = 0;
  for (auto _ : state) {
    GX_Operation op;
    op.create_drawing("bench");
    gx_set_active_operation(&op);
    zydwg::run_export(
        zydwg::FrameOptions{}, zydwg::ErrorReport::Silent, [&](zydwg::KitCallFrame& f) {
          auto t0 = std::chrono::steady_clock::now();
          OdDbDatabasePtr db =
              zydwg::read_drawing_buffer(f.services(), dxf.data(), int64_t(dxf.size()));
          read += seconds_since(t0);
          t0 = std::chrono::steady_clock::now();
          std::string kind;
          zydwg::Import_Context ctx(*db, *op.drawing(), &op, kind);
          zydwg::import_database(ctx, {});
          convert += seconds_since(t0);
        });
    if (op.drawing()->object_list().count() != n) state.SkipWithError("entities lost");
    gx_set_active_operation(nullptr);
  }
  const double it = double(state.iterations());
  state.counters["read_ent_per_s"] = n * it / read;
  state.counters["convert_ent_per_s"] = n * it / convert;
  state.counters["convert_over_read"] = convert / read;
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_MiB"] = double(ru.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_OpenDxfIntoKernel)
    ->Args({1000000, 10})
    ->Args({1000000, 500})
    ->Args({1000000, 5000})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// An R12 DXF of `n` blocks of one line each, every block inserted once in model space.
std::string make_blocks_dxf(int n) {
  std::string s = "0\nSECTION\n2\nBLOCKS\n";
  for (int i = 0; i < n; ++i)
    s += "0\nBLOCK\n8\n0\n2\nB" + std::to_string(i) +
         "\n70\n0\n10\n0\n20\n0\n30\n0\n0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n"
         "1\n31\n0\n0\nENDBLK\n8\n0\n";
  s += "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
  for (int i = 0; i < n; ++i)
    s += "0\nINSERT\n8\n0\n2\nB" + std::to_string(i) + "\n10\n" + std::to_string(i % 100) +
         "\n20\n" + std::to_string(i / 100) + "\n30\n0\n";
  s += "0\nENDSEC\n0\nEOF\n";
  return s;
}

// Reads `dxf` into the kit and converts it into op's drawing; the conversion's seconds.
double import_buffer(const std::string& dxf, GX_Operation& op) {
  double convert = 0;
  zydwg::run_export(
      zydwg::FrameOptions{}, zydwg::ErrorReport::Silent, [&](zydwg::KitCallFrame& f) {
        OdDbDatabasePtr db =
            zydwg::read_drawing_buffer(f.services(), dxf.data(), int64_t(dxf.size()));
        const auto t0 = std::chrono::steady_clock::now();
        std::string kind;
        zydwg::Import_Context ctx(*db, *op.drawing(), &op, kind);
        zydwg::import_database(ctx, {});
        convert = seconds_since(t0);
      });
  return convert;
}

void BM_OpenManyBlocks(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string dxf = make_blocks_dxf(n);
  gx_kernel_start();
  double convert = 0;
  for (auto _ : state) {
    GX_Operation op;
    op.create_drawing("bench");
    gx_set_active_operation(&op);
    convert += import_buffer(dxf, op);
    if (op.drawing()->block_list().count() != n) state.SkipWithError("blocks lost");
    gx_set_active_operation(nullptr);
  }
  state.counters["convert_blocks_per_s"] = n * double(state.iterations()) / convert;
  state.counters["convert_us_per_block"] = 1e6 * convert / (n * double(state.iterations()));
}
BENCHMARK(BM_OpenManyBlocks)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

size_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// The heap a drawing holds per line once the import is over and the kit's database is gone:
// entities, display forms and the drawing's index, as malloc counts them (overhead included).
// Goal: 250 bytes a line.
void BM_ImportedLineBytes(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string dxf = make_dxf(n, 10);
  gx_kernel_start();
  {
    // The fonts the first import loads stay cached for the process (about 1 MB, some 10 bytes
    // a line at 10^5 lines): loaded here, so that what follows counts only what the lines keep.
    GX_Operation warm;
    warm.create_drawing("warm");
    gx_set_active_operation(&warm);
    import_buffer(make_dxf(10, 10), warm);
    gx_set_active_operation(nullptr);
  }
  double per_line = 0;
  for (auto _ : state) {
    GX_Operation op;
    op.create_drawing("bench");
    gx_set_active_operation(&op);
    malloc_trim(0);
    const size_t before = heap_in_use();
    import_buffer(dxf, op);
    malloc_trim(0);
    per_line = double(heap_in_use() - before) / n;
    if (op.drawing()->object_list().count() != n) state.SkipWithError("entities lost");
    gx_set_active_operation(nullptr);
  }
  state.counters["bytes_per_line"] = per_line;
  state.counters["goal_bytes"] = 250;
}
BENCHMARK(BM_ImportedLineBytes)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The heap the kit's database holds per line read from a DXF whose lines carry short extended
// data, as this system's files give them: what stands together at the read's end, before the
// conversion releases it, and so the peak of an open of many lines.
void BM_KitLineRecordBytes(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string dxf = make_dxf(n, 10, true);
  double per_line = 0;
  for (auto _ : state) {
    zydwg::run_export(
        zydwg::FrameOptions{}, zydwg::ErrorReport::Silent, [&](zydwg::KitCallFrame& f) {
          malloc_trim(0);
          const size_t before = heap_in_use();
          OdDbDatabasePtr db =
              zydwg::read_drawing_buffer(f.services(), dxf.data(), int64_t(dxf.size()));
          per_line = double(heap_in_use() - before) / n;
          auto ms = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId());
          if (!ms || ms->entityIds().size() != size_t(n)) state.SkipWithError("entities lost");
        });
  }
  state.counters["bytes_per_line"] = per_line;
}
BENCHMARK(BM_KitLineRecordBytes)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The import of 10^4 entities of one kind (ezdxf-made files kind_<kind>.dxf in the folder
// ZY_BENCH_KIND_DIR; tools/make_ezdxf_drawing.py --kind writes them) beside 10^4 lines, in
// alternating rounds after one uncounted round of each: read and conversion with the display
// forms, then the extents, as a viewer's open does; CPU time of the importing thread. The
// uncounted rounds also give the heap each entity keeps (kind_heap_B, lines_heap_B), and the
// entities made, blocks' included, per entity of the file (kind_made_per_entity) with the
// time per entity made beside a line's (per_made_vs_lines); kind_read_vs_lines is the kit's
// read of the kind's file alone beside the lines' whole import.
// Goal: each kind in at most three times the lines' time.
// The thread's CPU seconds: on a shared machine the clock would count other processes' turns.
double cpu_now() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The import's CPU seconds; `heap`, when given, receives the heap bytes the drawing holds
// afterwards, per entity (no malloc_trim here: after one, glibc's malloc walks its bins for
// most of the next import's time), and `made` the entities made, those of blocks included.
// `read`, when given, is added the kit's read of the file, the part of the import before the
// conversion into the kernel.
double import_file(const std::string& path, double* heap = nullptr, double* made = nullptr,
                   double* read = nullptr) {
  GX_Operation op;
  op.create_drawing("bench");
  gx_set_active_operation(&op);
  const size_t before = heap ? heap_in_use() : 0;
  const double t0 = cpu_now();
  zydwg::run_import(
      [&](DrawingHostServices& s) {
        const double r0 = cpu_now();
        OdDbDatabasePtr db = zydwg::read_drawing_file(s, path);
        if (read) *read += cpu_now() - r0;
        return db;
      },
      zydwg::Import_Request{});
  op.drawing()->rebuild_max_rect();
  const double spent = cpu_now() - t0;
  if (heap) {
    const int n = op.drawing()->object_list().count();
    *heap = n > 0 ? (double(heap_in_use()) - double(before)) / n : 0.0;
  }
  if (made) {
    *made = op.drawing()->object_list().count();
    for (GX_Object* b = op.drawing()->block_list().get_head(); b; b = b->next())
      *made += static_cast<GX_Block*>(b)->object_list().count();
  }
  gx_set_active_operation(nullptr);
  return spent;
}

// One group of n lines (and the dictionary that names it), in a DXF of handles: every member
// is looked up and filed into its group once, so the read and conversion stay linear.
std::string make_group_dxf(int n) {
  std::string s = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n";
  s.reserve(size_t(n) * 80 + 512);
  s += "0\nSECTION\n2\nENTITIES\n";
  char h[32];
  for (int i = 0; i < n; ++i) {
    std::snprintf(h, sizeof h, "%X", 0x100 + i);
    s += std::string("0\nLINE\n5\n") + h + "\n8\n0\n10\n" + std::to_string(i % 1000) +
         "\n20\n" + std::to_string(i / 1000) + "\n11\n0\n21\n0\n";
  }
  s += "0\nENDSEC\n0\nSECTION\n2\nOBJECTS\n0\nDICTIONARY\n5\nC0\n3\nBIG\n350\nD0\n";
  s += "0\nGROUP\n5\nD0\n300\n\n70\n0\n71\n1\n";
  for (int i = 0; i < n; ++i) {
    std::snprintf(h, sizeof h, "%X", 0x100 + i);
    s += std::string("340\n") + h + "\n";
  }
  s += "0\nENDSEC\n0\nEOF\n";
  return s;
}

// Goal: one group of 3 * 10^5 members read and converted within 2 CPU seconds.
void BM_OpenOneLargeGroup(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string dxf = make_group_dxf(n);
  gx_kernel_start();
  double spent = 0;
  for (auto _ : state) {
    GX_Operation op;
    op.create_drawing("bench");
    gx_set_active_operation(&op);
    const double t0 = cpu_now();
    zydwg::run_export(zydwg::FrameOptions{}, zydwg::ErrorReport::Silent,
                      [&](zydwg::KitCallFrame& f) {
                        OdDbDatabasePtr db = zydwg::read_drawing_buffer(
                            f.services(), dxf.data(), int64_t(dxf.size()));
                        std::string kind;
                        zydwg::Import_Context ctx(*db, *op.drawing(), &op, kind);
                        zydwg::import_database(ctx, {});
                      });
    spent += cpu_now() - t0;
    GX_Object* g = op.drawing()->object_list().get_head();
    if (op.drawing()->object_list().count() != 1 || !g || g->object_id() != gx_id::id_group)
      state.SkipWithError("the group was not made");
    gx_set_active_operation(nullptr);
  }
  state.counters["cpu_s"] = spent / double(state.iterations());
  state.counters["goal_s"] = 2.0;
}
BENCHMARK(BM_OpenOneLargeGroup)->Arg(300000)->Unit(benchmark::kSecond)->Iterations(1);

void BM_ImportKind(benchmark::State& state, const char* kind) {
  const char* dir = std::getenv("ZY_BENCH_KIND_DIR");
  if (!dir) {
    state.SkipWithError("ZY_BENCH_KIND_DIR not set");
    return;
  }
  const std::string mine = std::string(dir) + "/kind_" + kind + ".dxf";
  const std::string lines = std::string(dir) + "/kind_line.dxf";
  gx_kernel_start();
  double kind_heap = 0, lines_heap = 0, kind_made = 0, lines_made = 0;
  import_file(mine, &kind_heap, &kind_made);
  import_file(lines, &lines_heap, &lines_made);
  double kind_s = 0, lines_s = 0, kind_read_s = 0;
  bool first = true;
  for (auto _ : state) {
    for (int round = 0; round < 2; ++round, first = !first) {
      if (first) {
        kind_s += import_file(mine, nullptr, nullptr, &kind_read_s);
        lines_s += import_file(lines);
      } else {
        lines_s += import_file(lines);
        kind_s += import_file(mine, nullptr, nullptr, &kind_read_s);
      }
    }
  }
  const double rounds = 2.0 * double(state.iterations());
  state.counters["kind_s"] = kind_s / rounds;
  state.counters["lines_s"] = lines_s / rounds;
  state.counters["kind_vs_lines"] = kind_s / lines_s;
  // The kit's read of the kind's file alone beside the lines' whole import: the least the
  // kind's ratio can come to while the conversion is left as it is.
  state.counters["kind_read_vs_lines"] = kind_read_s / lines_s;
  state.counters["goal"] = 3.0;
  state.counters["kind_heap_B"] = kind_heap;
  state.counters["lines_heap_B"] = lines_heap;
  // A dimension that keeps its block makes some ten entities: the cost per entity made
  // beside a line's tells how far the rest is the count of entities.
  state.counters["kind_made_per_entity"] = kind_made / std::max(1.0, lines_made);
  state.counters["per_made_vs_lines"] =
      kind_made > 0 ? (kind_s / kind_made) / (lines_s / std::max(1.0, lines_made)) : 0.0;
}
BENCHMARK_CAPTURE(BM_ImportKind, dimension, "dimension")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_ImportKind, filleddim, "filleddim")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_ImportKind, mtext, "mtext")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_ImportKind, widepline, "widepline")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_ImportKind, leader, "leader")->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
