// Read throughput (MB/s) and peak memory of the kit's DXF reader on a large generated
// drawing (ASCII and binary), beside libdxflib's parse of the same ASCII file.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "bench/kit/peak_memory.h"
#include "exchange/kit/dxf/dxf_reader.h"

#ifdef ZY_HAVE_DIME
#include <dime/Input.h>
#include <dime/Model.h>
#endif
#include <chrono>

#include "exchange/kit/od_string.h"

#ifdef ZY_HAVE_DXFLIB
#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>
#endif

namespace {

// ---- A large drawing, written by the benchmark itself ----

class Writer {
 public:
  explicit Writer(bool binary) : binary_(binary) {
    if (binary_) out_.append("AutoCAD Binary DXF\r\n\x1a\0", 22);
  }
  void str(int code, const char* s) {
    if (binary_) {
      putCode(code);
      out_.append(s, std::strlen(s) + 1);
    } else {
      line(code);
      out_ += s;
      out_ += '\n';
    }
  }
  void num(int code, double v) {
    if (binary_) {
      putCode(code);
      char b[8];
      std::memcpy(b, &v, 8);
      out_.append(b, 8);
    } else {
      line(code);
      char buf[32];
      int n = std::snprintf(buf, sizeof buf, "%.6f\n", v);
      out_.append(buf, n);
    }
  }
  void i16(int code, int v) {
    if (binary_) {
      putCode(code);
      out_ += static_cast<char>(v & 0xFF);
      out_ += static_cast<char>((v >> 8) & 0xFF);
    } else {
      line(code);
      out_ += std::to_string(v);
      out_ += '\n';
    }
  }
  void i32(int code, int v) {
    if (binary_) {
      putCode(code);
      for (int k = 0; k < 4; ++k) out_ += static_cast<char>((v >> (8 * k)) & 0xFF);
    } else {
      i16(code, v);
    }
  }
  std::string& data() { return out_; }

 private:
  void putCode(int code) {
    out_ += static_cast<char>(code & 0xFF);
    out_ += static_cast<char>((code >> 8) & 0xFF);
  }
  void line(int code) {
    out_ += std::to_string(code);
    out_ += '\n';
  }
  bool binary_;
  std::string out_;
};

std::string makeDrawing(int entities, bool binary) {
  Writer w(binary);
  w.str(0, "SECTION"), w.str(2, "HEADER"), w.str(9, "$ACADVER"), w.str(1, "AC1015");
  w.str(0, "ENDSEC");
  w.str(0, "SECTION"), w.str(2, "ENTITIES");
  for (int i = 0; i < entities; ++i) {
    const double x = i % 1000, y = i / 1000;
    switch (i % 5) {
      case 0:
        w.str(0, "LINE"), w.str(8, "0"), w.num(10, x), w.num(20, y), w.num(30, 0);
        w.num(11, x + 1), w.num(21, y + 1), w.num(31, 0);
        break;
      case 1:
        w.str(0, "CIRCLE"), w.str(8, "Circles"), w.num(10, x), w.num(20, y), w.num(30, 0);
        w.num(40, 0.5);
        break;
      case 2:
        w.str(0, "ARC"), w.str(8, "Arcs"), w.i16(62, 3), w.num(10, x), w.num(20, y);
        w.num(30, 0), w.num(40, 0.5), w.num(50, 10), w.num(51, 80);
        break;
      case 3:
        w.str(0, "LWPOLYLINE"), w.str(8, "0"), w.i32(90, 4), w.i16(70, 1);
        for (int k = 0; k < 4; ++k) w.num(10, x + (k & 1)), w.num(20, y + (k >> 1));
        break;
      case 4:
        w.str(0, "TEXT"), w.str(8, "Text"), w.num(10, x), w.num(20, y), w.num(30, 0);
        w.num(40, 0.25), w.str(1, "Label text");
        break;
    }
  }
  w.str(0, "ENDSEC"), w.str(0, "EOF");
  return std::move(w.data());
}

void BM_KitDxfRead(benchmark::State& state, bool binary) {
  const std::string data = makeDrawing(static_cast<int>(state.range(0)), binary);
  auto read = [&] {
    OdDbDatabasePtr db =
        odDxfReadBuffer(nullptr, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    benchmark::DoNotOptimize(db.get());
  };
  state.counters["peak_rss_MB"] = peakMb(read);
  for (auto _ : state) read();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
  state.counters["file_MB"] = double(data.size()) / (1 << 20);
}

void BM_KitDxfReadAscii(benchmark::State& s) { BM_KitDxfRead(s, false); }
void BM_KitDxfReadBinary(benchmark::State& s) { BM_KitDxfRead(s, true); }
BENCHMARK(BM_KitDxfReadAscii)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_KitDxfReadBinary)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

#ifdef ZY_HAVE_DIME
// One reader's peak memory in a process of its own: this program run again, with
// ZY_BENCH_PEAK_OF naming the reader and the file ("kit:PATH" or "dime:PATH") and
// ZY_BENCH_PEAK_FD the pipe for the answer, runs only the benchmark below. A child merely
// forked would inherit the pages earlier reads left resident and show less than a fresh
// reader needs, the more so the more ran before it.
void readWith(const std::string& who, const std::string& path) {
  if (who == "kit") {
    OdDbDatabasePtr db = odDxfReadFile(nullptr, odWide(path));
    benchmark::DoNotOptimize(db.get());
  } else {
    dimeInput in;
    dimeModel model;
    if (!in.setFile(path.c_str()) || !model.read(&in)) std::fputs("dime read failed\n", stderr);
    benchmark::DoNotOptimize(&model);
  }
}

void BM_PeakChild(benchmark::State& state) {
  for (auto _ : state) {
  }
  const std::string role = std::getenv("ZY_BENCH_PEAK_OF");
  const size_t colon = role.find(':');
  const double before = vmKb("VmRSS:");
  readWith(role.substr(0, colon), role.substr(colon + 1));
  const double mb = (vmKb("VmHWM:") - before) / 1024.0;
  (void)!write(std::atoi(std::getenv("ZY_BENCH_PEAK_FD")), &mb, sizeof mb);
}
[[maybe_unused]] const bool kPeakChild =
    std::getenv("ZY_BENCH_PEAK_OF") && std::getenv("ZY_BENCH_PEAK_FD") &&
    benchmark::RegisterBenchmark("BM_PeakChild", &BM_PeakChild)->Iterations(1);

double freshPeakMb(const std::string& who, const std::string& path) {
  return numberFromChild([&](int fd) {
    setenv("ZY_BENCH_PEAK_OF", (who + ":" + path).c_str(), 1);
    setenv("ZY_BENCH_PEAK_FD", std::to_string(fd).c_str(), 1);
    // Its report is the number in the pipe; the parent prints the rest.
    for (std::FILE* f : {stdout, stderr})
      if (std::FILE* quiet = std::freopen("/dev/null", "w", f)) (void)quiet;
    execl("/proc/self/exe", "kit_dxf_read_bench", "--benchmark_filter=^BM_PeakChild/",
          static_cast<char*>(nullptr));
  });
}

// Both readers read the same file into a full in-memory model. One uncounted round of each
// first, then rounds that alternate which goes first, so that neither is charged the fresh
// memory of the process or the other's freed pages; CPU time of the process as well as wall
// time, since the machine is shared. Goals: the kit in at most half dime's time, at no more
// than dime's memory (each measured in a process of its own), and binary files faster than
// ASCII. The ezdxf-made drawing in ZY_BENCH_DXF, when set, is read beside them too.
double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_KitBesideDime(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::string ascii = "/tmp/zy_dxf_dime_" + std::to_string(getpid()) + ".dxf";
  const std::string binary = "/tmp/zy_dxf_dime_" + std::to_string(getpid()) + "_bin.dxf";
  const char* given = std::getenv("ZY_BENCH_DXF");
  const bool ezdxf = n == 0;
  if (ezdxf && !(given && *given)) {
    state.SkipWithError("ZY_BENCH_DXF not set");
    return;
  }
  if (ezdxf) {
    ascii = given;
  } else {
    std::ofstream(ascii, std::ios::binary) << makeDrawing(n, false);
    std::ofstream(binary, std::ios::binary) << makeDrawing(n, true);
  }
  auto kit = [](const std::string& path) { return [path] { readWith("kit", path); }; };
  auto dime = [&] { readWith("dime", ascii); };
  struct Spent {
    double wall = 0, cpu = 0;
  };
  auto measure = [](auto&& fn, Spent& into) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = cpuSeconds();
    fn();
    into.cpu += cpuSeconds() - c0;
    into.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  const double kit_mb = freshPeakMb("kit", ascii), dime_mb = freshPeakMb("dime", ascii);
  Spent warm, kit_s, kit_bin_s, dime_s;
  measure(kit(ascii), warm);
  measure(dime, warm);
  bool kit_first = true;
  for (auto _ : state) {
    for (int round = 0; round < 2; ++round, kit_first = !kit_first) {
      if (kit_first) {
        measure(kit(ascii), kit_s);
        measure(dime, dime_s);
      } else {
        measure(dime, dime_s);
        measure(kit(ascii), kit_s);
      }
      if (!ezdxf) measure(kit(binary), kit_bin_s);
    }
  }
  state.counters["kit_vs_dime_cpu"] = kit_s.cpu / dime_s.cpu;
  state.counters["kit_vs_dime_wall"] = kit_s.wall / dime_s.wall;
  state.counters["time_goal"] = 0.5;
  state.counters["kit_MB"] = kit_mb;
  state.counters["dime_MB"] = dime_mb;
  if (!ezdxf) state.counters["binary_vs_ascii_time"] = kit_bin_s.cpu / kit_s.cpu;
  if (!ezdxf) {
    std::remove(ascii.c_str());
    std::remove(binary.c_str());
  }
}
// Argument 0: the ezdxf-made drawing named by ZY_BENCH_DXF.
BENCHMARK(BM_KitBesideDime)->Arg(260000)->Arg(1000000)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

#ifdef ZY_HAVE_DXFLIB
// libdxflib parses from a file and hands each entity to callbacks; counting them keeps the
// comparison to parsing alone (no database is built there).
class Counter : public DL_CreationAdapter {
 public:
  void addLine(const DL_LineData&) override { ++n; }
  void addCircle(const DL_CircleData&) override { ++n; }
  void addArc(const DL_ArcData&) override { ++n; }
  void addPolyline(const DL_PolylineData&) override { ++n; }
  void addText(const DL_TextData&) override { ++n; }
  long n = 0;
};

void BM_DxflibReadAscii(benchmark::State& state) {
  const std::string data = makeDrawing(static_cast<int>(state.range(0)), false);
  const std::string path = "/tmp/zy_dxf_bench_" + std::to_string(getpid()) + ".dxf";
  std::ofstream(path, std::ios::binary) << data;
  auto parse = [&] {
    DL_Dxf dxf;
    Counter c;
    dxf.in(path, &c);
    benchmark::DoNotOptimize(c.n);
  };
  state.counters["peak_rss_MB"] = peakMb(parse);
  for (auto _ : state) parse();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
  std::remove(path.c_str());
}
BENCHMARK(BM_DxflibReadAscii)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

}  // namespace
