// Drawing throughput of the raster backend: lines and polylines per second into a
// 1920x1080 window-sized bitmap, and text glyphs per second.

#include "platform/codec.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/window.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

// A memory DC with a 1920x1080 bitmap selected into it, which each benchmark here draws on. The
// bitmap is made from the screen DC because a new memory DC holds a monochrome one, and a bitmap
// compatible with that would be monochrome too.
struct Surface {
  HDC dc;
  HBITMAP bmp;
  HGDIOBJ old;
  Surface() {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bmp = CreateCompatibleBitmap(screen, 1920, 1080);
    ReleaseDC(nullptr, screen);
    old = SelectObject(dc, bmp);
  }
  ~Surface() {
    // A bitmap cannot be deleted properly while a DC holds it, so the first one goes back in
    // before the delete.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
};

// The fixed seed gives every run the same points, and the inclusive bounds keep them inside the
// bitmap.
std::vector<POINT> random_points(size_t n) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> x(0, 1919), y(0, 1079);
  std::vector<POINT> v(n);
  for (auto& p : v) p = POINT{x(rng), y(rng)};
  return v;
}

void BM_Lines(benchmark::State& state) {
  Surface s;
  // Width 0 draws one pixel wide, which lets PS_DASH show as dashes.
  HPEN pen = CreatePen(int(state.range(0)), 0, RGB(0, 0, 0));
  SelectObject(s.dc, pen);
  SetROP2(s.dc, int(state.range(1)));
  auto pts = random_points(4096);
  size_t i = 0;
  for (auto _ : state) {
    // Each line starts where the last one ended; at i = 4095 it runs from the last point back to
    // the first.
    const POINT& a = pts[i % pts.size()];
    const POINT& b = pts[(i + 1) % pts.size()];
    MoveToEx(s.dc, a.x, a.y, nullptr);
    LineTo(s.dc, b.x, b.y);
    ++i;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  SelectObject(s.dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}
BENCHMARK(BM_Lines)->Args({PS_SOLID, R2_COPYPEN})->Args({PS_SOLID, R2_XORPEN})->Args({PS_DASH, R2_COPYPEN});

void BM_Polyline(benchmark::State& state) {
  Surface s;
  // Short segments, as flattened curves give.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> step(-8, 8);
  std::vector<POINT> pts(size_t(state.range(0)));
  POINT p{960, 540};
  for (auto& q : pts) {
    // A walk of at most 8 pixels per axis and step, clamped so that it stays on the bitmap.
    p.x = std::clamp(p.x + step(rng), 0, 1919);
    p.y = std::clamp(p.y + step(rng), 0, 1079);
    q = p;
  }
  for (auto _ : state) Polyline(s.dc, pts.data(), int(pts.size()));
  state.SetItemsProcessed(int64_t(state.iterations()));
  // n points make n - 1 segments, so 100 points count as 99, while items count whole polylines.
  state.counters["segments/s"] = benchmark::Counter(double(state.iterations()) * double(pts.size() - 1),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Polyline)->Arg(100)->Arg(1000);

void BM_WideLines(benchmark::State& state) {
  Surface s;
  HPEN pen = CreatePen(PS_SOLID, 5, RGB(0, 0, 0));
  SelectObject(s.dc, pen);
  auto pts = random_points(1024);
  size_t i = 0;
  for (auto _ : state) {
    MoveToEx(s.dc, pts[i % 1024].x, pts[i % 1024].y, nullptr);
    LineTo(s.dc, pts[(i + 1) % 1024].x, pts[(i + 1) % 1024].y);
    ++i;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  SelectObject(s.dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}
BENCHMARK(BM_WideLines);

void BM_TextGlyphs(benchmark::State& state) {
  Surface s;
  std::string face = zy::utf8_to_cp936("黑体");
  // The negative height asks for the character height, not the cell height.
  HFONT f = CreateFontA(-int(state.range(0)), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                        0, 0, face.c_str());
  SelectObject(s.dc, f);
  SetBkMode(s.dc, TRANSPARENT);
  std::string text = zy::utf8_to_cp936("图层名字 Layer 0 标注尺寸 123.45");
  // Counted in UTF-16 because a Chinese character takes two bytes in CP936: this text has 32 bytes
  // but 24 glyphs.
  int glyphs = int(zy::cp936_to_utf16(text).size());
  int y = 0;
  for (auto _ : state) {
    TextOutA(s.dc, 10, y, text.data(), int(text.size()));
    // After 986 comes 1003 % 1000 = 3, so rows shift on each pass and 32-pixel text still fits
    // above 1080.
    y = (y + 17) % 1000;
  }
  state.counters["glyphs/s"] =
      benchmark::Counter(double(state.iterations()) * glyphs, benchmark::Counter::kIsRate);
  SelectObject(s.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
}
BENCHMARK(BM_TextGlyphs)->Arg(12)->Arg(32);

}  // namespace
