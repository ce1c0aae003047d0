// Curve entities built and drawn in bulk (10^5 circles, arcs and ellipses into a 1920x1080
// surface; polylines of 10^5 vertices, straight, all arcs and wide), polyline search over 10^4
// lines, and the memory a line entity costs with its display once 10^6 lines were loaded from
// a KRX file.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "kernel/entities/gx_arc.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_ellipse.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_polyline.h"
#include "kernel/entities/gx_search_polyline.h"
#include "platform/gdi/gdi.h"
#include "zybase/zy_qdc.h"

namespace {

std::atomic<int64_t> g_live{0};

template <class Make>
void build_and_draw(benchmark::State& state, Make make) {
  const int n = int(state.range(0));
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> x(0, 1920), y(0, 1080), r(1, 200), a(0, 6.28);
  std::vector<std::unique_ptr<GX_Geom>> shapes;
  Zy_Qdc q;
  q.resize(1920, 1080);
  const Zy_Tran view;
  for (auto _ : state) {
    state.PauseTiming();
    shapes.clear();
    shapes.reserve(size_t(n));
    std::mt19937 again = rng;
    state.ResumeTiming();
    for (int i = 0; i < n; ++i) {
      shapes.emplace_back(make(again, x, y, r, a));
      shapes.back()->build_draw();
    }
    q.SetColor(0xFFFFFF, false);
    Zy_Tran t = view;
    for (auto& s : shapes) s->draw(nullptr, q, t);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

using Dist = std::uniform_real_distribution<double>;

void BM_Circles(benchmark::State& s) {
  build_and_draw(s, [](std::mt19937& g, Dist& x, Dist& y, Dist& r, Dist&) {
    return new GX_Circle(Zy_Pt(x(g), y(g)), r(g));
  });
}
void BM_Arcs(benchmark::State& s) {
  build_and_draw(s, [](std::mt19937& g, Dist& x, Dist& y, Dist& r, Dist& a) {
    return new GX_Arc(Zy_Pt(x(g), y(g)), r(g), a(g), a(g));
  });
}
void BM_Ellipses(benchmark::State& s) {
  build_and_draw(s, [](std::mt19937& g, Dist& x, Dist& y, Dist& r, Dist& a) {
    const double major = r(g);
    return new GX_Ellipse(Zy_Pt(x(g), y(g)), major, major * 0.5, a(g));
  });
}
BENCHMARK(BM_Circles)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Arcs)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ellipses)->Arg(100000)->Unit(benchmark::kMillisecond);

// Saves n lines, loads them into a fresh drawing and builds their display: the live heap the
// loaded drawing holds, per line, plus the entity object itself.
void BM_LoadedLineBytes(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string path = (std::filesystem::temp_directory_path() / "entities_bench.krx").string();
  {
    GX_Drawing source;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> c(0, 10000);
    for (int i = 0; i < n; ++i) source.add_object(new GX_Line(Zy_Pt(c(rng), c(rng)), Zy_Pt(c(rng), c(rng))));
    GX_Krx_Stream io;
    io.drawing(&source);
    if (!io.save_jxn(path.c_str())) state.SkipWithError("save failed");
  }
  double per_line = 0.0;
  for (auto _ : state) {
    const int64_t before = g_live.load();
    auto loaded = std::make_unique<GX_Drawing>();
    GX_Krx_Stream io;
    io.drawing(loaded.get());
    if (!io.load_jxn(path.c_str())) state.SkipWithError("load failed");
    for (GX_Object* p = loaded->object_list().get_head(); p; p = p->next())
      static_cast<GX_Line*>(p)->build_draw();
    const int count = loaded->object_list().count();
    per_line = count ? double(g_live.load() - before) / count : 0.0;
  }
  std::filesystem::remove(path);
  state.counters["bytes_per_line"] = per_line;
  state.counters["sizeof_GX_Line"] = double(sizeof(GX_Line));
}
BENCHMARK(BM_LoadedLineBytes)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A polyline of n vertices on a zigzag, built and drawn: straight, every segment an arc, or
// every segment wide (outlines joined at each corner).
void polyline_build_draw(benchmark::State& state, double bulge, double width) {
  const int n = int(state.range(0));
  Zy_Qdc q;
  q.resize(1920, 1080);
  for (auto _ : state) {
    GX_Polyline* p = api_gx_create_polyline(n);
    for (int i = 0; i < n; ++i)
      p->pline_pos()[i] = GX_Pline_Pos{Zy_Pt(i * 0.01, (i % 2) * 5.0), bulge, width, width};
    p->build_draw();
    q.SetColor(0xFFFFFF, false);
    Zy_Tran view;
    p->draw(nullptr, q, view);
    delete p;
  }
  state.SetItemsProcessed(state.iterations() * n);
}
void BM_PolylineStraight(benchmark::State& s) { polyline_build_draw(s, 0.0, 0.0); }
void BM_PolylineBulges(benchmark::State& s) { polyline_build_draw(s, 0.5, 0.0); }
void BM_PolylineWidths(benchmark::State& s) { polyline_build_draw(s, 0.0, 2.0); }
BENCHMARK(BM_PolylineStraight)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolylineBulges)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolylineWidths)->Arg(100000)->Unit(benchmark::kMillisecond);

// Polyline search over n lines: chains of ten touching lines, shuffled.
void BM_PolylineSearch(benchmark::State& state) {
  const int n = int(state.range(0));
  GX_Drawing d;
  std::vector<GX_Line*> lines;
  for (int i = 0; i < n; ++i) {
    const double y = (i / 10) * 3.0, x = (i % 10) * 1.0;
    lines.push_back(new GX_Line(Zy_Pt(x, y), Zy_Pt(x + 1.0, y)));
    d.add_object(lines.back());
  }
  std::shuffle(lines.begin(), lines.end(), std::mt19937(5));
  for (auto _ : state) {
    SearchPolyline s;
    for (GX_Line* l : lines) s.obj_list().add_tail(l);
    s.search_polyline(nullptr);
    state.PauseTiming();
    for (Zy_Void_Node* p = s.poly_list().head(); p; p = p->next()) delete static_cast<GX_Object*>(p->data());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PolylineSearch)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

// Live heap bytes (usable sizes) of everything allocated through operator new, in all its
// forms (the file reader makes objects with the non-throwing one).
namespace {
void* counted_alloc(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (p) g_live += int64_t(malloc_usable_size(p));
  return p;
}
void counted_free(void* p) {
  if (p) g_live -= int64_t(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

void* operator new(size_t n) {
  if (void* p = counted_alloc(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return counted_alloc(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return counted_alloc(n); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, size_t) noexcept { counted_free(p); }
void operator delete[](void* p, size_t) noexcept { counted_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counted_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counted_free(p); }
