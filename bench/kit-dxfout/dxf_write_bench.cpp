// DXF write throughput (bytes per second) on drawings of 10^4 and 10^6 lines, ASCII and
// binary, into a stream that only counts, so that the figure is the writer's own.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "exchange/kit/db_database.h"
#include "exchange/kit/dxfout/dxf_writer.h"
#include "exchange/kit/entities/db_curves.h"
#include "exchange/kit/od_error.h"

namespace {

class CountingStream : public OdStreamBuf {
 public:
  uint64_t n = 0;
  bool isEof() override { return true; }
  uint64_t tell() override { return n; }
  uint64_t length() override { return n; }
  void truncate() override {}
  uint64_t seek(int64_t, OdDb::FilerSeekType) override { odThrow(eNotApplicable); }
  uint8_t getByte() override { odThrow(eNotApplicable); }
  void getBytes(void*, uint32_t) override { odThrow(eNotApplicable); }
  void putByte(uint8_t) override { ++n; }
  void putBytes(const void*, uint32_t k) override { n += k; }
};

struct Drawing {
  OdDbHostAppServices host;
  OdDbDatabasePtr db;
};

// Built once per size and kept: building a million entities costs more than writing them.
Drawing& drawing(int64_t lines) {
  static std::map<int64_t, std::unique_ptr<Drawing>> cache;
  auto& d = cache[lines];
  if (!d) {
    d = std::make_unique<Drawing>();
    d->db = d->host.createDatabase(true, 1);
    auto ms = odOpen<OdDbBlockTableRecord>(d->db->getModelSpaceId());
    for (int64_t k = 0; k < lines; ++k) {
      auto l = odNew<OdDbLine>();
      l->setDatabaseDefaults(d->db.get());
      const double x = double(k) * 0.1, y = double(k) * 0.37;
      l->setStartPoint({x, y, 0});
      l->setEndPoint({x + 12.5, y - 3.25, 0});
      ms->appendOdDbEntity(l);
    }
  }
  return *d;
}

void BM_WriteDxf(benchmark::State& state) {
  Drawing& d = drawing(state.range(0));
  OdDxfWriteOptions opt;
  opt.saveType = state.range(1) ? OdDb::kDxb : OdDb::kDxf;
  uint64_t bytes = 0;
  for (auto _ : state) {
    auto s = odNew<CountingStream>();
    odWriteDxf(d.db.get(), s.get(), opt);
    bytes += s->n;
  }
  state.SetBytesProcessed(int64_t(bytes));
  state.counters["entities"] = double(state.range(0));
}

}  // namespace

BENCHMARK(BM_WriteDxf)
    ->ArgsProduct({{10000, 1000000}, {0, 1}})
    ->ArgNames({"lines", "binary"})
    ->Unit(benchmark::kMillisecond);
