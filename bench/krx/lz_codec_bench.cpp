// Throughput of the KRX compressor and decoder beside zlib's deflate and inflate at level 6,
// on the same bytes: records shaped like a saved drawing's opcode stream.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kernel/core/file/gx_file_io.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Line-like records: opcode, attribute changes now and then, relative positions.
const Bytes& drawing_bytes() {
  // Built on the first call and shared from then on, so every benchmark here works on the same
  // bytes. Callers fetch the reference before their timed loop, which keeps the generation out of
  // the measurements.
  static const Bytes data = [] {
    Bytes out;
    auto put = [&](const void* p, size_t n) {
      const uint8_t* b = static_cast<const uint8_t*>(p);
      out.insert(out.end(), b, b + n);
    };
    // A fixed seed gives the same data in every run, so ratios stay comparable between runs.
    uint32_t state = 1;
    // Size, not the record count, ends the loop. It is tested only between records, so the last
    // record is whole and the result may run slightly past 4 MiB.
    for (int i = 0; out.size() < 4 * 1024 * 1024; ++i) {
      if (i % 50 == 0) {
        std::string layer = "x\x0A\0\0\0layer" + std::to_string(i % 7);
        put(layer.data(), layer.size());
      }
      out.push_back('L');
      for (int k = 0; k < 6; ++k) {
        // Unsigned arithmetic wraps modulo 2^32 by definition, which this generator relies on.
        // From seed 1 the first state is 1103527590; its upper half is 16838, modulo 1000 that is
        // 838, and the stored value is 419.0. The upper bits are used because the low bits of such
        // a generator repeat quickly.
        state = state * 1103515245u + 12345u;
        // Every third value is zero, like the z of a flat drawing; the others are multiples of 0.5
        // from 0 to 499.5.
        double v = (k % 3 == 2) ? 0.0 : static_cast<double>((state >> 16) % 1000) * 0.5;
        put(&v, 8);
      }
    }
    return out;
  }();
  return data;
}

// Compresses into a growing memory stream and returns everything written there, so callers time
// the stream's growth and the final copy as well as the coder.
Bytes krx_compress(const Bytes& in) {
  char* buf = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&buf, &size);
  Bytes out;
  {
    GX_File_IO io;
    io.set_stream_user_data(f);
    io.set_file_mode(GX_File_IO::File_Write);
    io.heuristics().set_allow_data_compression(true);
    // The stream hands the compressor one primitive at a time; 8-byte pieces model that.
    for (size_t i = 0; i < in.size(); i += 8)
      io.write(static_cast<int>(std::min<size_t>(8, in.size() - i)), in.data() + i);
    // The byte written next is not part of the input. The decoders below ask for exactly the
    // input's size, so they do not request it.
    io.heuristics().set_allow_data_compression(false);
    io.write(uint8_t{0});  // stops the compressor
    io.set_file_mode(GX_File_IO::File_Closed);
    io.set_stream_user_data(nullptr);
  }
  // The stream's buffer pointer and size are final only after a flush or close, so this must come
  // before the copy. The buffer then belongs to the caller, hence the free.
  std::fclose(f);
  out.assign(buf, buf + size);
  std::free(buf);
  return out;
}

void BM_KrxCompress(benchmark::State& state) {
  const Bytes& in = drawing_bytes();
  size_t out_size = 0;
  for (auto _ : state) out_size = krx_compress(in).size();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  // Input size over output size, so higher is better: 4 MiB packed into 1 MiB would give 4.
  state.counters["ratio"] = static_cast<double>(in.size()) / static_cast<double>(out_size);
}

void BM_KrxDecompress(benchmark::State& state) {
  const Bytes& in = drawing_bytes();
  Bytes packed = krx_compress(in);
  Bytes out(in.size());
  for (auto _ : state) {
    // The 7-byte offset and the decompression argument of 16 are repeated in BM_RatioToZlib; keep
    // the two places in step.
    FILE* f = fmemopen(packed.data() + 7, packed.size() - 7, "rb");
    GX_File_IO io;
    io.set_stream_user_data(f);
    io.set_file_mode(GX_File_IO::File_Read);
    io.set_data_decompression(16);
    // A nonzero result from read counts as failure and skips the comparison. The comparison itself
    // is inside the timed loop.
    if (io.read(static_cast<int>(out.size()), out.data()) != 0 || out != in)
      state.SkipWithError("decoded bytes differ");
    io.set_file_mode(GX_File_IO::File_Closed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_ZlibDeflate6(benchmark::State& state) {
  const Bytes& in = drawing_bytes();
  Bytes out(compressBound(in.size()));
  uLongf out_size = 0;
  for (auto _ : state) {
    // compress2 takes the capacity in this variable and leaves the packed length in it, so it has
    // to be reset before each call.
    out_size = out.size();
    compress2(out.data(), &out_size, in.data(), in.size(), 6);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.counters["ratio"] = static_cast<double>(in.size()) / static_cast<double>(out_size);
}

void BM_ZlibInflate(benchmark::State& state) {
  const Bytes& in = drawing_bytes();
  Bytes packed(compressBound(in.size()));
  uLongf packed_size = packed.size();
  compress2(packed.data(), &packed_size, in.data(), in.size(), 6);
  Bytes out(in.size());
  for (auto _ : state) {
    uLongf out_size = out.size();
    uncompress(out.data(), &out_size, packed.data(), packed_size);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

// Wall time of one call, on a clock that adjustments to the system time cannot move.
double seconds_of(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Both coders in turn within each iteration, so the ratio is taken under the same load. Goals:
// coding no slower than zlib level 6, decoding within twice inflate's time.
void BM_RatioToZlib(benchmark::State& state) {
  const Bytes& in = drawing_bytes();
  Bytes zpacked(compressBound(in.size()));
  Bytes krx_packed = krx_compress(in);
  Bytes out(in.size());
  double krx_c = 0, zlib_c = 0, krx_d = 0, zlib_d = 0;
  uLongf zsize = 0;
  for (auto _ : state) {
    krx_c += seconds_of([&] { krx_packed = krx_compress(in); });
    zlib_c += seconds_of([&] {
      // Reset to the full capacity each round; the packed length it then holds is the source
      // length for uncompress below.
      zsize = zpacked.size();
      compress2(zpacked.data(), &zsize, in.data(), in.size(), 6);
    });
    krx_d += seconds_of([&] {
      FILE* f = fmemopen(krx_packed.data() + 7, krx_packed.size() - 7, "rb");
      GX_File_IO io;
      io.set_stream_user_data(f);
      io.set_file_mode(GX_File_IO::File_Read);
      io.set_data_decompression(16);
      io.read(static_cast<int>(out.size()), out.data());
      io.set_file_mode(GX_File_IO::File_Closed);
    });
    zlib_d += seconds_of([&] {
      uLongf n = out.size();
      uncompress(out.data(), &n, zpacked.data(), zsize);
    });
  }
  // These are ratios of times summed over all iterations: 2.0 s against 2.5 s gives 0.8, which
  // meets the goal of 1.0. The goals are only reported beside the results; missing one fails
  // nothing.
  state.counters["compress_vs_zlib6"] = krx_c / zlib_c;
  state.counters["compress_goal"] = 1.0;
  state.counters["decompress_vs_inflate"] = krx_d / zlib_d;
  state.counters["decompress_goal"] = 2.0;
}

}  // namespace

BENCHMARK(BM_RatioToZlib)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_KrxCompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KrxDecompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflate6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);
