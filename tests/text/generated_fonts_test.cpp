// The fallback fonts made at build time: present under the names drawings use, read by
// python3-ezdxf exactly as we read them, and bound to the shape elements of line types.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "kernel/core/db/gx_line_type.h"
#include "kernel/text/gx_font_files.h"
#include "kernel/text/gx_shp_library.h"
#include "kernel/text/gx_shx_library.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_text_layout.h"
#include "kernel/core/gx_draw_lines_sets.h"
#include "platform/codec.h"
#include "zybase/zy_rect.h"
#include "tests/text/text_test_util.h"

namespace {

const char* const kTextFonts[] = {"txt.shx",    "simplex.shx", "romans.shx",  "romand.shx",
                                  "romanc.shx", "romant.shx",  "complex.shx", "italic.shx",
                                  "scripts.shx", "greeks.shx", "gothice.shx", "isocp.shx",
                                  "gbenor.shx", "gbeitc.shx"};

#define SKIP_WITHOUT_FONTS()                                                        \
  if (generated_font("txt.shx").empty()) GTEST_SKIP() << "fallback fonts not generated"

TEST(GeneratedFonts, EveryFallbackFontLoads) {
  SKIP_WITHOUT_FONTS();
  for (const char* name : kTextFonts) {
    GX_Shx_Library lib(name);
    EXPECT_EQ(lib.kind(), GX_Shx_Library::kind_shapes) << name;
    for (uint32_t code : {65u, 97u, 48u, 256u, 257u, 258u})
      EXPECT_NE(lib.char_list().find(code), nullptr) << name << " " << code;
  }
  // Every substitute the table names exists.
  for (const char* name : {"hztxt.shx", "tssdeng.shx", "nosuch.shx", "romanc.shx", "ltypeshp.shx"})
    EXPECT_FALSE(generated_font(gx_font_substitute(name)).empty()) << name;
}

TEST(GeneratedFonts, BigFontDrawsChineseAtTheTextHeight) {
  if (generated_font("gbcbig.shx").empty()) GTEST_SKIP() << "big font not generated";
  GX_Shx_Library lib("gbcbig.shx");
  EXPECT_EQ(lib.kind(), GX_Shx_Library::kind_bigfont);
  EXPECT_GT(lib.char_list().count(), 3000);
  // "中" (0xD6D0) at height 10: about one text height tall and one wide.
  Zy_Void_List out;
  Zy_Pt pos(0, 0, 0);
  ASSERT_TRUE(lib.char_2_ptlist(0xD6D0, out, pos, 10.0, 1.0, false));
  double lo = 1e9, hi = -1e9;
  for (const Stroke& s : take_strokes(out))
    for (const Zy_Pt& p : s) {
      lo = std::min(lo, p.y);
      hi = std::max(hi, p.y);
    }
  EXPECT_GT(hi - lo, 7.0);
  EXPECT_LT(hi, 10.5);
  EXPECT_NEAR(pos.x, 10.0, 0.8);
}

TEST(GeneratedFonts, LineTypeShapesResolveToTheShapeFile) {
  if (generated_font("ltypeshp.shx").empty()) GTEST_SKIP() << "shape file not generated";
  GX_Line_Type t;
  t.init_data("A,.25,-.1,[BOX,ltypeshp.shx,x=-.1,s=.1],-.1,[\"GAS\",STANDARD],[NONE,ltypeshp.shx]");
  std::vector<GX_Linetype_Node*> elements;
  GX_Linetype_Node* n = t.linetype_loop().head();
  for (int i = 0; i < t.linetype_loop().count(); ++i, n = n->next())
    if (n->shape_flag() == 1) elements.push_back(n);
  ASSERT_EQ(elements.size(), 3u);
  ASSERT_NE(elements[0]->shape_char(), nullptr);
  EXPECT_EQ(elements[0]->shape_char()->name(), "BOX");
  EXPECT_EQ(elements[1]->shape_char(), nullptr);  // a text element
  EXPECT_EQ(elements[2]->shape_char(), nullptr);  // no such shape

  // The line types read when the library loaded found their shapes too, and keep them when
  // the font cache is emptied.
  g_system_resource.free();
  GX_Line_Type* fence = g_system_resource.find_line_type("FENCELINE2");
  ASSERT_NE(fence, nullptr);
  bool bound = false;
  n = fence->linetype_loop().head();
  for (int i = 0; i < fence->linetype_loop().count(); ++i, n = n->next())
    if (n->shape_char()) bound = n->shape_char()->name() == "BOX";
  EXPECT_TRUE(bound);
}

// A text in the default fonts, Latin and Chinese, comes out as strokes one height tall.
TEST(GeneratedFonts, TextInTheDefaultFonts) {
  if (generated_font("gbcbig.shx").empty()) GTEST_SKIP() << "fallback fonts not generated";
  GX_Text_Style style("T", g_default_fname, g_default_big_fname, 5.0, 1.0, 0.0, 0.0, 0, 0);
  GX_Text t(Zy_Pt(0, 0, 0), "Ab \xD6\xD0\xCE\xC4");  // "Ab 中文"
  t.init_text_style(&style);
  t.build_draw();
  ASSERT_NE(t.draw_node(), nullptr);
  EXPECT_NEAR(t.rect().lt().y, 5.0, 1.0);
  EXPECT_GT(t.rect().rb().x, 15.0);  // two Latin letters, a blank and two full-width glyphs
}

// ---- proportions of LibreCAD's stroke fonts, the peer that draws these names

// Advances of a LibreCAD stroke font at capital height 9: each glyph's right-most point plus
// the letter spacing (3), the blank 6.75; glyphs that copy another ("C0041") take its width.
std::map<uint32_t, double> lff_advances(const std::string& path) {
  std::map<uint32_t, double> right;
  std::map<uint32_t, uint32_t> copies;
  std::ifstream f(path);
  std::string line;
  uint32_t cur = 0;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      cur = uint32_t(std::stoul(line.substr(1), nullptr, 16));
      right[cur] = 0;
    } else if (line[0] == 'C') {
      copies[cur] = uint32_t(std::stoul(line.substr(1), nullptr, 16));
    } else {
      std::istringstream pts(line);
      std::string p;
      while (std::getline(pts, p, ';')) right[cur] = std::max(right[cur], std::atof(p.c_str()));
    }
  }
  for (auto [code, from] : copies) right[code] = std::max(right[code], right[from]);
  std::map<uint32_t, double> adv;
  for (auto [code, r] : right) adv[code] = r + 3;
  adv[' '] = 6.75;
  return adv;
}

// The width our layout gives `text` in `font` at height 9 (the pen's travel).
double our_width(const char* font, const char* text, const char* big = nullptr) {
  GX_Text_Style style("T", font, big, 9.0, 1.0, 0.0, 0.0, 0, 0);
  GX_Text t(Zy_Pt(0, 0, 0), text);
  t.init_text_style(&style);
  t.build_draw();
  return t.space_len();
}

TEST(GeneratedFonts, TextFontsKeepLibreCadsProportions) {
  SKIP_WITHOUT_FONTS();
  const std::string dir = "/usr/share/librecad/fonts/";
  if (!std::ifstream(dir + "standard.lff")) GTEST_SKIP() << "librecad-data is not installed";
  const char* line = "DRAWN BY: J. Smith - Plate 42, rev B (1:50)";
  for (auto [font, lff] : {std::pair{"txt.shx", "standard.lff"}, {"simplex.shx", "simplex.lff"},
                           {"romans.shx", "romans.lff"}, {"isocp.shx", "iso.lff"}}) {
    const auto adv = lff_advances(dir + lff);
    double want = 0;
    for (const char* c = line; *c; ++c) want += adv.at(uint32_t(*c));
    const double got = our_width(font, line);
    EXPECT_NEAR(got / want, 1.0, 0.05) << font << ": " << got << " against " << want;
  }
  // Capitals one text height tall; a hyphen a short stroke.
  GX_Text_Style style("T", "txt.shx", nullptr, 10.0, 1.0, 0.0, 0.0, 0, 0);
  GX_Text h(Zy_Pt(0, 0, 0), "H");
  h.init_text_style(&style);
  h.build_draw();
  EXPECT_NEAR(h.rect().lt().y, 10.0, 0.1);
  GX_Text dash(Zy_Pt(0, 0, 0), "-");
  dash.init_text_style(&style);
  dash.build_draw();
  EXPECT_LT(dash.rect().rb().x - dash.rect().lt().x, 5.0);
}

// Every character of GB2312 (bar the full-width blank) draws ink in the default fonts: the big font's own glyphs, and
// the installed TrueType face for the codes it lacks; GBK's further characters likewise.
TEST(GeneratedFonts, NoChineseCharacterVanishes) {
  if (generated_font("gbcbig.shx").empty()) GTEST_SKIP() << "fallback fonts not generated";
  GX_Text_Style style("T", g_default_fname, g_default_big_fname, 5.0, 1.0, 0.0, 0.0, 0, 0);
  int drawn = 0, total = 0;
  std::string missing;
  auto check = [&](unsigned lead, unsigned trail) {
    const char mb[3] = {char(lead), char(trail), 0};
    const std::u16string u = zy::cp936_to_utf16(std::string_view(mb, 2));
    if (u.size() != 1 || (u[0] >= 0xE000 && u[0] <= 0xF8FF)) return;  // no character there
    if (u[0] == 0x3000) return;                                        // the full-width blank
    ++total;
    Zy_Pt pen(0, 0, 0);
    Zy_Rect r;
    GX_Draw_Lines_Sets node(0, nullptr);
    if (text_2_ptsets(mb, &pen, &style, &node, &r, nullptr, nullptr) && node.set_count() > 0)
      ++drawn;
    else if (missing.size() < 60)
      missing += " " + std::to_string(lead << 8 | trail);
  };
  for (unsigned lead = 0xA1; lead <= 0xF7; ++lead)  // the characters of GB2312
    for (unsigned trail = 0xA1; trail <= 0xFE; ++trail)
      if (lead <= 0xA9 || lead >= 0xB0) check(lead, trail);
  EXPECT_EQ(drawn, total) << "missing:" << missing;
  EXPECT_GE(total, 7445 - 1);  // code page 936 fills a few more cells of the symbol rows
  // Rows of GBK beyond GB2312, and "天正单行文字输入" whose 单 and 输 the big font lacks.
  drawn = total = 0;
  for (unsigned lead : {0x81u, 0x95u, 0xAAu, 0xFDu})
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) check(lead, trail);
  EXPECT_EQ(drawn, total) << "missing:" << missing;
  const char* title = "\xCC\xEC\xD5\xFD\xB5\xA5\xD0\xD0\xCE\xC4\xD7\xD6\xCA\xE4\xC8\xEB";
  const double one = our_width(g_default_fname, "\xCC\xEC", g_default_big_fname);
  EXPECT_NEAR(our_width(g_default_fname, title, g_default_big_fname), 8 * one, 0.2 * one);
  // A character from the TrueType face fills the big font's cell, standing on the baseline.
  GX_Text dan(Zy_Pt(0, 0, 0), "\xB5\xA5");
  dan.init_text_style(&style);
  dan.build_draw();
  EXPECT_NEAR(dan.space_len(), one * 5.0 / 9.0, 0.05 * one);
  EXPECT_GT(dan.rect().rb().y, -0.1);
  EXPECT_NEAR(dan.rect().lt().y, 5.0, 0.3);
}

// Cyrillic and Greek letters come from the text font, in its proportions.
TEST(GeneratedFonts, CyrillicAndGreekDrawInTheTextFont) {
  SKIP_WITHOUT_FONTS();
  // "ДОМ" and "ΩΣ" as code page 936 gives them.
  const char* cyrillic = "\xA7\xA5\xA7\xB0\xA7\xAE";
  const char* greek = "\xA6\xB8\xA6\xB2";
  for (const char* big : {static_cast<const char*>(nullptr), g_default_big_fname}) {
    const double w = our_width("txt.shx", cyrillic, big);
    // Three letters of about a capital's width each, not three full-width cells or nothing.
    EXPECT_GT(w, 3 * 5.0);
    EXPECT_LT(w, 3 * 10.0);
    EXPECT_GT(our_width("txt.shx", greek, big), 2 * 5.0);
  }
  GX_Shx_Library lib("txt.shx");
  for (uint32_t code : {0x414u, 0x41Eu, 0x44Fu, 0x3A9u, 0x3A3u, 0x3B1u, 0x3C9u})
    EXPECT_NE(lib.char_list().find(code), nullptr) << code;
}

// ---- python3-ezdxf as the second reader

struct Glyph {
  Zy_Pt end;
  // Straight pieces as (x0, y0, x1, y1), sorted; curved pieces by start and end.
  std::vector<std::array<double, 4>> segments;
  std::vector<std::array<double, 4>> curves;
};

Zy_Pt rounded(double x, double y) {
  auto r = [](double v) { return std::round(v * 1e6) / 1e6 + 0.0; };
  return Zy_Pt(r(x), r(y), 0);
}

std::array<double, 4> piece(const Zy_Pt& a, const Zy_Pt& b) { return {a.x, a.y, b.x, b.y}; }

std::map<uint32_t, Glyph> ezdxf_glyphs(const std::string& file, bool& ok) {
  std::map<uint32_t, Glyph> out;
  ok = false;
  std::string cmd = std::string("/usr/bin/python3 ") + ZY_EZDXF_GLYPHS_SCRIPT + " '" + file +
                    "' 2>/dev/null";
  std::string text;
  ok = command_output(cmd, text);
  std::istringstream in(text);
  std::string line;
  Glyph* cur = nullptr;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string tag;
    l >> tag;
    if (tag == "G") {
      uint32_t n;
      double x, y;
      l >> n >> x >> y;
      cur = &out[n];
      cur->end = rounded(x, y);
    } else if (tag == "L" && cur) {
      std::vector<Zy_Pt> pts;
      double x, y;
      while (l >> x >> y) pts.push_back(rounded(x, y));
      for (size_t k = 1; k < pts.size(); ++k) cur->segments.push_back(piece(pts[k - 1], pts[k]));
    } else if (tag == "C" && cur) {
      double a, b, c, d;
      l >> a >> b >> c >> d;
      cur->curves.push_back(piece(rounded(a, b), rounded(c, d)));
    }
  }
  for (auto& [n, g] : out) std::sort(g.segments.begin(), g.segments.end());
  return out;
}

// Our strokes at height = font height (one shape unit per drawing unit), as straight
// segments; pieces that are arcs are left to the end-point check.
Glyph our_glyph(GX_Font_Library& lib, uint32_t code) {
  Glyph g;
  Zy_Void_List out;
  Zy_Pt pos(0, 0, 0);
  lib.char_2_ptlist(code, out, pos, lib.height(), 1.0, false);
  g.end = rounded(pos.x, 0);
  for (const Stroke& s : take_strokes(out))
    for (size_t k = 1; k < s.size(); ++k)
      g.segments.push_back(piece(rounded(s[k - 1].x, s[k - 1].y), rounded(s[k].x, s[k].y)));
  std::sort(g.segments.begin(), g.segments.end());
  return g;
}

void compare_with_ezdxf(GX_Font_Library& lib, const std::string& file) {
  bool ok = false;
  std::map<uint32_t, Glyph> theirs = ezdxf_glyphs(file, ok);
  if (!ok) GTEST_SKIP() << "python3-ezdxf cannot read " << file;
  int compared = 0;
  for (const auto& [code, want] : theirs) {
    Glyph ours = our_glyph(lib, code);
    EXPECT_EQ(ours.end.x, want.end.x) << file << " shape " << code;
    if (!want.curves.empty()) continue;  // arcs are flattened differently
    EXPECT_EQ(ours.segments, want.segments) << file << " shape " << code;
    ++compared;
  }
  EXPECT_GT(compared, 90) << file;
}

TEST(GeneratedFonts, EzdxfReadsTheCompiledFontsAsWeDo) {
  SKIP_WITHOUT_FONTS();
  for (const char* name : {"txt.shx", "romand.shx", "gothice.shx", "scripts.shx"}) {
    GX_Shx_Library lib(name);
    compare_with_ezdxf(lib, generated_font(name));
  }
}

TEST(GeneratedFonts, EzdxfReadsTheShapeSourcesAsWeDo) {
  SKIP_WITHOUT_FONTS();
  for (const char* name : {"txt.shp", "romant.shp"}) {
    std::string path = std::string(ZY_FONT_SOURCES_DIR) + "/" + name;
    std::ifstream f(path, std::ios::binary);
    if (!f) GTEST_SKIP() << "no font sources";
    std::stringstream text;
    text << f.rdbuf();
    GX_Shp_Library lib;
    ASSERT_TRUE(lib.load_text(text.str()));
    compare_with_ezdxf(lib, path);
  }
}

}  // namespace
