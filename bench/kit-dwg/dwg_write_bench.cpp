// DWG write throughput (bytes and entities per second) and peak memory on drawings of 10^5
// and 10^6 entities of the common kinds, beside the DXF writer (ASCII, 2000 format) on the
// same database, both into a stream that only counts, so that the figures are the writers'
// own. BM_DwgBesideDxf writes one drawing both ways by turns.

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

#include "bench/kit/peak_memory.h"
#include "exchange/kit/db_database.h"
#include "exchange/kit/dwg/dwg_writer.h"
#include "exchange/kit/dxfout/dxf_writer.h"
#include "exchange/kit/entities/db_curves.h"
#include "exchange/kit/entities/db_polylines.h"
#include "exchange/kit/entities/db_texts.h"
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

// `n` lines, circles, arcs, texts and light polylines in turn; built once and kept (the
// largest only while it is measured).
OdDbDatabase* drawing(int n) {
  static std::map<int, OdDbDatabasePtr> cache;
  if (cache.count(n)) return cache[n].get();
  cache.clear();
  OdDbDatabasePtr& db = cache[n];
  db = [n] {
    OdDbDatabasePtr d = odNew<OdDbDatabase>(nullptr, true, 1);
    auto ms = odOpen<OdDbBlockTableRecord>(d->getModelSpaceId());
    for (int i = 0; i < n; ++i) {
      const double x = i % 1000, y = i / 1000;
      OdDbEntityPtr e;
      switch (i % 5) {
        case 0: {
          auto l = odNew<OdDbLine>();
          l->setStartPoint({x, y, 0});
          l->setEndPoint({x + 0.5, y + 0.25, 0});
          e = l;
          break;
        }
        case 1: {
          auto c = odNew<OdDbCircle>();
          c->setCenter({x, y, 0});
          c->setRadius(0.3);
          e = c;
          break;
        }
        case 2: {
          auto a = odNew<OdDbArc>();
          a->setCenter({x, y, 0});
          a->setRadius(0.4);
          a->setStartAngle(0.1);
          a->setEndAngle(2.0);
          e = a;
          break;
        }
        case 3: {
          auto t = odNew<OdDbText>();
          t->setPosition({x, y, 0});
          t->setHeight(0.2);
          t->setTextString(u"Room " + odWide(std::to_string(i)));
          e = t;
          break;
        }
        default: {
          auto p = odNew<OdDbPolyline>();
          for (unsigned k = 0; k < 4; ++k) p->addVertexAt(k, {x + k * 0.1, y + (k % 2) * 0.1}, 0);
          e = p;
          break;
        }
      }
      e->setDatabaseDefaults(d.get());
      ms->appendOdDbEntity(e);
    }
    return d;
  }();
  return db.get();
}

void write(OdDbDatabase* db, bool dxf, OdStreamBuf* out) {
  if (dxf) {
    OdDxfWriteOptions opt;
    opt.now = 2460000.5;
    odWriteDxf(db, out, opt);
  } else {
    OdDwgWriteOptions opt;
    opt.now = 2460000.5;
    odWriteDwg(db, out, opt);
  }
}

void BM_Write(benchmark::State& state, bool dxf) {
  const int n = int(state.range(0));
  OdDbDatabase* db = drawing(n);
  uint64_t bytes = 0;
  for (auto _ : state) {
    CountingStream out;
    write(db, dxf, &out);
    bytes += out.n;
  }
  state.SetBytesProcessed(int64_t(bytes));
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
  state.counters["peak_MB"] = peakMb([&] {
    CountingStream out;
    write(db, dxf, &out);
  });
}
BENCHMARK_CAPTURE(BM_Write, dwg, false)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, dxf, true)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One drawing written as DWG and as DXF by turns, so that both see the same machine state:
// the counters are each writer's mean milliseconds and their ratio.
void BM_DwgBesideDxf(benchmark::State& state) {
  OdDbDatabase* db = drawing(int(state.range(0)));
  double ms[2] = {0, 0};
  for (auto _ : state)
    for (bool dxf : {false, true}) {
      const auto t0 = std::chrono::steady_clock::now();
      CountingStream out;
      write(db, dxf, &out);
      ms[dxf] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                     .count();
    }
  const double k = double(state.iterations());
  state.counters["dwg_ms"] = ms[0] / k;
  state.counters["dxf_ms"] = ms[1] / k;
  state.counters["dwg_over_dxf"] = ms[1] > 0 ? ms[0] / ms[1] : 0;
}
BENCHMARK(BM_DwgBesideDxf)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
