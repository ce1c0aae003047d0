#pragma once

// A fonts folder whose txt.shx draws every printable ASCII character as one diagonal from
// (0, 0) to (6, 10) with an advance of 6, and a blank as a move of 6: at height h a
// character is 0.6 h wide and the pen moves 0.6 h, so layouts can be checked by arithmetic.

#include <string>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/text/gx_shp_source.h"
#include "kernel/text/gx_text_style.h"
#include "tests/text/text_test_util.h"
#include "tools/shp2shx/shx_writer.h"

struct Box_Fonts : Fonts_Dir {
  Box_Fonts() {
    std::string src = "*0,4,box\n10,2,0,0\n*32,4,\n2,8,(6,0),0\n";
    for (int c = 33; c < 127; ++c) src += "*" + std::to_string(c) + ",5,\n8,(6,10),2,8,(0,-10),0\n";
    GX_Shp_Source shp;
    shp.parse(src.c_str());
    std::vector<uint8_t> out;
    std::string error;
    write_shx(shp, out, error);
    write("txt.shx", bytes_text(out));
  }
  ~Box_Fonts() {
    // The default style borrows this folder's fonts, which go with it.
    delete g_text_style;
    g_text_style = nullptr;
  }
};

inline GX_Text_Style box_style(double height = 10.0) {
  return GX_Text_Style("S", "txt.shx", nullptr, height, 1.0, 0.0, 0.0, 0, 0);
}
