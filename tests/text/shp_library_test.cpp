// The SHP font library: the source form read, compiled and drawn like its SHX form.

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/core/db/gx_line_type.h"
#include "kernel/text/gx_font_char.h"
#include "kernel/text/gx_shp_library.h"
#include "kernel/text/gx_shp_source.h"
#include "kernel/text/gx_shx_library.h"
#include "platform/ui_service.h"
#include "tests/text/text_test_util.h"
#include "tools/shp2shx/shx_writer.h"
#include "zybase/zy_tran.h"

namespace {

// Copies a glyph's strokes out of the library's nested void lists: each node of the position list
// holds another list, whose nodes point to Zy_Pt values. A code the font lacks gives an empty
// vector, so the tests check the stroke count before they index.
std::vector<Stroke> glyph_strokes(GX_Shp_Library& lib, uint16_t code) {
  std::vector<Stroke> out;
  GX_Font_Char* c = lib.font_char_set(code);
  if (!c) return out;
  for (Zy_Void_Node* s = c->position_list().head(); s; s = s->next()) {
    Stroke st;
    for (Zy_Void_Node* p = static_cast<Zy_Void_List*>(s->data())->head(); p; p = p->next())
      st.push_back(*static_cast<Zy_Pt*>(p->data()));
    out.push_back(st);
  }
  return out;
}

// For points that come from trigonometry, where exact equality would be too strict; z is not
// compared.
void expect_near(const Zy_Pt& p, double x, double y) {
  EXPECT_NEAR(p.x, x, 1e-6);
  EXPECT_NEAR(p.y, y, 1e-6);
}

TEST(ShpLibrary, GlyphsFromTheSourceForm) {
  GX_Shp_Library lib;
  // Continuation lines, CRLF, comments, a definition line longer than 256 characters, and a
  // last glyph with no header after it.
  std::string long_line = "2";
  // 481 characters in all. Each 010 is one unit to the right, so a line cut short anywhere would
  // end the glyph before x = 120.
  for (int i = 0; i < 120; ++i) long_line += ",010";
  std::string text =
      "*0,4,Test font\r\n10,3,0,0\r\n"
      "*65,4,A ; the letter\r\n1,014,\r\n010,0\r\n"
      "*66,9,ARC\n2,8,(2,0),1,10,(2,-043),0\n"
      "*67,6,HALF\n12,(0,5,127),0\n"
      "*68,300,LONG\n" + long_line + ",0\n"
      "*69,7,LAST\n2,9,(1,1),(0,0),0";
  ASSERT_TRUE(lib.load_text(text));
  EXPECT_STREQ(lib.desc().ascii(), "Test font");
  EXPECT_EQ(lib.above(), 10);
  EXPECT_EQ(lib.below(), 3);
  EXPECT_EQ(lib.height(), 10.0);
  // The *0 entry holds the font's information and is not counted, which leaves 65 to 69.
  EXPECT_EQ(lib.glyph_count(), 5);

  std::vector<Stroke> a = glyph_strokes(lib, 65);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(a[0].size(), 3u);
  EXPECT_EQ(a[0][1], Zy_Pt(0, 1, 0));  // the upward step has no stray x
  EXPECT_EQ(a[0][2], Zy_Pt(1, 1, 0));
  EXPECT_EQ(lib.font_char_set(65)->end_pos(), Zy_Pt(1, 1, 0));

  // Clockwise from octant 4 over three octants with radius 2, starting at (2, 0): centre
  // (4, 0), end at 45 degrees.
  std::vector<Stroke> arc = glyph_strokes(lib, 66);
  ASSERT_EQ(arc.size(), 1u);
  // Four steps per octant over three octants, plus the starting point.
  EXPECT_EQ(arc[0].size(), 13u);
  expect_near(lib.font_char_set(66)->end_pos(), 4 + std::sqrt(2.0), std::sqrt(2.0));

  std::vector<Stroke> half = glyph_strokes(lib, 67);
  ASSERT_EQ(half.size(), 1u);
  // Bulge 127 over the chord from (0, 0) to (0, 5) is a half circle of radius 2.5 that swells to
  // the right, so its middle point is (2.5, 2.5).
  expect_near(half[0][half[0].size() / 2], 2.5, 2.5);

  // The leading 2 lifts the pen, yet the moves still count towards the end position.
  EXPECT_EQ(lib.font_char_set(68)->end_pos(), Zy_Pt(120, 0, 0));
  EXPECT_EQ(lib.font_char_set(69)->end_pos(), Zy_Pt(1, 1, 0));
  EXPECT_EQ(lib.font_char_set(70), nullptr);

  // Text gets the strokes, scaled like an SHX font.
  Zy_Void_List out;
  Zy_Pt pos(0, 0, 0);
  // Height 20 over the font's 10 doubles the glyph: (1, 1) lands on (2, 2). The pen advances by
  // the end position's x alone, so its y stays 0 although the glyph ends at y = 1.
  ASSERT_TRUE(lib.char_2_ptlist(65, out, pos, 20, 1, false));
  std::vector<Stroke> placed = take_strokes(out);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0][2], Zy_Pt(2, 2, 0));
  EXPECT_EQ(pos, Zy_Pt(2, 0, 0));
}

TEST(ShpLibrary, BigFontNumbersAreHexadecimal) {
  GX_Shp_Library lib;
  // Shape 0B0A1 calls 00102 through code 7 and then steps right. Its end at (1, 1) is reached only
  // if the header and the reference both read that number as 0x0102.
  ASSERT_TRUE(lib.load_text("*BIGFONT 2,1,081,0FE\n*0,5,big\n8,0,2,0,0\n"
                            "*00102,2,\n014,0\n*0B0A1,5,\n7,00102,010,0\n"));
  EXPECT_TRUE(lib.is_bigfont());
  ASSERT_NE(lib.font_char_set(0xB0A1), nullptr);
  EXPECT_EQ(lib.font_char_set(0xB0A1)->end_pos(), Zy_Pt(1, 1, 0));
  ASSERT_EQ(lib.sub_shapes().size(), 1u);
  EXPECT_EQ(lib.sub_shapes()[0]->definition(), "014,0");
}

TEST(ShpSource, BadShapesAreLeftOutAndNamed) {
  GX_Shp_Source src;
  // Shape 65 has an offset of 300, too large for a signed byte, and 66 has a token that is no
  // number. The parse still succeeds, since one bad shape must not cost the rest of the font.
  ASSERT_TRUE(src.parse("*0,4,f\n6,2,0,0\n*65,3,\n8,(300,1),0\n*66,2,\nzz,0\n*67,2,\n010,0\n"));
  EXPECT_EQ(src.shapes_.size(), 2u);  // the font information and 67
  EXPECT_EQ(src.error_line, 3);
  GX_Shp_Source none;
  EXPECT_FALSE(none.parse("no shapes here\n"));
}

// Sends one source text down two paths, read directly and compiled to SHX bytes that are loaded
// back. The shapes cover push and pop, scaling, both arc kinds and a subshape call (67 draws 65).
TEST(ShpLibrary, CompiledFormDrawsTheSame) {
  const char* text =
      "*0,4,f\n10,3,0,0\n*65,8,\n1,024,5,8,(3,-2),6,02C,0\n"
      "*66,12,\n3,2,11,(56,28,0,3,012),4,2,13,(2,2,60),(2,-2,-60),(0,0),0\n"
      "*67,3,\n7,65,0\n";
  GX_Shp_Library shp;
  ASSERT_TRUE(shp.load_text(text));
  GX_Shp_Source src;
  ASSERT_TRUE(src.parse(text));
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(write_shx(src, bytes, error));
  GX_Shx_Library shx;
  ASSERT_TRUE(shx.load_shx_data(bytes.data(), bytes.size()));
  for (uint32_t code : {65u, 66u, 67u}) {
    Zy_Void_List a, b;
    Zy_Pt pa(0, 0, 0), pb(0, 0, 0);
    ASSERT_TRUE(shp.char_2_ptlist(code, a, pa, 10, 1, false));
    ASSERT_TRUE(shx.char_2_ptlist(code, b, pb, 10, 1, false));
    // Compared without a tolerance, so both forms have to arrive at identical coordinates.
    EXPECT_EQ(take_strokes(a), take_strokes(b)) << code;
    EXPECT_EQ(pa, pb) << code;
  }
}

// A style naming an SHP file that cannot be read draws with a substitute; the failed library
// is not cached.
TEST(ShpLibrary, UnreadableFilesAreNotCached) {
  Fonts_Dir fonts;
  GX_Shp_Source src;
  ASSERT_TRUE(src.parse("*0,4,f\n6,2,0,0\n*65,2,\n010,0\n"));
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(write_shx(src, bytes, error));
  fonts.write("txt.shx", bytes_text(bytes));
  // Holds only 66, while txt.shx holds only 65, so drawing 65 below needs the substitute's glyph.
  fonts.write("good.shp", "*0,4,f\n6,2,0,0\n*66,2,\n010,0\n");
  fonts.write("empty.shp", "nothing\n");
  zy::UiRecorder ui;

  // The file was written as good.shp, so the lookup has to ignore case.
  GX_Font_Library* good = g_system_resource.load_font("GOOD.SHP");
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(good->font_type(), GX_Font_Library::font_shp);
  EXPECT_EQ(ui.count(), 0u);

  for (const char* name : {"missing.shp", "empty.shp"}) {
    GX_Font_Library* lib = g_system_resource.load_font(name);
    ASSERT_NE(lib, nullptr) << name;
    EXPECT_EQ(lib->font_type(), GX_Font_Library::font_shx) << name;
    Zy_Void_List out;
    Zy_Pt pos(0, 0, 0);
    EXPECT_TRUE(lib->char_2_ptlist(65, out, pos, 6, 1, false)) << name;
    take_strokes(out);
  }
  // Only the file that exists but cannot be read is reported.
  ASSERT_EQ(ui.count(), 1u);
  // rfind with position 0 tests for a prefix.
  EXPECT_EQ(ui.entries()[0].text.rfind("Error open the shp file:", 0), 0u);
  EXPECT_NE(ui.entries()[0].text.find("empty.shp"), std::string::npos);

  // Constructed directly, a library does report a missing file, unlike load_font above: the count
  // goes from 1 to 2, and the object is left with no glyphs.
  GX_Shp_Library direct("missing.shp");
  EXPECT_EQ(direct.glyph_count(), 0);
  EXPECT_EQ(ui.count(), 2u);
}

TEST(FontChar, StrokesBecomePointSets) {
  GX_Font_Char c(65);
  c.new_pos_list();
  c.add_pos(0, 0);
  c.new_pos_list();
  c.add_pos(1, 0);
  c.add_pos(1, 2);
  c.set_end_pos(3, 0);
  // Copied before the conversion, so the two strokes still in it afterwards show that it shares no
  // list with c.
  GX_Font_Char copy(c);
  c.conver_list_to_set();
  EXPECT_EQ(c.position_list().count(), 1);  // the one-point stroke is gone
  ASSERT_EQ(c.position_set().set_count(), 1);
  EXPECT_EQ(copy.position_list().count(), 2);

  Zy_Void_List out;
  Zy_Pt pos(10, 0, 0);
  // Scaling by 2 takes (1, 2) to (2, 4), and the pen at x = 10 shifts that to (12, 4). The end
  // position of 3 becomes an advance of 6, from 10 to 16.
  c.char_2_pts_sets(out, scale_transf(2.0), pos);
  ASSERT_EQ(out.count(), 1);
  auto* sets = static_cast<Zy_Pt_Sets*>(out.head()->data());
  EXPECT_EQ(sets->points()[1], Zy_Pt(12, 4, 0));
  EXPECT_EQ(pos, Zy_Pt(16, 0, 0));
  // The list holds bare void pointers, so the caller has to delete the set through its real type.
  delete sets;

  // A glyph with only one-point strokes keeps no strokes and still advances.
  GX_Font_Char dot(46);
  dot.new_pos_list();
  dot.add_pos(1, 1);
  dot.set_end_pos(2, 0);
  dot.conver_list_to_set();
  EXPECT_TRUE(dot.position_list().is_empty());
  Zy_Void_List none;
  Zy_Pt p(0, 0, 0);
  dot.char_2_pts_sets(none, Zy_Tran(), p);
  EXPECT_TRUE(none.is_empty());
  EXPECT_EQ(p, Zy_Pt(2, 0, 0));
}

TEST(FontLibrary, BaseAnswersAndKinds) {
  GX_Shx_Library shx;
  GX_Shp_Library shp;
  EXPECT_FALSE(shx.is_ttf_font());
  // Compared with plain numbers so that a reordering of the enum shows up here.
  EXPECT_EQ(shx.font_type(), 4);
  EXPECT_EQ(shp.font_type(), 3);
  // Asking a library that has loaded nothing is allowed and finds no glyph.
  EXPECT_EQ(shx.font_char_set(65), nullptr);
  // A name of 255 characters must come back whole, not truncated.
  std::string name(255, 'n');
  shx.file_name(name.c_str());
  EXPECT_EQ(std::string(shx.file_name()), name);
}

}  // namespace
