// Image costs met on every paint (drawing a picture, with and without alpha) and on opening a
// drawing (decoding the pictures it carries).

#include <benchmark/benchmark.h>

#include <vector>

#include "platform/gdi/gdi.h"
#include "zyimage/cx_image.h"

namespace {

// Builds a square 24-bit picture whose colours change from pixel to pixel. BYTE wraps the
// coordinates, so the pattern repeats every 256 pixels: x = 300 gives red 44. The alpha value of
// 200 lies between clear and opaque, so drawing has to blend.
CxImage picture(int side, bool alpha) {
  CxImage img;
  img.Create(DWORD(side), DWORD(side), 24);
  for (LONG y = 0; y < side; ++y)
    for (LONG x = 0; x < side; ++x) img.SetPixelColor(x, y, RGB(BYTE(x), BYTE(y), BYTE(x ^ y)));
  if (alpha) {
    img.AlphaCreate();
    img.AlphaSet(200);
  }
  return img;
}

void draw(benchmark::State& state, bool alpha) {
  const int side = int(state.range(0));
  const CxImage img = picture(side, alpha);
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 1920;
  // A negative height asks for a top-down bitmap, with its first row at the top.
  bi.bmiHeader.biHeight = -1080;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bmp);
  const RECT target{0, 0, 1920, 1080};
  for (auto _ : state) benchmark::DoNotOptimize(img.Draw(dc, target));
  // Counts source pixels: 262144 a pass for side 512, though the target has 2073600.
  state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
  // GDI wants a bitmap out of the device context before it is deleted.
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
}

void BM_DrawOpaque(benchmark::State& state) { draw(state, false); }
void BM_DrawAlpha(benchmark::State& state) { draw(state, true); }
BENCHMARK(BM_DrawOpaque)->Arg(512)->Arg(2048);
BENCHMARK(BM_DrawAlpha)->Arg(512)->Arg(2048);

void BM_DecodePng(benchmark::State& state) {
  CxImage img = picture(int(state.range(0)), false);
  std::vector<BYTE> png;
  // Encoded once outside the loop, so only decoding is timed; the byte rate below is that of the
  // compressed data.
  img.Encode(png, CXIMAGE_FORMAT_PNG);
  for (auto _ : state) {
    CxImage back(png.data(), DWORD(png.size()), CXIMAGE_FORMAT_PNG);
    benchmark::DoNotOptimize(back.GetDIB());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(png.size()));
}
BENCHMARK(BM_DecodePng)->Arg(1024);

}  // namespace
