// Throughput of the paths a large drawing exercises: small writes through the buffered
// writer, reads from the reader's copy, the memory stream, building a database, and text
// through the code page.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "exchange/kit/db_database.h"
#include "exchange/services/file_streams.h"
#include "exchange/services/text_encoders.h"

namespace {

// The tag keeps this program's benchmarks apart and the process id keeps concurrent runs apart:
// tag "w" in process 4242 gives /tmp/zydwg_bench_w_4242. Callers remove the file themselves.
std::string tempName(const char* tag) {
  return std::string("/tmp/zydwg_bench_") + tag + "_" + std::to_string(getpid());
}

// Creating, opening and closing the writer all fall inside the timed loop, so whatever close still
// has to write out is counted. One iteration at the registered argument writes 65536 * 12 = 786432
// bytes.
void BM_WriterSmallWrites(benchmark::State& state) {
  const std::string path = tempName("w");
  const uint8_t record[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  for (auto _ : state) {
    auto w = odNew<BufferedFileWriter>();
    w->open(odWide(path), Oda::kShareDenyNo, Oda::kFileWrite, Oda::kCreateAlways);
    for (int i = 0; i < state.range(0); ++i) w->putBytes(record, sizeof record);
    w->close();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * 12);
  std::remove(path.c_str());
}
BENCHMARK(BM_WriterSmallWrites)->Arg(1 << 16);

void BM_ReaderByteReads(benchmark::State& state) {
  const std::string path = tempName("r");
  {
    auto w = odNew<BufferedFileWriter>();
    w->open(odWide(path), Oda::kShareDenyNo, Oda::kFileWrite, Oda::kCreateAlways);
    // This size, 1 MiB, is repeated in the SetBytesProcessed call below; change both together or
    // the reported throughput is wrong.
    std::string block(1 << 20, 'x');
    w->putBytes(block.data(), static_cast<uint32_t>(block.size()));
    w->close();
  }
  for (auto _ : state) {
    auto r = odNew<MappedFileReader>();
    r->open(odWide(path), Oda::kShareDenyNo, Oda::kFileRead, Oda::kOpenExisting);
    // The sum gives every byte read a use; without it and DoNotOptimize the compiler could drop
    // work from the loop.
    uint64_t sum = 0;
    while (!r->isEof()) sum += r->getByte();
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * (1 << 20));
  std::remove(path.c_str());
}
BENCHMARK(BM_ReaderByteReads);

// The argument only changes what createNew receives, 4096 or 65536. The data stays at 786432 bytes
// an iteration, so the two times compare directly.
void BM_MemoryStreamWrites(benchmark::State& state) {
  const uint8_t record[12] = {};
  for (auto _ : state) {
    auto s = OdMemoryStream::createNew(static_cast<uint32_t>(state.range(0)));
    for (int i = 0; i < 65536; ++i) s->putBytes(record, sizeof record);
    benchmark::DoNotOptimize(s->length());
  }
}
BENCHMARK(BM_MemoryStreamWrites)->Arg(0x1000)->Arg(0x10000);

void BM_DatabaseWithLayers(benchmark::State& state) {
  class Host : public OdDbHostAppServices {} host;
  for (auto _ : state) {
    OdDbDatabasePtr db = host.createDatabase(true, 1);
    auto layers = odOpen<OdDbLayerTable>(db->getLayerTableId());
    for (int i = 0; i < state.range(0); ++i) {
      auto rec = odNew<OdDbLayerTableRecord>();
      // The index makes each name distinct, L0, L1 and so on, so no add meets a duplicate.
      rec->setName(u"L" + odWide(std::to_string(i)));
      layers->add(rec);
    }
  }
}
BENCHMARK(BM_DatabaseWithLayers)->Arg(100)->Arg(1000);

void BM_EscapedEncoding(benchmark::State& state) {
  std::u16string text;
  // Each round appends 7 UTF-16 units, so the text is 7000 units long.
  for (int i = 0; i < 1000; ++i) text += u"图层 m\u00B2 \u2205";
  for (auto _ : state) benchmark::DoNotOptimize(zydwg::wide_to_ansi_escaped(text));
}
BENCHMARK(BM_EscapedEncoding);

// Text the code page lacks throughout: 10^5 characters beyond the basic plane (emoji), of
// Korean, or the two taking turns with Chinese.
void BM_EscapedUnmappable(benchmark::State& state) {
  std::u16string text;
  for (int i = 0; i < 100000; ++i) {
    // An emoji takes a surrogate pair, so argument 0 gives 200000 UTF-16 units and argument 1
    // gives 100000. Argument 2 adds one unit on even rounds and three on odd ones, again 200000.
    if (state.range(0) == 0) text += u"\U0001F600";
    else if (state.range(0) == 1) text += u"\uAC00";
    else text += i % 2 ? u"\U0001F600\uAC00" : u"\u56FE";
  }
  for (auto _ : state) benchmark::DoNotOptimize(zydwg::wide_to_ansi_escaped(text));
}
BENCHMARK(BM_EscapedUnmappable)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Pre-2007 DXF text goes through the code page one string at a time.
void BM_CodePageStrings(benchmark::State& state) {
  // The space after \xE3 matters: a hex escape runs on through any hex digits, so an A directly
  // behind it would be swallowed.
  const std::string gbk = "\xCD\xBC\xB2\xE3 A-12";  // "图层 A-12"
  const OdString wide = u"\u56FE\u5C42 A-12";
  for (auto _ : state)
    for (int i = 0; i < 5000; ++i) {
      benchmark::DoNotOptimize(odDecode(gbk, CP_ANSI_936));
      benchmark::DoNotOptimize(odEncode(wide, CP_ANSI_936));
    }
}
BENCHMARK(BM_CodePageStrings)->Unit(benchmark::kMillisecond);

}  // namespace
