#pragma once

// One font file from outside, read as an SHX file and as SHP source, and every glyph drawn
// both ways: the body of the font fuzzer and of the test that replays its seeds.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kernel/text/gx_shp_library.h"
#include "kernel/text/gx_shx_library.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_void_list.h"

inline void draw_all_glyphs(GX_Font_Library& lib, const std::vector<uint32_t>& codes) {
  for (uint32_t code : codes)
    for (bool vertical : {false, true}) {
      Zy_Void_List out;
      Zy_Pt pos(0, 0, 0);
      lib.char_2_ptlist(code, out, pos, 2.5, 0.8, vertical);
      for (Zy_Void_Node* n = out.head(); n; n = n->next()) delete static_cast<Zy_Pt_List*>(n->data());
    }
}

inline void read_font_file(const uint8_t* data, size_t size) {
  {
    GX_Shx_Library shx;
    shx.load_shx_data(data, size);
    std::vector<uint32_t> codes;
    for (const Zy_Shx_Char* g = shx.char_list().head(); g; g = g->next()) codes.push_back(g->code());
    draw_all_glyphs(shx, codes);
  }
  {
    GX_Shp_Library shp;
    if (shp.load_text(std::string_view(reinterpret_cast<const char*>(data), size))) {
      std::vector<uint32_t> codes;
      for (uint32_t c = 1; c < 0x10000; ++c)
        if (shp.font_char_set(uint16_t(c))) codes.push_back(c);
      draw_all_glyphs(shp, codes);
    }
  }
}
