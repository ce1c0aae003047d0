// Glyph strokes as point arrays from the stroke fonts' cache: every call, first or repeated,
// at any height, width and pen, gives exactly the points, strokes and advance of the list
// form; vertical text of a mode-2 font keeps its own form; a font loaded anew forgets the old
// glyphs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/text/gx_glyph_strokes.h"
#include "kernel/text/gx_shp_library.h"
#include "kernel/text/gx_shp_source.h"
#include "kernel/text/gx_shx_library.h"
#include "tools/shp2shx/shx_writer.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_void_list.h"

namespace {

// 'A' two strokes and a pen-up move, 'B' calls 'A' as a sub-shape, 'V' has a vertical-only
// move (code 14), 'C' draws nothing but advances.
const char* kShapes =
    "*0,4,m\n10,2,2,0\n"
    "*65,9,\n8,(0,10),2,8,(6,-10),1,8,(-3,5),0\n"
    "*66,6,\n8,(2,2),7,65,2,0\n"
    "*86,8,\n8,(1,1),14,8,(0,-7),0\n"
    "*67,3,\n2,8,(5,0),0\n";

std::vector<uint8_t> compiled(const std::string& shp) {
  GX_Shp_Source src;
  EXPECT_TRUE(src.parse(shp)) << src.error;
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(write_shx(src, out, error)) << error;
  return out;
}

struct Strokes {
  bool ok;
  std::vector<Zy_Pt> pts;
  std::vector<int> counts;
  Zy_Pt pen;
  bool operator==(const Strokes& o) const {
    return ok == o.ok && pts == o.pts && counts == o.counts && pen == o.pen;
  }
};

Strokes by_lists(GX_Font_Library& lib, uint32_t code, Zy_Pt pen, double h, double w, bool v) {
  Zy_Void_List lists;
  Strokes r{lib.char_2_ptlist(code, lists, pen, h, w, v), {}, {}, pen};
  GX_Stroke_Points flat;
  flat.take(lists);
  r.pts = flat.pts;
  r.counts = flat.counts;
  return r;
}

Strokes by_arrays(GX_Font_Library& lib, uint32_t code, Zy_Pt pen, double h, double w, bool v) {
  GX_Stroke_Points flat;
  Strokes r{gx_char_strokes(&lib, code, flat, pen, h, w, v), {}, {}, pen};
  r.pts = flat.pts;
  r.counts = flat.counts;
  return r;
}

void expect_same_as_lists(GX_Font_Library& lib) {
  struct Place {
    Zy_Pt pen;
    double h, w;
    bool vertical;
  } places[] = {{Zy_Pt(0, 0, 0), 2.5, 1.0, false},
                {Zy_Pt(13.25, -7.5, 0), 0.35, 0.8, false},
                {Zy_Pt(1e6, 3, 0), 1000, 1.3, true},
                {Zy_Pt(-4, 2, 0), 2.5, 1.0, true}};
  for (int round = 0; round < 2; ++round)  // the second round answers from the cache
    for (uint32_t code : {65u, 66u, 86u, 67u, 68u, 0u})
      for (const Place& p : places) {
        const Strokes lists = by_lists(lib, code, p.pen, p.h, p.w, p.vertical);
        EXPECT_TRUE(by_arrays(lib, code, p.pen, p.h, p.w, p.vertical) == lists)
            << "code " << code << " round " << round << " h " << p.h;
      }
}

TEST(GlyphStrokes, ShxAndShpFontsGiveTheListFormExactly) {
  for (const char* mode : {"0", "2"}) {
    std::string shp = kShapes;
    shp.replace(shp.find("10,2,2,0"), 8, std::string("10,2,") + mode + ",0");
    const std::vector<uint8_t> bytes = compiled(shp);
    GX_Shx_Library shx;
    ASSERT_TRUE(shx.load_shx_data(bytes.data(), bytes.size()));
    expect_same_as_lists(shx);
    GX_Shp_Library src;
    ASSERT_TRUE(src.load_text(shp));
    expect_same_as_lists(src);
  }
}

TEST(GlyphStrokes, AFontLoadedAnewForgetsItsGlyphs) {
  const std::vector<uint8_t> first = compiled(kShapes);
  const std::vector<uint8_t> second = compiled("*0,4,m\n10,2,0,0\n*65,3,\n8,(9,9),0\n");
  GX_Shx_Library shx;
  ASSERT_TRUE(shx.load_shx_data(first.data(), first.size()));
  by_arrays(shx, 65, Zy_Pt(0, 0, 0), 10, 1, false);
  ASSERT_TRUE(shx.load_shx_data(second.data(), second.size()));
  EXPECT_TRUE(by_arrays(shx, 65, Zy_Pt(0, 0, 0), 10, 1, false) ==
              by_lists(shx, 65, Zy_Pt(0, 0, 0), 10, 1, false));

  GX_Shp_Library shp;
  ASSERT_TRUE(shp.load_text(kShapes));
  by_arrays(shp, 65, Zy_Pt(0, 0, 0), 10, 1, false);
  ASSERT_TRUE(shp.load_text("*0,4,m\n10,2,0,0\n*65,3,\n8,(9,9),0\n"));
  const Strokes again = by_arrays(shp, 65, Zy_Pt(0, 0, 0), 10, 1, false);
  EXPECT_TRUE(again == by_lists(shp, 65, Zy_Pt(0, 0, 0), 10, 1, false));
  EXPECT_EQ(again.pts.size(), 2u);
}

}  // namespace
