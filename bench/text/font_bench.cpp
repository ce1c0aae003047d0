// Font speed: loading a big font of 20,000 glyphs, and strokes per second out of the shape
// interpreter and the font library.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/text/gx_shp_source.h"
#include "kernel/text/gx_text_layout.h"
#include "kernel/text/gx_text_style.h"
#include "zybase/zy_rect.h"
#include "kernel/text/gx_shx_library.h"
#include "tools/shp2shx/shx_writer.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_void_list.h"

namespace {

constexpr int kGlyphs = 20000;

// A big font of kGlyphs double-byte glyphs of about a Chinese character's size: ten strokes
// of a few displacements each, on the four-times grid, plus a subshape call.
const std::vector<uint8_t>& big_font() {
  static const std::vector<uint8_t> bytes = [] {
    std::string text = "*BIGFONT " + std::to_string(kGlyphs + 2) + ",1,081,0FE\n*0,5,bench\n240,0,2,0,0\n";
    text += "*08140,4,\n1,014,010,0\n";
    int made = 0;
    for (unsigned lead = 0x81; lead <= 0xFE && made < kGlyphs; ++lead)
      for (unsigned trail = 0x41; trail <= 0xFE && made < kGlyphs; ++trail) {
        char number[16];
        std::snprintf(number, sizeof number, "0%X", lead << 8 | trail);
        text += std::string("*") + number + ",60,\n3,4";
        for (int s = 0; s < 10; ++s)
          text += ",2,8,(" + std::to_string(10 + s * 9) + "," + std::to_string(5 + s * 3) +
                  "),1,9,(30,4),(-6,40),(" + std::to_string(s) + ",-20),(0,0)";
        text += ",7,081,040,2,8,(-120,-90),0\n";
        ++made;
      }
    GX_Shp_Source src;
    src.parse(text);
    std::vector<uint8_t> out;
    std::string error;
    write_shx(src, out, error);
    return out;
  }();
  return bytes;
}

void BM_LoadBigFont(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = big_font();
  for (auto _ : state) {
    GX_Shx_Library lib;
    lib.load_shx_data(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(lib.char_list().count());
  }
  state.counters["glyphs"] = kGlyphs;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_LoadBigFont)->Unit(benchmark::kMillisecond);

void BM_GlyphStrokes(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = big_font();
  GX_Shx_Library lib;
  lib.load_shx_data(bytes.data(), bytes.size());
  std::vector<uint32_t> codes;
  for (const Zy_Shx_Char* g = lib.char_list().head(); g; g = g->next()) codes.push_back(g->code());
  size_t i = 0;
  int64_t strokes = 0;
  for (auto _ : state) {
    Zy_Void_List out;
    Zy_Pt pos(0, 0, 0);
    lib.char_2_ptlist(codes[i++ % codes.size()], out, pos, 2.5, 1.0, false);
    strokes += out.count();
    for (Zy_Void_Node* n = out.head(); n; n = n->next()) delete static_cast<Zy_Pt_List*>(n->data());
  }
  state.counters["strokes/s"] = benchmark::Counter(double(strokes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GlyphStrokes);

// 10,000 single-line texts of 20 characters, ASCII and GBK mixed, through the stroke layout
// with the generated fallback fonts (txt.shx and gbcbig.shx).
void BM_LayOutTexts(benchmark::State& state) {
  GX_Text_Style style("bench", "txt.shx", "gbcbig.shx", 2.5, 0.8, 0.0, 0.3, 0, 512);
  if (!style.font_lib() || !style.big_font_lib()) {
    state.SkipWithError("fallback fonts not generated");
    return;
  }
  // Fifteen ASCII characters and five GB2312 characters (two bytes each).
  const std::string text = "Room 12-B east \xD6\xD0\xCE\xC4\xD7\xD6\xCC\xE5\xB2\xE2";
  int64_t points = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      GX_Draw_Lines_Sets node;
      Zy_Rect rect;
      Zy_Pt bound[4];
      double advance = 0;
      Zy_Pt pen(i * 0.5, i * 0.25, 0);
      text_2_ptsets(text.c_str(), &pen, &style, &node, &rect, bound, &advance);
      points += node.total_count();
    }
  }
  state.counters["texts/s"] =
      benchmark::Counter(double(state.iterations()) * 10000, benchmark::Counter::kIsRate);
  state.counters["points/text"] = double(points) / (double(state.iterations()) * 10000);
}
BENCHMARK(BM_LayOutTexts)->Unit(benchmark::kMillisecond);

}  // namespace
