// TrueType text speed: 10,000 single-line texts laid out through FreeType, cold (every text
// opens its faces again) and warm (faces kept open between texts); and whole text entities
// built with their glyphs filled beside the same texts filled with a background pattern.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/text/gx_ft_text_layout.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_text_style.h"
#include "kernel/text/gx_ttf_library.h"
#include "platform/codec.h"
#include "zybase/zy_rect.h"

namespace {

constexpr int kTexts = 10000;

const std::vector<std::string>& texts() {
  static const std::vector<std::string> t = [] {
    std::vector<std::string> out;
    const std::string cjk = zy::utf8_to_cp936("中文字体测试");
    for (int i = 0; i < kTexts; ++i) out.push_back(cjk + " R" + std::to_string(i) + "%%c");
    return out;
  }();
  return t;
}

void lay_out(benchmark::State& state, const char* file, bool cold) {
  GX_TTF_Library lib(file);
  GX_Text_Style style;
  style.height(2.5);
  style.width_scale(1);
  style.font_lib(&lib);
  int64_t points = 0;
  for (auto _ : state) {
    for (const std::string& s : texts()) {
      if (cold) gx_ft_release_faces();
      GX_Draw_Lines_Sets node;
      Zy_Rect rect;
      Zy_Pt pen(0, 0, 0), bound[4];
      double advance = 0;
      ft_text_2_ptsets(s.c_str(), &pen, &style, &node, &rect, bound, &advance);
      points += node.total_count();
    }
  }
  state.counters["texts/s"] =
      benchmark::Counter(double(kTexts) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["points"] = double(points) / double(state.iterations());
}

// A CJK collection as main face: everything from one face.
void BM_TtfTextsCjkCold(benchmark::State& state) { lay_out(state, "simsun.ttc", true); }
void BM_TtfTextsCjkWarm(benchmark::State& state) { lay_out(state, "simsun.ttc", false); }
// A Latin main face: the ideographs come from the fallback face.
void BM_TtfTextsFallbackCold(benchmark::State& state) { lay_out(state, "arial.ttf", true); }
void BM_TtfTextsFallbackWarm(benchmark::State& state) { lay_out(state, "arial.ttf", false); }

// 1,000 text entities built again per iteration; the pattern puts lines 0.25 apart at 45
// degrees into glyphs 2.5 high.
void build_texts(benchmark::State& state, const char* pattern) {
  constexpr int kEntities = 1000;
  GX_Text_Style style("S", "simsun.ttc", nullptr, 2.5, 1, 0, 0, 0, 0);
  std::vector<std::unique_ptr<GX_Text>> all;
  for (int i = 0; i < kEntities; ++i) {
    auto t = std::make_unique<GX_Text>(Zy_Pt(0, 3.0 * i, 0), GX_String(texts()[size_t(i)].c_str()));
    t->init_text_style(&style);
    if (pattern) t->set_string(gx_prop::prop_text_user_pattern, pattern, 0);
    all.push_back(std::move(t));
  }
  for (auto _ : state)
    for (auto& t : all) t->build_draw();
  state.counters["texts/s"] =
      benchmark::Counter(double(kEntities) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_TextsFilled(benchmark::State& state) { build_texts(state, nullptr); }
void BM_TextsPatterned(benchmark::State& state) { build_texts(state, "45,0,0,0,0.25"); }

BENCHMARK(BM_TtfTextsCjkCold)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TtfTextsCjkWarm)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TtfTextsFallbackCold)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TtfTextsFallbackWarm)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextsFilled)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextsPatterned)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
