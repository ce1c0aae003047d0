// Large scratch blocks made and freed over and over, as a read's buffers and a frame's walks
// make them, on the process heap as the open path leaves it. Run once as it stands and once
// with ZY_BENCH_TOP_PAD=1, which sets the malloc option the open path once set: any such
// option fixes glibc's mmap threshold at 128 KB, so every block above it comes as fresh pages
// from the system and goes back on free. Measured 0.07 against 18 CPU-s (2,000 blocks of
// 1 MB, pinned, on a loaded machine).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace {

void ScratchBlocks(benchmark::State& state) {
  if (const char* pad = std::getenv("ZY_BENCH_TOP_PAD"); pad && *pad == '1')
    mallopt(M_TOP_PAD, 64 << 20);
  const size_t bytes = size_t(state.range(0));
  for (auto _ : state) {
    // On a worker thread, as the open path reads.
    std::thread worker([bytes] {
      for (int r = 0; r < 200; ++r) {
        std::vector<char> scratch(bytes);
        scratch[size_t(r) % bytes] = 1;
        benchmark::DoNotOptimize(scratch.data());
      }
    });
    worker.join();
  }
}
BENCHMARK(ScratchBlocks)->Arg(256 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
