// Saving a kernel drawing of 10^5 entities and 5,000 anonymous blocks (each referenced once)
// as DXF: the conversion into the kit's database, and the whole save to a file with its
// size. The reference beside them is the kit's DXF writer alone on the converted database,
// so the figures show what the conversion adds to writing.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "exchange/convert/export_acad.h"
#include "exchange/convert/export_driver.h"
#include "exchange/kit/dxfout/dxf_writer.h"
#include "exchange/services/drawing_host_services.h"
#include "kernel/api/gx_api_start.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_polyline.h"
#include "kernel/text/gx_text.h"
#include "platform/ui_service.h"

namespace {

// The block references are part of this total: 5,000 references and 95,000 other entities, which
// the k % 4 switch splits into 23,750 of each kind.
constexpr int kEntities = 100000;
constexpr int kBlocks = 5000;

struct Scene {
  GX_Operation op;
  Scene() {
    gx_kernel_start();
    op.create_drawing("bench");
    gx_set_active_operation(&op);
    GX_Drawing& d = *op.drawing();
    for (int b = 0; b < kBlocks; ++b) {
      // Names run from *X1 to *X5000. The line's end depends on b, so no two blocks have the same
      // contents.
      auto* block = new GX_Block(Zy_Pt(), GX_String(("*X" + std::to_string(b + 1)).c_str()),
                                 GX_String(""));
      block->object_list().add_tail(new GX_Line(Zy_Pt(0, 0), Zy_Pt(1, b)));
      block->object_list().add_tail(new GX_Circle(Zy_Pt(0, 0), 0.5));
      d.block_list().add_tail(block);
      auto* ins = new GX_Insert(Zy_Pt(b, 0), 0.0, 1.0, 1.0, 1.0);
      ins->block(block);
      d.add_object(ins);
    }
    for (int k = 0; k < kEntities - kBlocks; ++k) {
      const double x = k * 0.1, y = k * 0.37;
      switch (k % 4) {
        case 0: d.add_object(new GX_Line(Zy_Pt(x, y), Zy_Pt(x + 12.5, y - 3.25))); break;
        case 1: d.add_object(new GX_Circle(Zy_Pt(x, y), 2.0)); break;
        case 2: {
          // The 0.2 is the bulge of the first vertex, so the first segment is an arc of about 45
          // degrees (four times the arctangent of 0.2) and the second is straight.
          auto* v = new GX_Pline_Pos[3]{{Zy_Pt(x, y), 0.2, 0, 0}, {Zy_Pt(x + 1, y), 0, 0, 0},
                                        {Zy_Pt(x + 1, y + 1), 0, 0, 0}};
          d.add_object(new GX_Polyline(false, 3, v));
          break;
        }
        default: {
          auto* t = new GX_Text(Zy_Pt(x, y), GX_String("label"));
          t->text_style().height(2.5);
          d.add_object(t);
        }
      }
    }
  }
};

// One scene serves the three cases. Each calls it before its loop, which keeps building the
// drawing out of the figures.
Scene& scene() {
  static Scene s;
  return s;
}

// Counts the bytes written and throws them away, so the writer is timed without any disk work. The
// reading side is a stub, and seek leaves the position at the end: a writer that went back to
// patch earlier bytes would have them counted a second time.
class CountingStream : public OdStreamBuf {
 public:
  uint64_t n = 0;
  bool isEof() override { return true; }
  uint64_t tell() override { return n; }
  uint64_t length() override { return n; }
  void truncate() override {}
  uint64_t seek(int64_t, OdDb::FilerSeekType) override { return n; }
  uint8_t getByte() override { return 0; }
  void getBytes(void*, uint32_t) override {}
  void putByte(uint8_t) override { ++n; }
  void putBytes(const void*, uint32_t k) override { n += k; }
};

void BM_ConvertDrawing(benchmark::State& state) {
  Scene& s = scene();
  DrawingHostServices host;
  for (auto _ : state) {
    // Every round converts into a new database, since export_drawing fills the one it is given.
    // Creating that database and letting it go at the end of the round are therefore part of the
    // time.
    OdDbDatabasePtr db = host.createDatabase(true, 1);
    std::string phase;
    zydwg::Export_Context ctx(db.get(), &s.op, phase);
    zydwg::export_drawing(ctx, false);
    benchmark::DoNotOptimize(db->numObjects());
  }
  state.counters["entities"] = kEntities;
  state.counters["blocks"] = kBlocks;
}

// The reference: writing the converted database, without converting.
void BM_WriteConvertedDatabase(benchmark::State& state) {
  // The conversion runs once, ahead of the loop, and each round writes the same database. Set
  // beside BM_SaveDxfFile, the time shows how much of a save is writing.
  Scene& s = scene();
  DrawingHostServices host;
  OdDbDatabasePtr db = host.createDatabase(true, 1);
  std::string phase;
  zydwg::Export_Context ctx(db.get(), &s.op, phase);
  zydwg::export_drawing(ctx, false);
  uint64_t bytes = 0;
  for (auto _ : state) {
    // A new stream each round starts the count at zero, so "bytes" is the size of one DXF and not
    // a running sum.
    auto out = odNew<CountingStream>();
    odWriteDxf(db.get(), out.get(), OdDxfWriteOptions{});
    bytes = out->n;
  }
  state.counters["bytes"] = double(bytes);
}

void BM_SaveDxfFile(benchmark::State& state) {
  Scene& s = scene();
  zy::HeadlessUi ui;
  // Declared after ui, so it is destroyed first and the override ends while ui still exists.
  zy::UiServiceOverride quiet(ui);
  const std::string path =
      (std::filesystem::temp_directory_path() / "zy_export_bench.dxf").string();
  // Each round converts and writes the whole drawing, saving over the same file.
  for (auto _ : state) {
    if (!zydwg::export_acad_file(path.c_str(), 1, 0, 23, &s.op)) state.SkipWithError("save failed");
  }
  // The size is read before the file is removed. Neither call throws with an error code; a missing
  // file would show as the largest uintmax_t.
  std::error_code ec;
  state.counters["bytes"] = double(std::filesystem::file_size(path, ec));
  std::filesystem::remove(path, ec);
}

}  // namespace

BENCHMARK(BM_ConvertDrawing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteConvertedDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDxfFile)->Unit(benchmark::kMillisecond);
