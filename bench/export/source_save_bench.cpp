// A drawing of 10^6 entities opened from a DXF 2000 file and saved unchanged as DXF 2000:
// written from its source (the file's records as they came) beside the rebuild from the
// kernel that a save without a usable source makes, in alternating rounds. Goal: the source
// save costs at most 1.2 times the rebuild.
//
// And the open's peak (maximum resident size of a process that only opens the file) with the
// drawing remembering its source, beside the same open with the source's bookkeeping dropped
// at once, in alternating child processes. Goal: at most 5 % more.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "exchange/convert/export_acad.h"
#include "exchange/convert/import_driver.h"
#include "exchange/kit/db_database.h"
#include "exchange/kit/db_file_objects.h"
#include "bench/bench_kernel.h"
#include "exchange/services/drawing_host_services.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_drawing_source.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_line.h"
#include "kernel/api/gx_make_api.h"
#include "zybase/zy_tran.h"
#include "zybase/zy_void_list.h"

namespace {

constexpr int kEntities = 1000000;
constexpr int kVersion = 23;  // DXF 2000

namespace fs = std::filesystem;

std::string temp(const char* name) { return (fs::temp_directory_path() / name).string(); }

// The source: 10^6 lines and circles written by today's save.
const std::string& source_file() {
  static const std::string path = [] {
    const std::string p = temp("zy_source_save_bench.dxf");
    Bench_Kernel kernel;
    GX_Drawing& d = kernel.drawing();
    for (int k = 0; k < kEntities; ++k) {
      const double x = k % 1000, y = double(k / 1000);
      if (k % 2) d.add_object(new GX_Line(Zy_Pt(x, y), Zy_Pt(x + 0.5, y + 0.5)));
      else d.add_object(new GX_Circle(Zy_Pt(x, y), 0.25));
    }
    zydwg::export_acad_file(p.c_str(), 1, 0, kVersion, &kernel.op());
    return p;
  }();
  return path;
}

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The process's CPU seconds so far: on a loaded machine steadier than the wall clock.
double cpu_seconds() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void set_mtime(const std::string& path, int64_t ns) {
  timespec times[2] = {{0, UTIME_OMIT}, {time_t(ns / 1000000000), long(ns % 1000000000)}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Each round saves the drawing twice as DXF of `version`, from its source and rebuilt (the
// source file touched since the open, so that it is not used), alternating which goes first so
// that a busy moment of the machine falls on both sides alike. Sets the counters `source_key`
// and "rebuild_s", seconds a save, and the same in CPU seconds ("_cpu" added).
void save_alternating(benchmark::State& state, GX_Operation& op, const std::string& src, int version,
                      const char* source_key) {
  const int64_t opened = op.drawing()->source()->file().mtime_ns;
  const std::string out = temp("zy_source_save_bench_out.dxf");
  double from_source = 0, rebuilt = 0, cpu_source = 0, cpu_rebuilt = 0;
  for (auto _ : state) {
    for (int side = 0; side < 2; ++side) {
      const bool use_source = (side == 0) == (state.iterations() % 2 == 0);
      set_mtime(src, use_source ? opened : opened + 1000000000);
      const auto t0 = std::chrono::steady_clock::now();
      const double c0 = cpu_seconds();
      if (!zydwg::export_acad_file(out.c_str(), 1, 0, version, &op)) state.SkipWithError("save failed");
      (use_source ? from_source : rebuilt) += seconds(t0);
      (use_source ? cpu_source : cpu_rebuilt) += cpu_seconds() - c0;
    }
  }
  set_mtime(src, opened);
  const double n = double(state.iterations());
  state.counters[source_key] = from_source / n;
  state.counters["rebuild_s"] = rebuilt / n;
  state.counters[std::string(source_key) + "_cpu"] = cpu_source / n;
  state.counters["rebuild_s_cpu"] = cpu_rebuilt / n;
  std::error_code ec;
  fs::remove(out, ec);
}

// Moves the end of the drawing's first line: the edit of the edited saves below.
bool move_a_line(GX_Drawing& d) {
  for (GX_Object* o = d.open_obj_list().get_head(); o; o = o->next())
    if (auto* line = dynamic_cast<GX_Line*>(o)) {
      line->end(Zy_Pt(line->end().x + 100, line->end().y, line->end().z));
      return true;
    }
  return false;
}

// `edited`: one line moved after the open, the edit put into the file's text.
void save_from_source(benchmark::State& state, bool edited) {
  const std::string& src = source_file();
  Bench_Kernel kernel;
  GX_Operation& op = kernel.op();
  zydwg::run_import([&](DrawingHostServices& s) { return zydwg::read_drawing_file(s, src); },
                    zydwg::Import_Request{});
  if (!op.drawing()->source() || (edited && !move_a_line(*op.drawing()))) {
    state.SkipWithError("the drawing keeps no source or has no line");
    return;
  }
  save_alternating(state, op, src, kVersion, "source_s");
  state.counters["source_over_rebuild"] = state.counters["source_s"] / state.counters["rebuild_s"];
  state.counters["source_over_rebuild_cpu"] = state.counters["source_s_cpu"] / state.counters["rebuild_s_cpu"];
}

void BM_SaveUnchangedFromSource(benchmark::State& state) { save_from_source(state, false); }
BENCHMARK(BM_SaveUnchangedFromSource)->Unit(benchmark::kSecond)->Iterations(3);

// The same drawing with one line moved, saved as DXF 2000 from its source beside the rebuild.
void BM_SaveEditedFromSource(benchmark::State& state) { save_from_source(state, true); }
BENCHMARK(BM_SaveEditedFromSource)->Unit(benchmark::kSecond)->Iterations(2);

// An ezdxf-made drawing (ZY_BENCH_DXF; `tools/make_ezdxf_drawing.py 1000000 OUT.dxf` writes
// the 10^6 one, a 2010 file with the objects ezdxf makes: visual styles, materials, scales and
// the like, which the kit keeps as they came) saved unchanged as DXF 2013: through the kit
// (the file read again, then written) beside the rebuild from the kernel, alternating. Beside
// them, on the kit's reading of the same file, the writer's pass that finds the extension
// dictionaries and the kept objects no dictionary lists, and its share of the kit's save.
// `edited`: one line moved after the open.
void save_through_kit_ezdxf(benchmark::State& state, bool edited) {
  const char* given = std::getenv("ZY_BENCH_DXF");
  if (!given || !*given) {
    state.SkipWithError("ZY_BENCH_DXF names no file");
    return;
  }
  // A copy, whose time the rounds may touch.
  const std::string src = temp("zy_source_save_bench_ezdxf.dxf");
  std::error_code ec;
  fs::copy_file(given, src, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    state.SkipWithError("cannot copy ZY_BENCH_DXF");
    return;
  }
  Bench_Kernel kernel;
  GX_Operation& op = kernel.op();
  double pass = 0;
  size_t listed = 0;
  constexpr int kPassRounds = 5;
  zydwg::run_import(
      [&](DrawingHostServices& s) {
        OdDbDatabasePtr db = zydwg::read_drawing_file(s, src);
        for (int round = 0; round < kPassRounds; ++round) {
          const auto t0 = std::chrono::steady_clock::now();
          std::vector<OdDbObjectId> todo;
          odDbExtensionDictionaries(*db, todo);
          odDbLooseOpaqueObjects(*db, todo);
          pass += seconds(t0);
          listed = todo.size();
        }
        return db;
      },
      zydwg::Import_Request{});
  const GX_Drawing_Source* source = op.drawing()->source();
  if (!source || (edited && !move_a_line(*op.drawing()))) {
    state.SkipWithError("the drawing keeps no source or has no line");
    return;
  }
  constexpr int kTarget = 31;  // DXF 2013, another version than the file's
  save_alternating(state, op, src, kTarget, "kit_s");
  state.counters["kit_over_rebuild_cpu"] = state.counters["kit_s_cpu"] / state.counters["rebuild_s_cpu"];
  state.counters["pass_s"] = pass / kPassRounds;
  state.counters["pass_share_of_kit_save"] = pass / kPassRounds / state.counters["kit_s"];
  state.counters["pass_listed"] = double(listed);
  fs::remove(src, ec);
}
void BM_SaveThroughKitEzdxf(benchmark::State& state) { save_through_kit_ezdxf(state, false); }
BENCHMARK(BM_SaveThroughKitEzdxf)->Unit(benchmark::kSecond)->Iterations(2);

// The same with one line moved: the edit put into the file's text, read into the kit, written.
void BM_SaveEditedThroughKitEzdxf(benchmark::State& state) { save_through_kit_ezdxf(state, true); }
BENCHMARK(BM_SaveEditedThroughKitEzdxf)->Unit(benchmark::kSecond)->Iterations(2);

// A drawing of dimensions (ZY_BENCH_DIM_DXF; `tools/make_ezdxf_drawing.py 10000 OUT.dxf --kind
// dimension` writes one, each dimension with its "*D" block) with its first dimension moved,
// saved as DXF of its own version from its source beside the rebuild: the moved dimension's
// block is written anew in place, which takes a walk over the file for who else names it.
void BM_SaveMovedDimensionFromSource(benchmark::State& state) {
  const char* given = std::getenv("ZY_BENCH_DIM_DXF");
  if (!given || !*given) {
    state.SkipWithError("ZY_BENCH_DIM_DXF names no file");
    return;
  }
  const std::string src = temp("zy_source_save_bench_dims.dxf");
  std::error_code ec;
  fs::copy_file(given, src, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    state.SkipWithError("cannot copy ZY_BENCH_DIM_DXF");
    return;
  }
  Bench_Kernel kernel;
  GX_Operation& op = kernel.op();
  zydwg::run_import([&](DrawingHostServices& s) { return zydwg::read_drawing_file(s, src); },
                    zydwg::Import_Request{});
  GX_Object* first = nullptr;
  for (GX_Object* o = op.drawing()->open_obj_list().get_head(); o && !first; o = o->next())
    if (o->object_id() == gx_id::id_dimension) first = o;
  Zy_Void_List one;
  if (first) one.add(first);
  if (!op.drawing()->source() || !first || !api_gx_translate_list(one, translate_transf(Zy_Vec(100, 0, 0)))) {
    state.SkipWithError("the drawing keeps no source or has no dimension");
    return;
  }
  save_alternating(state, op, src, op.drawing()->source()->file().version, "source_s");
  state.counters["source_over_rebuild_cpu"] = state.counters["source_s_cpu"] / state.counters["rebuild_s_cpu"];
  fs::remove(src, ec);
}
BENCHMARK(BM_SaveMovedDimensionFromSource)->Unit(benchmark::kSecond)->Iterations(3);

// The peak resident size of a child process that opens the file, in MiB.
double open_peak(const std::string& path, bool keep_source) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    Bench_Kernel kernel;
    zydwg::run_import(
        [&](DrawingHostServices& s) {
          OdDbDatabasePtr db = zydwg::read_drawing_file(s, path);
          // Without a name the open keeps no source; without the file's handles the database
          // holds what it held before drawings remembered their files.
          if (!keep_source) {
            db->setFilename(OdString());
            db->setFileHandles({});
          }
          return db;
        },
        zydwg::Import_Request{});
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const double mib = double(ru.ru_maxrss) / 1024.0;
    if (::write(fds[1], &mib, sizeof mib) != ssize_t(sizeof mib)) ::_exit(1);
    ::_exit(0);
  }
  ::close(fds[1]);
  double mib = -1;
  if (::read(fds[0], &mib, sizeof mib) != ssize_t(sizeof mib)) mib = -1;
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return mib;
}

void BM_OpenPeakWithSource(benchmark::State& state) {
  const std::string& src = source_file();
  double with = 0, without = 0;
  for (auto _ : state) {
    const bool first = state.iterations() % 2 == 0;
    for (int side = 0; side < 2; ++side) {
      const bool keep = (side == 0) == first;
      const double mib = open_peak(src, keep);
      if (mib < 0) state.SkipWithError("the child failed");
      (keep ? with : without) += mib;
    }
  }
  const double n = double(state.iterations());
  state.counters["with_source_MiB"] = with / n;
  state.counters["without_MiB"] = without / n;
  state.counters["peak_ratio"] = with / without;
}
BENCHMARK(BM_OpenPeakWithSource)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace
