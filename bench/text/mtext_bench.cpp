// Paragraph text: rebuilding a paragraph of about 2,000 characters full of formatting codes
// (heights, colours, underlines, groups, fractions, breaks, Chinese characters), wrapped
// against a reference width: parse, pieces, line layout and turning.

#include <benchmark/benchmark.h>

#include <string>

#include "kernel/text/gx_mtext.h"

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

}  // namespace
