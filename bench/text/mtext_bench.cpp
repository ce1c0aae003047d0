// Paragraph text: rebuilding a paragraph of about 2,000 characters full of formatting codes
// (heights, colours, underlines, groups, fractions, breaks, Chinese characters), wrapped
// against a reference width: parse, pieces, line layout and turning.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel/text/gx_mtext.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_tran.h"

namespace {

std::string coded_paragraph() {
  const std::string parts[] = {
      "Lorem ipsum dolor ",    "{\\H1.5x;sit amet} ",  "\\C1;consectetur ",
      "{\\Ladipiscing} elit ", "\\S1^2; sed do ",      "\xD6\xD0\xCE\xC4\xD7\xD6 ",
      "eiusmod\\Ptempor ",     "{\\W0.8;incididunt} ", "ut labore 50\\% ",
  };
  std::string s;
  for (size_t i = 0; s.size() < 2000; ++i) s += parts[i % std::size(parts)];
  return s;
}

void BM_RebuildCodedParagraph(benchmark::State& state) {
  GX_Mtext m(Zy_Pt(), coded_paragraph().c_str());
  m.init_text_style(nullptr, "");
  m.set_base_ht(2.5);
  m.set_width(120.0);
  m.set_boxwid(120.0);
  m.direction(Zy_Pt(1, 1, 0));
  for (auto _ : state) {
    m.build_draw();
    benchmark::DoNotOptimize(m.pieces().size());
  }
  state.SetLabel(std::to_string(m.string().size()) + " bytes, " +
                 std::to_string(m.pieces().size()) + " pieces");
  state.SetItemsProcessed(state.iterations() * int64_t(m.string().size()));
}
BENCHMARK(BM_RebuildCodedParagraph)->Unit(benchmark::kMillisecond);

// A frame of 200 two-line paragraphs about 25 pixels high, readable, on a 1920x1080 surface:
// pieces that gave back their strokes make them again for the frame (arg 0) against pieces
// that keep them (arg 1, as the text list leaves them).
void BM_DrawReadableParagraphs(benchmark::State& state) {
  std::vector<std::unique_ptr<GX_Mtext>> all;
  for (int i = 0; i < 200; ++i) {
    const std::string s = "Paragraph " + std::to_string(i) + "\\Pwith a second line of text";
    auto m = std::make_unique<GX_Mtext>(Zy_Pt(double(i % 4) * 45.0, double(i / 4) * 2.0), s.c_str());
    m->init_text_style(nullptr, "");
    m->set_base_ht(2.5);
    m->set_width(40.0);
    m->build_draw();
    if (state.range(0) == 1) m->text_list();
    all.push_back(std::move(m));
  }
  Zy_Qdc qdc;
  qdc.resize(1920, 1080);
  qdc.detail_px(4.0);
  Zy_Tran view = scale_transf(10.0, -10.0, 1.0) * translate_transf(Zy_Vec(10, 1060, 0));
  for (auto _ : state)
    for (auto& m : all) m->draw(nullptr, qdc, view);
  state.SetItemsProcessed(state.iterations() * int64_t(all.size()));
}
BENCHMARK(BM_DrawReadableParagraphs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
