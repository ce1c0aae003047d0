// Glyph throughput of the font engine: native outlines and drawn text paths.

#include "platform/codec.h"
#include "platform/fonts/font_engine.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using zy::fonts::Font;
using zy::fonts::LogFont;

std::shared_ptr<const Font> font(const char* face_utf8, int height) {
  LogFont lf;
  lf.height = height;
  lf.face_name = zy::utf8_to_cp936(face_utf8);
  return zy::fonts::open_font(lf);
}

// Native outlines of distinct CJK characters, each laid out afresh: the cost a text library
// pays per character it has not cached yet.
void BM_NativeOutlineCjk(benchmark::State& state) {
  const auto f = font("宋体", 80);
  std::vector<uint8_t> buf(64 * 1024);
  char16_t ch = 0x4E00;
  for (auto _ : state) {
    const int32_t n = f->native_outline(ch, nullptr, buf.data(), uint32_t(buf.size()));
    benchmark::DoNotOptimize(n);
    ch = ch == 0x9FA5 ? char16_t(0x4E00) : char16_t(ch + 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NativeOutlineCjk);

void BM_NativeOutlineLatin(benchmark::State& state) {
  const auto f = font("Arial", 80);
  std::vector<uint8_t> buf(16 * 1024);
  char16_t ch = u'!';
  for (auto _ : state) {
    benchmark::DoNotOptimize(f->native_outline(ch, nullptr, buf.data(), uint32_t(buf.size())));
    ch = ch == u'~' ? u'!' : char16_t(ch + 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NativeOutlineLatin);

// Text paths from the per-font glyph cache, as a view redrawing labels does.
void BM_TextPath(benchmark::State& state) {
  const auto f = font("宋体", -16);
  const std::u16string text = u"图层 Layer-01 尺寸标注 1234.56";
  for (auto _ : state) benchmark::DoNotOptimize(f->path(text));
  state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_TextPath);

void BM_OpenFontCached(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(font("宋体", -16));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenFontCached);

}  // namespace
