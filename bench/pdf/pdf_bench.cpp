// DXF to PDF end to end (read, convert into a kernel drawing, print to a PDF page) for
// generated drawings of 10^5 and 10^6 entities, beside LibreCAD's "dxf2pdf" on the same file
// when librecad is installed (a benchmark-only peer, run headless with a time limit). Each
// conversion runs in a child process, so the peak memory counter is that conversion's own.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "exchange/convert/pdf_output.h"
#include "kernel/api/gx_api_start.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPeerTimeoutSeconds = 900;

fs::path work_dir() {
  static const fs::path dir = [] {
    fs::path p = fs::temp_directory_path() / ("zy_pdf_bench_" + std::to_string(getpid()));
    fs::create_directories(p);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fs::temp_directory_path() / ("zy_pdf_bench_" + std::to_string(getpid())), ec);
    });
    return p;
  }();
  return dir;
}

// A plan-like R12 DXF of n entities in millimetres: lines, circles, arcs, polylines and texts
// on a grid of cells across 10 layers. Without the units a peer takes the drawing for metres
// and prints a page hundreds of metres wide.
std::string drawing(int n) {
  static std::map<int, std::string> made;
  if (auto it = made.find(n); it != made.end()) return it->second;
  const std::string path = (work_dir() / ("plan_" + std::to_string(n) + ".dxf")).string();
  FILE* f = std::fopen(path.c_str(), "w");
  std::fprintf(f, "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n9\n$MEASUREMENT\n70\n1\n"
                 "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n");
  for (int k = 0; k < n; ++k) {
    const double x = (k % 1000) * 10.0, y = (k / 1000) * 10.0;
    const int layer = k % 10;
    switch (k % 10) {
      case 0:
      case 1:
      case 2:
      case 3:
        std::fprintf(f, "0\nLINE\n8\nL%d\n10\n%g\n20\n%g\n11\n%g\n21\n%g\n", layer, x, y, x + 8,
                     y + (k % 7));
        break;
      case 4:
      case 5:
        std::fprintf(f, "0\nCIRCLE\n8\nL%d\n10\n%g\n20\n%g\n40\n%g\n", layer, x + 5, y + 5,
                     1.0 + (k % 4));
        break;
      case 6:
      case 7:
        std::fprintf(f, "0\nARC\n8\nL%d\n10\n%g\n20\n%g\n40\n3\n50\n%d\n51\n%d\n", layer, x + 5,
                     y + 5, k % 360, (k + 120) % 360);
        break;
      case 8:
        std::fprintf(f,
                     "0\nPOLYLINE\n8\nL%d\n66\n1\n70\n1\n0\nVERTEX\n8\nL%d\n10\n%g\n20\n%g\n"
                     "0\nVERTEX\n8\nL%d\n10\n%g\n20\n%g\n0\nVERTEX\n8\nL%d\n10\n%g\n20\n%g\n"
                     "0\nSEQEND\n8\nL%d\n",
                     layer, layer, x, y, layer, x + 6, y, layer, x + 6, y + 6, layer);
        break;
      default:
        std::fprintf(f, "0\nTEXT\n8\nL%d\n10\n%g\n20\n%g\n40\n2\n1\nR%d\n", layer, x + 1, y + 1, k);
        break;
    }
  }
  std::fprintf(f, "0\nENDSEC\n0\nEOF\n");
  std::fclose(f);
  made[n] = path;
  return path;
}

struct Run {
  bool ok = false;
  double seconds = 0;
  double cpu_seconds = 0;  // the child's user and system time
  double peak_mib = 0;
};

// Runs `child` in a forked process (its exit status is the result) and measures it.
template <class F>
Run in_child(F child) {
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) _exit(child());
  int status = 0;
  rusage use{};
  wait4(pid, &status, 0, &use);
  Run r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  r.cpu_seconds = double(use.ru_utime.tv_sec) + double(use.ru_utime.tv_usec) * 1e-6 +
                  double(use.ru_stime.tv_sec) + double(use.ru_stime.tv_usec) * 1e-6;
  r.peak_mib = double(use.ru_maxrss) / 1024.0;
  return r;
}

void report(benchmark::State& state, const Run& r, const std::string& pdf) {
  state.SetIterationTime(r.seconds);
  state.counters["peak_MiB"] = r.peak_mib;
  std::error_code ec;
  const auto size = fs::file_size(pdf, ec);
  state.counters["pdf_MiB"] = ec ? 0.0 : double(size) / (1 << 20);
  if (!r.ok || ec) state.SkipWithError("the conversion failed or ran out of time");
}

// Our conversion of `dxf` into `pdf`, in a child process.
Run ours_in_child(const std::string& dxf, const std::string& pdf) {
  return in_child([&] {
    static int argc = 1;
    static char name[] = "pdf_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    gx_kernel_start();
    return zydwg::convert_dwg2pdf(dxf.c_str(), pdf.c_str(), 0, 0) ? 0 : 1;
  });
}

void BM_Ours(benchmark::State& state) {
  const std::string dxf = drawing(int(state.range(0)));
  const std::string pdf = (work_dir() / "ours.pdf").string();
  for (auto _ : state) {
    const Run r = ours_in_child(dxf, pdf);
    report(state, r, pdf);
  }
}

bool have_librecad() { return std::system("command -v librecad >/dev/null 2>&1") == 0; }

void BM_LibreCAD(benchmark::State& state) {
  if (!have_librecad()) {
    state.SkipWithError("librecad is not installed");
    for (auto _ : state) {
    }
    return;
  }
  const std::string dxf = drawing(int(state.range(0)));
  // dxf2pdf names its output after the drawing, in the folder it is given; its paper is A4
  // as ours (its paper option is not taken from the command line in this version).
  const fs::path out_dir = work_dir() / "librecad";
  fs::create_directories(out_dir);
  const std::string pdf = (out_dir / fs::path(dxf).stem()).string() + ".pdf";
  const std::string timeout = std::to_string(kPeerTimeoutSeconds);
  for (auto _ : state) {
    const Run r = in_child([&] {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      const int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      execlp("timeout", "timeout", timeout.c_str(), "librecad", "dxf2pdf", "-a", "-t",
             out_dir.c_str(), dxf.c_str(), static_cast<char*>(nullptr));
      return 127;
    });
    report(state, r, pdf);
  }
}

// A drawing opened and written as PDF by us and by LibreCAD's dxf2pdf, in rounds that
// alternate which goes first; the medians of each side's CPU time and peak memory. Goal: at
// most a third of LibreCAD's CPU time, at most its memory.
void beside_librecad(benchmark::State& state, const std::string& dxf) {
  const std::string ours_pdf = (work_dir() / "ours.pdf").string();
  const fs::path out_dir = work_dir() / "librecad";
  fs::create_directories(out_dir);
  auto ours = [&] { return ours_in_child(dxf, ours_pdf); };
  const std::string timeout = std::to_string(kPeerTimeoutSeconds);
  auto peer = [&] {
    return in_child([&] {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      const int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      // This version writes where -t says, whatever -o says.
      execlp("timeout", "timeout", timeout.c_str(), "librecad", "dxf2pdf", "-a", "-t",
             out_dir.c_str(), dxf.c_str(), static_cast<char*>(nullptr));
      return 127;
    });
  };
  const char* rounds_text = std::getenv("ZY_BENCH_ROUNDS");
  const int rounds = std::max(1, rounds_text ? std::atoi(rounds_text) : 3);
  std::vector<double> our_cpu, peer_cpu, our_mib, peer_mib;
  bool ok = true;
  for (auto _ : state) {
    for (int k = 0; k < rounds; ++k) {
      Run a, b;
      if (k % 2 == 0) {
        a = ours();
        b = peer();
      } else {
        b = peer();
        a = ours();
      }
      ok = ok && a.ok && b.ok;
      our_cpu.push_back(a.cpu_seconds);
      peer_cpu.push_back(b.cpu_seconds);
      our_mib.push_back(a.peak_mib);
      peer_mib.push_back(b.peak_mib);
    }
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["ours_cpu_s"] = median(our_cpu);
  state.counters["peer_cpu_s"] = median(peer_cpu);
  state.counters["cpu_vs_peer"] = median(our_cpu) / median(peer_cpu);
  state.counters["ours_MiB"] = median(our_mib);
  state.counters["peer_MiB"] = median(peer_mib);
  state.counters["goal_cpu_vs_peer"] = 0.33;
  if (!ok) state.SkipWithError("a conversion failed");
}

// An ezdxf-made drawing: ZY_BENCH_DXF names it (tools/make_ezdxf_drawing.py writes one).
void BM_EzdxfPdfBesideLibreCAD(benchmark::State& state) {
  const char* dxf = std::getenv("ZY_BENCH_DXF");
  if (!dxf || !fs::exists(dxf) || !have_librecad()) {
    state.SkipWithError("ZY_BENCH_DXF names no file, or librecad is not installed");
    for (auto _ : state) {
    }
    return;
  }
  beside_librecad(state, dxf);
}

// This bench's own plan-like drawing of n entities.
void BM_PlanPdfBesideLibreCAD(benchmark::State& state) {
  if (!have_librecad()) {
    state.SkipWithError("librecad is not installed");
    for (auto _ : state) {
    }
    return;
  }
  beside_librecad(state, drawing(int(state.range(0))));
}

}  // namespace

BENCHMARK(BM_EzdxfPdfBesideLibreCAD)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PlanPdfBesideLibreCAD)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Ours)->Arg(100000)->Arg(1000000)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kSecond);
BENCHMARK(BM_LibreCAD)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
