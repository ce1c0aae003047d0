// DWG write throughput (bytes and entities per second) on a drawing of 10^5 entities of the
// common kinds, beside the DXF writer (ASCII, 2000 format) on the same database, both into a
// stream that only counts, so that the figures are the writers' own.

#include <benchmark/benchmark.h>

#include <memory>

#include "exchange/kit/db_database.h"
#include "exchange/kit/dwg/dwg_writer.h"
#include "exchange/kit/dxfout/dxf_writer.h"
#include "exchange/kit/entities/db_curves.h"
#include "exchange/kit/entities/db_polylines.h"
#include "exchange/kit/entities/db_texts.h"
#include "exchange/kit/od_error.h"

namespace {

constexpr int kEntities = 100000;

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

// Lines, circles, arcs, texts and light polylines in turn; built once and kept.
OdDbDatabase* drawing() {
  static OdDbDatabasePtr db = [] {
    OdDbDatabasePtr d = odNew<OdDbDatabase>(nullptr, true, 1);
    auto ms = odOpen<OdDbBlockTableRecord>(d->getModelSpaceId());
    for (int i = 0; i < kEntities; ++i) {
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

void BM_DwgWrite(benchmark::State& state) {
  OdDbDatabase* db = drawing();
  OdDwgWriteOptions opt;
  opt.now = 2460000.5;
  uint64_t bytes = 0;
  for (auto _ : state) {
    CountingStream out;
    odWriteDwg(db, &out, opt);
    bytes += out.n;
  }
  state.SetBytesProcessed(int64_t(bytes));
  state.SetItemsProcessed(int64_t(state.iterations()) * kEntities);
}
BENCHMARK(BM_DwgWrite)->Unit(benchmark::kMillisecond);

void BM_DxfWrite(benchmark::State& state) {
  OdDbDatabase* db = drawing();
  OdDxfWriteOptions opt;
  opt.now = 2460000.5;
  uint64_t bytes = 0;
  for (auto _ : state) {
    CountingStream out;
    odWriteDxf(db, &out, opt);
    bytes += out.n;
  }
  state.SetBytesProcessed(int64_t(bytes));
  state.SetItemsProcessed(int64_t(state.iterations()) * kEntities);
}
BENCHMARK(BM_DxfWrite)->Unit(benchmark::kMillisecond);

}  // namespace
