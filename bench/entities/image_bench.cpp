// Paint of a 4096 x 4096 raster image entity into a 1920 x 1080 surface at zoom 0.1, 1 and
// 10 (the view centred on the picture).

#include <benchmark/benchmark.h>

#include <memory>

#include "kernel/entities/gx_image.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_tran.h"
#include "zyimage/cx_image.h"

namespace {

void BM_ImagePaint(benchmark::State& state) {
  const double zoom = double(state.range(0)) / 10.0;
  auto pic = new CxImage();
  pic->Create(4096, 4096, 24, CXIMAGE_FORMAT_BMP);
  for (LONG y = 0; y < 4096; y += 64) pic->DrawLine(0, 4095, y, y, RGB(255, 0, 0));
  GX_Image img;
  img.image(pic);
  img.width(4096);
  img.height(4096);
  img.center(Zy_Pt(0, 0));
  img.build_draw();
  Zy_Qdc q;
  q.resize(1920, 1080);
  const Zy_Tran view = scale_transf(zoom, -zoom, 1.0) * translate_transf(Zy_Vec(960, 540, 0));
  Zy_Tran v = view;
  for (auto _ : state) img.draw(nullptr, q, v);
}
BENCHMARK(BM_ImagePaint)->Arg(1)->Arg(10)->Arg(100)->ArgName("zoom_x10")->Unit(benchmark::kMillisecond);

}  // namespace
