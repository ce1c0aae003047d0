// Throughput of the code-page conversions and the double-byte aware compare, on a mix of
// ASCII and Chinese text like layer names, texts and file names in drawings.

#include <benchmark/benchmark.h>

#include "platform/codec.h"

namespace {

std::string sample_utf8(size_t bytes) {
  const std::string piece = "图层 Layer-01 平面图.dwg 尺寸标注 ";
  std::string s;
  while (s.size() < bytes) s += piece;
  return s;
}

void BM_Cp936ToUtf16(benchmark::State& state) {
  const std::string m = zy::utf8_to_cp936(sample_utf8(size_t(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(zy::cp936_to_utf16(m));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(m.size()));
}
BENCHMARK(BM_Cp936ToUtf16)->Arg(32)->Arg(4096);

void BM_Utf16ToCp936(benchmark::State& state) {
  const std::u16string w = zy::utf8_to_utf16(sample_utf8(size_t(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(zy::utf16_to_cp936(w));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.size() * 2));
}
BENCHMARK(BM_Utf16ToCp936)->Arg(32)->Arg(4096);

void BM_StricmpMbcs(benchmark::State& state) {
  const std::string a = zy::utf8_to_cp936(sample_utf8(size_t(state.range(0))));
  const std::string b = zy::to_upper_mbcs(a);
  for (auto _ : state) benchmark::DoNotOptimize(zy::stricmp_mbcs(a.c_str(), b.c_str()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.size()));
}
BENCHMARK(BM_StricmpMbcs)->Arg(32)->Arg(4096);

}  // namespace
