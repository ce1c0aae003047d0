// DXF to PDF end to end (read, convert into a kernel drawing, print to a PDF page) by the
// converter program (zy_export_example, beside this program unless ZY_BENCH_CONVERTER names
// it), for generated drawings of 10^5 and 10^6 entities, beside LibreCAD's "dxf2pdf" on the
// same file when librecad is installed (a benchmark-only peer, run headless with a time
// limit). Each conversion is a process of its own, so its CPU time includes the start-up a
// user pays, and the peak memory counter is that conversion's own.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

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
// on a grid of cells, `columns` a row, across 10 layers. Without the units a peer takes the
// drawing for metres and prints a page hundreds of metres wide.
std::string drawing(int n, int columns = 1000) {
  static std::map<std::pair<int, int>, std::string> made;
  if (auto it = made.find({n, columns}); it != made.end()) return it->second;
  const std::string path = (work_dir() / ("plan_" + std::to_string(n) + "_" +
                                          std::to_string(columns) + ".dxf")).string();
  FILE* f = std::fopen(path.c_str(), "w");
  std::fprintf(f, "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n9\n$MEASUREMENT\n70\n1\n"
                 "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n");
  for (int k = 0; k < n; ++k) {
    const double x = (k % columns) * 10.0, y = (k / columns) * 10.0;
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
  made[{n, columns}] = path;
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

// Runs a program with `args` in a child process, its output dropped, headless.
Run program_in_child(const std::vector<std::string>& args) {
  return in_child([&] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    execvp(argv[0], const_cast<char* const*>(argv.data()));
    return 127;
  });
}

// The converter program: ZY_BENCH_CONVERTER, else zy_export_example beside this program.
std::string converter() {
  if (const char* p = std::getenv("ZY_BENCH_CONVERTER"); p && *p) return p;
  std::error_code ec;
  return (fs::read_symlink("/proc/self/exe", ec).parent_path() / "zy_export_example").string();
}

// The converter writing each drawing into `out_dir` as PDF, named after it: one process for
// all (its --out-dir), or one process per drawing (the CPU times added up).
Run ours_in_child(const std::vector<std::string>& dxfs, const fs::path& out_dir,
                  const std::string& program = converter()) {
  std::vector<std::string> args = {program, "--out-dir", out_dir.string(), "--format", "pdf"};
  args.insert(args.end(), dxfs.begin(), dxfs.end());
  return program_in_child(args);
}

// `one` run for each drawing in turn: times added up, the largest peak.
template <class F>
Run per_process(const std::vector<std::string>& dxfs, F one) {
  Run all;
  all.ok = true;
  for (const std::string& dxf : dxfs) {
    const Run r = one(dxf);
    all.ok = all.ok && r.ok;
    all.seconds += r.seconds;
    all.cpu_seconds += r.cpu_seconds;
    all.peak_mib = std::max(all.peak_mib, r.peak_mib);
  }
  return all;
}

void BM_Ours(benchmark::State& state) {
  const std::string dxf = drawing(int(state.range(0)));
  const fs::path out_dir = work_dir() / "ours";
  const std::string pdf = (out_dir / fs::path(dxf).stem()).string() + ".pdf";
  for (auto _ : state) report(state, ours_in_child({dxf}, out_dir), pdf);
}

bool have_librecad() { return std::system("command -v librecad >/dev/null 2>&1") == 0; }

// LibreCAD's conversions of the drawings, in one process with a time limit. dxf2pdf names each
// PDF after its drawing, in the folder -t gives, whatever -o says; its paper is A4 as ours (its
// paper option is not taken from the command line in this version).
Run librecad_in_child(const std::vector<std::string>& dxfs, const fs::path& out_dir) {
  std::vector<std::string> args = {"timeout", std::to_string(kPeerTimeoutSeconds), "librecad",
                                   "dxf2pdf", "-a", "-t", out_dir.string()};
  args.insert(args.end(), dxfs.begin(), dxfs.end());
  return program_in_child(args);
}

void BM_LibreCAD(benchmark::State& state) {
  if (!have_librecad()) {
    state.SkipWithError("librecad is not installed");
    for (auto _ : state) {
    }
    return;
  }
  const std::string dxf = drawing(int(state.range(0)));
  const fs::path out_dir = work_dir() / "librecad";
  fs::create_directories(out_dir);
  const std::string pdf = (out_dir / fs::path(dxf).stem()).string() + ".pdf";
  for (auto _ : state) report(state, librecad_in_child({dxf}, out_dir), pdf);
}

// Sides of a comparison, run in rounds (ZY_BENCH_ROUNDS, 3 unless set) whose order turns
// each round; each side's medians of CPU time and peak memory become counters named after it.
struct Side {
  Side(std::string n, std::function<Run()> r) : name(std::move(n)), run(std::move(r)) {}
  std::string name;
  std::function<Run()> run;
  std::vector<double> cpu, mib;
  double cpu_median() const { return median(cpu); }
  static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  }
};

bool alternate(benchmark::State& state, std::vector<Side>& sides) {
  const char* rounds_text = std::getenv("ZY_BENCH_ROUNDS");
  const int rounds = std::max(1, rounds_text ? std::atoi(rounds_text) : 3);
  bool ok = true;
  for (auto _ : state) {
    for (int k = 0; k < rounds; ++k) {
      for (size_t i = 0; i < sides.size(); ++i) {
        Side& side = sides[(i + size_t(k)) % sides.size()];
        const Run r = side.run();
        ok = ok && r.ok;
        side.cpu.push_back(r.cpu_seconds);
        side.mib.push_back(r.peak_mib);
      }
    }
  }
  for (const Side& side : sides) {
    state.counters[side.name + "_cpu_s"] = side.cpu_median();
    state.counters[side.name + "_MiB"] = Side::median(side.mib);
  }
  return ok;
}

// The base build's converter to run beside ours (ZY_BENCH_BASE_CONVERTER), or empty.
std::string base_converter() {
  const char* p = std::getenv("ZY_BENCH_BASE_CONVERTER");
  return p && *p ? p : "";
}

// Drawings opened and written as PDF by the converter and by LibreCAD's dxf2pdf, each side
// converting the whole set in one process, or each drawing in a process of its own; the
// medians of each side's CPU time and peak memory, and the ratio of CPU times. Each side
// writes its PDFs into a folder of its own, named after the drawings; the base build's
// converter joins when ZY_BENCH_BASE_CONVERTER names it (one process a drawing only).
struct Beside {
  fs::path ours_dir, peer_dir;
  bool ok = true;
};

Beside beside_librecad(benchmark::State& state, const std::vector<std::string>& dxfs,
                       bool per_file = false, double goal = 0.33) {
  Beside set{work_dir() / "ours", work_dir() / "librecad"};
  const fs::path base_dir = work_dir() / "base";
  for (const fs::path& dir : {set.ours_dir, set.peer_dir, base_dir}) fs::create_directories(dir);
  auto side = [&](const std::string& program, const fs::path& dir) -> std::function<Run()> {
    if (!per_file) return [&dxfs, program, dir] { return ours_in_child(dxfs, dir, program); };
    // --out, which a build before --out-dir takes as well.
    return [&dxfs, program, dir] {
      return per_process(dxfs, [&](const std::string& dxf) {
        const std::string pdf = (dir / fs::path(dxf).stem()).string() + ".pdf";
        return program_in_child({program, "--out", pdf, dxf});
      });
    };
  };
  std::vector<Side> sides;
  sides.push_back({"ours", side(converter(), set.ours_dir)});
  if (per_file)
    sides.push_back({"peer", [&] {
                       return per_process(dxfs, [&](const std::string& dxf) {
                         return librecad_in_child({dxf}, set.peer_dir);
                       });
                     }});
  else
    sides.push_back({"peer", [&] { return librecad_in_child(dxfs, set.peer_dir); }});
  // A build before --out-dir joins only where each drawing has a process of its own.
  if (!base_converter().empty() && per_file)
    sides.push_back({"base", side(base_converter(), base_dir)});
  set.ok = alternate(state, sides);
  state.counters["cpu_vs_peer"] = sides[0].cpu_median() / sides[1].cpu_median();
  if (sides.size() > 2) state.counters["cpu_vs_base"] = sides[0].cpu_median() / sides[2].cpu_median();
  state.counters["goal_cpu_vs_peer"] = goal;
  return set;
}

void beside_librecad(benchmark::State& state, const std::string& dxf) {
  if (!beside_librecad(state, std::vector<std::string>{dxf}).ok)
    state.SkipWithError("a conversion failed");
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

// Whether the first page of `pdf` shows anything: rendered small in grey by poppler's
// pdftoppm (a benchmark-only peer), some pixel darker than paper. -1 when it cannot tell.
int page_drawn(const fs::path& pdf) {
  if (!fs::exists(pdf)) return 0;
  const fs::path page = work_dir() / "page";
  const std::string cmd = "pdftoppm -r 36 -gray -f 1 -l 1 -singlefile '" + pdf.string() + "' '" +
                          page.string() + "' 2>/dev/null";
  fs::path pgm_path = page;
  pgm_path += ".pgm";
  fs::remove(pgm_path);
  if (std::system(cmd.c_str()) != 0) return -1;
  std::string pgm;
  if (FILE* in = std::fopen(pgm_path.c_str(), "rb")) {
    char buf[1 << 16];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) pgm.append(buf, n);
    std::fclose(in);
  }
  if (pgm.rfind("P5", 0) != 0) return -1;
  // The header: P5, width, height and maximum, each followed by white space.
  size_t at = 0;
  for (int field = 0; field < 4; ++field) {
    at = pgm.find_first_of(" \t\r\n", at);
    if (at == std::string::npos) return -1;
    ++at;
  }
  return std::any_of(pgm.begin() + long(at), pgm.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 224; })
             ? 1
             : 0;
}

// LibreCAD's own drawings (its part library, sheets and hatch patterns): the largest
// ZY_BENCH_FILES of them (50 unless set; 0 takes all) under ZY_BENCH_LIBRECAD_DXF (by default
// where LibreCAD installs them), copied under names of their own, since dxf2pdf names its
// PDFs after the drawings alone. Besides time and memory, how many first pages of each side
// show a drawing. Argument 0: each side converts all in one run (goal a third of LibreCAD's
// CPU); 1: each drawing in a process of its own (goal a half).
void BM_LibreCADDrawingsBesideLibreCAD(benchmark::State& state) {
  const char* root_text = std::getenv("ZY_BENCH_LIBRECAD_DXF");
  const fs::path root = root_text && *root_text ? root_text : "/usr/share/librecad";
  std::vector<std::pair<uintmax_t, fs::path>> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::string ext = it->path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return char(std::tolower(c)); });
    if (it->is_regular_file() && ext == ".dxf") found.emplace_back(it->file_size(), it->path());
  }
  if (found.empty() || !have_librecad()) {
    state.SkipWithError("no DXF files under ZY_BENCH_LIBRECAD_DXF, or librecad is not installed");
    for (auto _ : state) {
    }
    return;
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  const char* count_text = std::getenv("ZY_BENCH_FILES");
  const long count = count_text ? std::atol(count_text) : 50;
  if (count > 0 && size_t(count) < found.size()) found.resize(size_t(count));
  const fs::path copies = work_dir() / "drawings";
  fs::create_directories(copies);
  std::vector<std::string> dxfs;
  uintmax_t bytes = 0;
  for (size_t k = 0; k < found.size(); ++k) {
    const fs::path to = copies / (std::to_string(k) + "_" + found[k].second.filename().string());
    fs::copy_file(found[k].second, to, fs::copy_options::overwrite_existing);
    dxfs.push_back(to.string());
    bytes += found[k].first;
  }
  const bool per_file = state.range(0) != 0;
  const Beside set = beside_librecad(state, dxfs, per_file, per_file ? 0.5 : 0.33);
  int ours_drawn = 0, peer_drawn = 0, unknown = 0;
  for (const std::string& dxf : dxfs) {
    const std::string pdf = fs::path(dxf).stem().string() + ".pdf";
    for (auto [dir, drawn] : {std::pair{&set.ours_dir, &ours_drawn}, {&set.peer_dir, &peer_drawn}}) {
      const int d = page_drawn(*dir / pdf);
      if (d < 0) ++unknown;
      else *drawn += d;
    }
  }
  state.counters["files"] = double(dxfs.size());
  state.counters["files_MiB"] = double(bytes) / (1 << 20);
  state.counters["ours_drawn"] = ours_drawn;
  state.counters["peer_drawn"] = peer_drawn;
  state.counters["pages_unread"] = unknown;
}

// The converter's fixed cost: a drawing of about 5 KB written as PDF and as PNG, one process
// each, beside LibreCAD's dxf2pdf of it (and the base build's converter when
// ZY_BENCH_BASE_CONVERTER names it). Goal: at most 0.2 CPU seconds either way.
void BM_ConverterStart(benchmark::State& state) {
  const std::string dxf = drawing(110, 11);
  const fs::path dir = work_dir() / "start";
  fs::create_directories(dir);
  auto ours = [&](const std::string& program, const char* ext) {
    return [&dxf, &dir, program, ext] {
      return program_in_child({program, "--out", (dir / "small.").string() + ext, dxf});
    };
  };
  std::vector<Side> sides = {{"pdf", ours(converter(), "pdf")}, {"png", ours(converter(), "png")}};
  if (!base_converter().empty()) {
    sides.push_back({"base_pdf", ours(base_converter(), "pdf")});
    sides.push_back({"base_png", ours(base_converter(), "png")});
  }
  if (have_librecad()) sides.push_back({"peer", [&] { return librecad_in_child({dxf}, dir); }});
  if (!alternate(state, sides)) state.SkipWithError("a conversion failed");
  std::error_code ec;
  state.counters["dxf_KB"] = double(fs::file_size(dxf, ec)) / 1024;
  state.counters["goal_cpu_s"] = 0.2;
}

// Open and PNG by the converter, one process a drawing, from 10^4 to 10^6 entities: the
// bench's plan drawings, or the files ZY_BENCH_PNG_DXFS lists as COUNT:PATH,COUNT:PATH,...
// (smallest first). The straight line through the two smallest (CPU medians) is drawn out to
// the largest; goal: the largest within 1.15 times that line.
void BM_OpenPngLinear(benchmark::State& state) {
  std::vector<std::pair<double, std::string>> files;
  if (const char* list = std::getenv("ZY_BENCH_PNG_DXFS"); list && *list) {
    std::string text = list;
    for (size_t at = 0; at < text.size();) {
      const size_t end = std::min(text.find(',', at), text.size());
      const std::string item = text.substr(at, end - at);
      if (const size_t colon = item.find(':'); colon != std::string::npos)
        files.emplace_back(std::atof(item.c_str()), item.substr(colon + 1));
      at = end + 1;
    }
  } else {
    for (int n : {10000, 100000, 1000000})
      files.emplace_back(n, drawing(n, int(std::lround(std::sqrt(n)))));
  }
  if (files.size() < 3) {
    state.SkipWithError("ZY_BENCH_PNG_DXFS lists fewer than three drawings");
    for (auto _ : state) {
    }
    return;
  }
  const fs::path dir = work_dir() / "png";
  fs::create_directories(dir);
  std::vector<Side> sides;
  for (const auto& [count, dxf] : files)
    sides.push_back({"n" + std::to_string(long(count)), [&dxf, &dir] {
                       return program_in_child({converter(), "--out", (dir / "p.png").string(), dxf});
                     }});
  if (!alternate(state, sides)) state.SkipWithError("a conversion failed");
  const double n0 = files[0].first, n1 = files[1].first, t0 = sides[0].cpu_median(),
               t1 = sides[1].cpu_median();
  const double per_entity = (t1 - t0) / (n1 - n0);
  const double line = t0 + per_entity * (files.back().first - n0);
  state.counters["largest_vs_line"] = sides.back().cpu_median() / line;
  state.counters["goal_vs_line"] = 1.15;
}

}  // namespace

BENCHMARK(BM_ConverterStart)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_OpenPngLinear)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_EzdxfPdfBesideLibreCAD)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_LibreCADDrawingsBesideLibreCAD)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PlanPdfBesideLibreCAD)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Ours)->Arg(100000)->Arg(1000000)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kSecond);
BENCHMARK(BM_LibreCAD)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
