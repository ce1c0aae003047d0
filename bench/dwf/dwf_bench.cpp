// Saving a kernel drawing of 10^5 entities as DWF and opening it again: the package (binary
// opcodes, deflated) and the single-stream ASCII file, each written through the export and
// read back through the import into an empty drawing, with the file's size.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "exchange/convert/dwf_output.h"
#include "kernel/api/gx_api_start.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_polyline.h"
#include "kernel/text/gx_text.h"
#include "platform/ui_service.h"

namespace {

// The k % 4 switch in Scene spreads these evenly: 25,000 each of lines, circles, polylines and
// texts.
constexpr int kEntities = 100000;

struct Scene {
  GX_Operation op;
  // The kernel is started before the drawing is created, and the operation is made active before
  // the entities go in. The member op itself is constructed earlier still, since members are built
  // before the constructor body runs.
  Scene() {
    gx_kernel_start();
    op.create_drawing("bench");
    gx_set_active_operation(&op);
    GX_Drawing& d = *op.drawing();
    for (int k = 0; k < kEntities; ++k) {
      const double x = k * 0.1, y = k * 0.37;
      switch (k % 4) {
        case 0: d.add_object(new GX_Line(Zy_Pt(x, y), Zy_Pt(x + 12.5, y - 3.25))); break;
        case 1: d.add_object(new GX_Circle(Zy_Pt(x, y), 2.0)); break;
        case 2: {
          // The count of 3 passed to GX_Polyline below has to match the length of this array, as a
          // bare pointer carries no length. The vertices turn one right-angled corner, with no
          // bulge or width.
          auto* v = new GX_Pline_Pos[3]{
              {Zy_Pt(x, y), 0, 0, 0}, {Zy_Pt(x + 1, y), 0, 0, 0}, {Zy_Pt(x + 1, y + 1), 0, 0, 0}};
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

// Built on the first call and shared by the export and import cases. Both call it ahead of their
// timed loop, so making the 100,000 entities is never measured.
Scene& scene() {
  static Scene s;
  return s;
}

// The kind is part of the name, so "B6" gives zy_dwf_bench_B6.dwf and the two formats do not
// overwrite each other. Export and import of one kind share a path.
std::string path_for(const char* kind) {
  return (std::filesystem::temp_directory_path() / (std::string("zy_dwf_bench_") + kind + ".dwf"))
      .string();
}

void BM_ExportDwf(benchmark::State& state, const char* kind) {
  Scene& s = scene();
  zy::HeadlessUi ui;
  zy::UiServiceOverride quiet(ui);
  const std::string path = path_for(kind);
  for (auto _ : state)
    if (!zydwg::export_dwf(path.c_str(), kind, &s.op)) state.SkipWithError("save failed");
  // With an error code file_size does not throw: a missing file comes back as the largest
  // uintmax_t and shows up as an absurdly large byte count.
  std::error_code ec;
  state.counters["bytes"] = double(std::filesystem::file_size(path, ec));
  state.counters["entities"] = kEntities;
}

// Saves the file itself once, untimed, so it does not depend on the export case having run before
// it. The file is removed at the end.
void BM_ImportDwf(benchmark::State& state, const char* kind) {
  Scene& s = scene();
  zy::HeadlessUi ui;
  zy::UiServiceOverride quiet(ui);
  const std::string path = path_for(kind);
  if (!zydwg::export_dwf(path.c_str(), kind, &s.op)) state.SkipWithError("save failed");
  GX_Operation target;
  for (auto _ : state) {
    state.PauseTiming();
    // Each round reads into a newly created drawing. import_dwf_file is given only a path, so the
    // target has to be the active operation before the call.
    target.create_drawing("target");
    gx_set_active_operation(&target);
    state.ResumeTiming();
    if (!zydwg::import_dwf_file(path.c_str())) state.SkipWithError("open failed");
  }
  // Counts what the last round left in the target. It is reported beside "entities" and not
  // checked against it, so a difference shows only in the figures.
  int imported = 0;
  for (GX_Object* o = target.drawing()->object_list().get_head(); o; o = o->next()) ++imported;
  // target is destroyed on return, so the active operation goes back to the shared scene, which
  // outlives this function.
  gx_set_active_operation(&s.op);
  state.counters["entities"] = kEntities;
  state.counters["imported"] = imported;
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

}  // namespace

BENCHMARK_CAPTURE(BM_ExportDwf, package_binary, "B6")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportDwf, stream_ascii, "A5")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportDwf, package_binary, "B6")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportDwf, stream_ascii, "A5")->Unit(benchmark::kMillisecond);
