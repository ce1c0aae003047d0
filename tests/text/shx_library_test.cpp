// The SHX font library: kinds by signature, the three file layouts, glyph placement, the
// fonts folder as the only place fonts come from, and damaged files.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "kernel/text/gx_font_char.h"
#include "kernel/text/gx_font_files.h"
#include "kernel/text/gx_glyph_strokes.h"
#include "kernel/text/gx_shp_source.h"
#include "kernel/text/gx_shx_library.h"
#include "platform/ui_service.h"
#include "tests/text/text_test_util.h"
#include "tools/shp2shx/shx_writer.h"

namespace {

std::string shx_of(const std::string& shp) {
  GX_Shp_Source src;
  EXPECT_TRUE(src.parse(shp)) << src.error;
  EXPECT_EQ(src.error, "");
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(write_shx(src, out, error)) << error;
  return bytes_text(out);
}

// A shape font: 'A' (65) is a unit right and up; font info above 6, below 2.
const char* kShapeFont =
    "*0,4,test\n6,2,0,0\n"
    "*65,4,LETTER_A\n010,014,0\n"
    "*66,3,BLANK\n2,020,0\n";

// A big font with the character 0xB0A1 (two units up then right) calling subshape 0x0102.
const char* kBigFont =
    "*BIGFONT 3,1,081,0FE\n*0,5,big\n8,0,2,0,0\n"
    "*00102,2,\n014,0\n"
    "*0B0A1,6,\n024,7,00102,010,0\n";

bool load(GX_Shx_Library& lib, const std::string& bytes) {
  return lib.load_shx_data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string le16(unsigned v) { return std::string{char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string le32(unsigned v) { return le16(v & 0xFFFF) + le16(v >> 16); }

TEST(ShxLibrary, KindsBySignature) {
  struct Case {
    std::string head;
    int kind;
  } cases[] = {
      {"AutoCAD-86 shapes 1.0\r\n\x1a", GX_Shx_Library::kind_shapes},
      {"AUTOCAD-86 SHAPES 1.0\r\n\x1a", GX_Shx_Library::kind_shapes},
      {"AutoCAD-86 shapes 1.1\r\n\x1a", GX_Shx_Library::kind_shapes},
      {"AutoCAD-86 bigfont 1.0\r\n\x1a", GX_Shx_Library::kind_bigfont},
      {"PELAVORN BigFonts  1.0\r\n\x1a", GX_Shx_Library::kind_bigfont},
      {"AutoCAD-86 unifont 1.0\r\n\x1a", GX_Shx_Library::kind_unifont},
      {"DOLP-Font 1.0\r\n\x1a", GX_Shx_Library::kind_own},
      {"AutoCAD-86 shapes 2.0\r\n\x1a", GX_Shx_Library::kind_none},
      {"no control byte anywhere in the first thirty-four", GX_Shx_Library::kind_none},
  };
  for (const Case& c : cases) {
    std::string bytes = c.head + std::string(40, '\0');
    EXPECT_EQ(GX_Shx_Library::kind_of(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
              c.kind)
        << c.head;
  }
  // Fewer than 34 bytes are no font.
  std::string shortfile = "AutoCAD-86 shapes 1.0\r\n\x1a";
  GX_Shx_Library lib;
  EXPECT_FALSE(load(lib, shortfile));
  // A font of its own kind loads with no glyphs.
  EXPECT_TRUE(load(lib, "DOLP-Font 1.0\r\n\x1a" + std::string(40, '\0')));
  EXPECT_EQ(lib.char_list().count(), 0);
}

TEST(ShxLibrary, ShapeFontGlyphsArePlacedAtTheTextHeight) {
  GX_Shx_Library lib;
  ASSERT_TRUE(load(lib, shx_of(kShapeFont)));
  EXPECT_EQ(lib.kind(), GX_Shx_Library::kind_shapes);
  EXPECT_EQ(lib.char_list().count(), 2);  // the font information is no glyph
  EXPECT_EQ(lib.char_list().find(0), nullptr);
  EXPECT_EQ(lib.above(), 6);
  EXPECT_EQ(lib.below(), 2);
  EXPECT_EQ(lib.height(), 6.0);

  // Height 12 doubles the shape units, width factor 0.5 halves them across.
  Zy_Void_List out;
  Zy_Pt pos(10, 20, 0);
  ASSERT_TRUE(lib.char_2_ptlist(65, out, pos, 12.0, 0.5, false));
  std::vector<Stroke> s = take_strokes(out);
  ASSERT_EQ(s.size(), 1u);
  ASSERT_EQ(s[0].size(), 3u);
  EXPECT_EQ(s[0][1], Zy_Pt(11, 20, 0));
  EXPECT_EQ(s[0][2], Zy_Pt(11, 22, 0));
  EXPECT_EQ(pos, Zy_Pt(11, 20, 0));

  // Vertical text moves down 1.2 heights after a glyph with strokes and one height after a
  // blank.
  Zy_Pt v(0, 0, 0);
  lib.char_2_ptlist(65, out, v, 10.0, 1.0, true);
  EXPECT_EQ(v, Zy_Pt(0, -12, 0));
  take_strokes(out);
  Zy_Pt b(0, 0, 0);
  ASSERT_TRUE(lib.char_2_ptlist(66, out, b, 10.0, 1.0, true));
  EXPECT_TRUE(out.is_empty());
  EXPECT_EQ(b, Zy_Pt(0, -10, 0));

  // A code the font lacks, and code 0, give nothing and leave the pen.
  Zy_Pt p(1, 2, 0);
  EXPECT_FALSE(lib.char_2_ptlist(67, out, p, 10, 1, false));
  EXPECT_FALSE(lib.char_2_ptlist(0, out, p, 10, 1, false));
  EXPECT_TRUE(out.is_empty());
  EXPECT_EQ(p, Zy_Pt(1, 2, 0));
}

TEST(ShxLibrary, HeightNeverZero) {
  struct Case {
    const char* info;
    double height;
  } cases[] = {{"0,8,0,0", 8.0}, {"0,0,0,0", 1.0}, {"5,0,0,0", 5.0}};
  for (const Case& c : cases) {
    GX_Shx_Library lib;
    ASSERT_TRUE(load(lib, shx_of(std::string("*0,4,f\n") + c.info + "\n*65,2,\n010,0\n")));
    EXPECT_EQ(lib.height(), c.height) << c.info;
    Zy_Void_List out;
    Zy_Pt pos(0, 0, 0);
    ASSERT_TRUE(lib.char_2_ptlist(65, out, pos, 3.0, 1.0, false));
    EXPECT_TRUE(std::isfinite(pos.x));
    take_strokes(out);
  }
}

TEST(ShxLibrary, BigFontTakesDoubleByteCodesAndKeepsItsInformationOut) {
  GX_Shx_Library lib;
  ASSERT_TRUE(load(lib, shx_of(kBigFont)));
  EXPECT_EQ(lib.kind(), GX_Shx_Library::kind_bigfont);
  EXPECT_EQ(lib.above(), 8);
  EXPECT_EQ(lib.mode(), 2);
  EXPECT_EQ(lib.char_list().find(0), nullptr);
  Zy_Void_List out;
  Zy_Pt pos(0, 0, 0);
  EXPECT_FALSE(lib.char_2_ptlist(0, out, pos, 8, 1, false));
  ASSERT_TRUE(lib.char_2_ptlist(0xB0A1, out, pos, 8, 1, false));
  std::vector<Stroke> s = take_strokes(out);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].back(), Zy_Pt(1, 3, 0));  // up two, the subshape's one up, right one
  EXPECT_EQ(pos.x, 1.0);

  // The value after the signature must be 8.
  std::string bytes = shx_of(kBigFont);
  bytes[25] = 7;
  GX_Shx_Library bad;
  EXPECT_FALSE(load(bad, bytes));
  EXPECT_EQ(bad.char_list().count(), 0);
}

// A big font makes its glyphs when a text first asks for a code it has; frames on several
// threads may be the first at once. Each answers as a font made whole at its load.
TEST(ShxLibrary, BigFontGlyphsMadeOnFirstAskFromAnyThread) {
  const std::string bytes = shx_of(kBigFont);
  GX_Shx_Library whole;
  ASSERT_TRUE(load(whole, bytes));
  ASSERT_EQ(whole.char_list().count(), 2);  // made here, before any ask
  auto strokes_of = [](GX_Shx_Library& lib, uint32_t code, bool& drew) {
    GX_Stroke_Points out;
    Zy_Pt pos(0, 0, 0);
    drew = lib.char_strokes(code, out, pos, 8, 1, false);
    out.pts.push_back(pos);
    return out.pts;
  };
  bool drew = false;
  const std::vector<Zy_Pt> want = strokes_of(whole, 0xB0A1, drew);
  ASSERT_TRUE(drew);

  for (int round = 0; round < 20; ++round) {
    GX_Shx_Library lib;
    ASSERT_TRUE(load(lib, bytes));
    EXPECT_TRUE(lib.has_glyphs());
    EXPECT_EQ(lib.above(), 8);
    EXPECT_EQ(lib.height(), whole.height());
    std::vector<std::vector<Zy_Pt>> got(8);
    std::vector<int> answers(8, -1);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < got.size(); ++t)
      threads.emplace_back([&, t] {
        bool found = false;
        // A code the font lacks first: answered without its glyphs.
        strokes_of(lib, t % 2 ? 0x41 : 0xB0A2, found);
        bool present = false;
        got[t] = strokes_of(lib, 0xB0A1, present);
        answers[t] = int(found) * 2 + int(present);
      });
    for (std::thread& t : threads) t.join();
    for (size_t t = 0; t < got.size(); ++t) {
      EXPECT_EQ(answers[t], 1) << t;
      EXPECT_EQ(got[t], want) << t;
    }
    EXPECT_EQ(lib.char_list().count(), 2);
  }

  // A copy of a font not yet asked holds every glyph; a font loaded again keeps both loads.
  GX_Shx_Library lib;
  ASSERT_TRUE(load(lib, bytes));
  GX_Object* copy = nullptr;
  ASSERT_TRUE(lib.copy_to(copy));
  EXPECT_EQ(static_cast<GX_Shx_Library*>(copy)->char_list().count(), 2);
  delete copy;
  ASSERT_TRUE(load(lib, shx_of(kShapeFont)));
  EXPECT_EQ(lib.char_list().count(), 4);
}

TEST(ShxLibrary, UnicodeFontRecords) {
  std::string info("uni\0\x0a\x02\x00\x00\x00\x00", 10);
  std::string rec = le16(0x4E2D) + le16(3) + std::string("\0\x14\0", 3);
  std::string blank = le16(0x20) + le16(1) + std::string("\0", 1);
  std::string bytes = "AutoCAD-86 unifont 1.0\r\n\x1a" + le32(2) + le16(unsigned(info.size())) +
                      info + rec + blank + le16(0x41) + le16(0);
  GX_Shx_Library lib;
  ASSERT_TRUE(load(lib, bytes));
  EXPECT_EQ(lib.above(), 10);
  EXPECT_EQ(lib.below(), 2);
  EXPECT_NE(lib.char_list().find(0x4E2D), nullptr);
  EXPECT_NE(lib.char_list().find(0x20), nullptr);
  EXPECT_EQ(lib.char_list().find(0x41), nullptr);  // a length of 0 ends the records
}

// Damaged files load what lies wholly inside the file and never read past it.
TEST(ShxLibrary, DamagedFilesNeverReadOutside) {
  std::string good = shx_of(kShapeFont);
  std::string big = shx_of(kBigFont);
  struct Case {
    const char* what;
    std::string bytes;
    int glyphs;
  } cases[] = {
      {"shape index count beyond the file", good.substr(0, 28) + le16(60000) + good.substr(30), 0},
      {"shape definitions cut short", good.substr(0, good.size() - 12), 1},
      {"info shorter than four bytes",
       std::string("AutoCAD-86 shapes 1.0\r\n\x1a") + le16(0) + le16(65) + le16(2) + le16(0) +
           le16(2) + le16(65) + le16(2) + std::string("a\0", 2) + std::string("\0\x10", 2) +
           std::string(10, '\0'),
       1},
      {"big-font offset past the end", big.substr(0, 47) + le32(0xFFFFFFF0) + big.substr(51), 1},
      {"big-font length beyond the file", big.substr(0, 45) + le16(0xFFFF) + big.substr(47), 1},
      {"big-font index count beyond the file", big.substr(0, 27) + le16(65535) + big.substr(29), 2},
      {"big-font ranges beyond the file", big.substr(0, 29) + le16(65535) + big.substr(31), 0},
      {"unifont information beyond the file",
       std::string("AutoCAD-86 unifont 1.0\r\n\x1a") + le32(1) + le16(65535) + std::string(10, 'x'), 0},
      {"unifont record beyond the file",
       std::string("AutoCAD-86 unifont 1.0\r\n\x1a") + le32(1) + le16(4) + std::string("u\0\x01\x01", 4) +
           le16(65) + le16(500) + std::string(8, '\x10'),
       0},
  };
  // The same from the fonts folder, where a big font reads its index first and its glyph
  // definitions when first asked.
  Fonts_Dir fonts;
  for (const Case& c : cases) {
    fonts.write("damaged.shx", c.bytes);
    GX_Shx_Library in_memory, from_file;
    EXPECT_TRUE(load(in_memory, c.bytes)) << c.what;
    EXPECT_TRUE(from_file.load_shx_file("damaged.shx")) << c.what;
    for (GX_Shx_Library* lib : {&in_memory, &from_file}) {
      EXPECT_EQ(lib->char_list().count(), c.glyphs) << c.what;
      for (const Zy_Shx_Char* g = lib->char_list().head(); g; g = g->next()) {
        Zy_Void_List out;
        Zy_Pt pos(0, 0, 0);
        lib->char_2_ptlist(g->code(), out, pos, 1, 1, false);
        take_strokes(out);
      }
    }
  }
}

// A big font from the fonts folder whose index runs past the first piece read and whose
// information lies at the file's end; its glyphs are read when a text first asks. A file cut
// short meanwhile gives the glyphs that still lie wholly inside it.
TEST(ShxLibrary, BigFontFileReadAsFarAsItsIndexUntilAsked) {
  constexpr unsigned kGlyphs = 9000;  // 72 KB of index
  const std::string glyph("\0\x24\x10\0", 4);  // no name; two up, one right
  const std::string info("many\0\x08\x00\x02\x00", 9);
  const unsigned index_at = 31 + 4, defs_at = index_at + 8 * (kGlyphs + 1);
  std::string bytes = "AutoCAD-86 bigfont 1.0\r\n\x1a" + le16(8) + le16(kGlyphs + 1) + le16(1) +
                      le16(0x81) + le16(0xFE);
  for (unsigned k = 0; k < kGlyphs; ++k)
    bytes += le16(0x8140 + k) + le16(4) + le32(defs_at + 4 * k);
  bytes += le16(0) + le16(unsigned(info.size())) + le32(defs_at + 4 * kGlyphs);
  for (unsigned k = 0; k < kGlyphs; ++k) bytes += glyph;
  bytes += info;
  ASSERT_EQ(bytes.size(), size_t(defs_at + 4 * kGlyphs + info.size()));

  Fonts_Dir fonts;
  fonts.write("many.shx", bytes);
  auto draws = [](GX_Shx_Library& lib, uint32_t code) {
    GX_Stroke_Points out;
    Zy_Pt pos(0, 0, 0);
    return lib.char_strokes(code, out, pos, 8, 1, false) && pos.x == 1.0;
  };
  GX_Shx_Library lib("many.shx");
  EXPECT_EQ(lib.kind(), GX_Shx_Library::kind_bigfont);
  EXPECT_EQ(lib.above(), 8);
  EXPECT_EQ(lib.mode(), 2);
  EXPECT_TRUE(lib.has_glyphs());
  EXPECT_TRUE(draws(lib, 0x8140 + kGlyphs - 1));
  EXPECT_EQ(lib.char_list().count(), int(kGlyphs));

  GX_Shx_Library cut("many.shx");
  fonts.write("many.shx", bytes.substr(0, defs_at + 4 * 100));
  EXPECT_EQ(cut.above(), 8);
  EXPECT_TRUE(draws(cut, 0x8140 + 99));
  EXPECT_FALSE(draws(cut, 0x8140 + 100));
  EXPECT_EQ(cut.char_list().count(), 100);
}

TEST(ShxLibrary, CopyOwnsItsGlyphs) {
  GX_Shx_Library lib;
  ASSERT_TRUE(load(lib, shx_of(kShapeFont)));
  lib.name() = "test.shx";
  GX_Object* copy = nullptr;
  ASSERT_TRUE(lib.copy_to(copy));
  auto* c = static_cast<GX_Shx_Library*>(copy);
  lib.char_list().kill_all();
  EXPECT_EQ(c->char_list().count(), 2);
  EXPECT_EQ(c->height(), 6.0);
  EXPECT_STREQ(c->name().ascii(), "test.shx");
  GX_Font_Char other;
  GX_Object* wrong = &other;
  EXPECT_FALSE(lib.copy_to(wrong));
  delete copy;
}

// Font names come from drawings: only the base name counts, looked up inside the fonts
// folder without regard to case.
TEST(FontFiles, NamesResolveOnlyInsideTheFontsFolder) {
  Fonts_Dir fonts;
  fonts.write("Shapes.SHX", shx_of(kShapeFont));
  Temp_Dir outside;
  outside.write("evil.shx", shx_of(kShapeFont));
  std::string up = "../" + outside.path().substr(outside.path().rfind('/') + 1) + "/evil.shx";
  struct Case {
    std::string name;
    bool found;
  } cases[] = {
      {"shapes.shx", true},
      {"SHAPES.SHX", true},
      {"C:\\Program Files\\fonts\\shapes.shx", true},
      {"/etc/../x/Shapes.shx", true},
      {up, false},
      {"..\\..\\evil.shx", false},
      {outside.file("evil.shx"), false},
      {"..", false},
      {"", false},
  };
  for (const Case& c : cases) {
    GX_Shx_Library lib;
    EXPECT_EQ(lib.load_shx_file(c.name.c_str()), c.found) << c.name;
    EXPECT_EQ(lib.char_list().count() > 0, c.found) << c.name;
  }
  EXPECT_EQ(get_shx_font_type("shapes.shx"), GX_Shx_Library::kind_shapes);
  EXPECT_EQ(get_shx_font_type(nullptr), 0);
  EXPECT_EQ(get_shx_font_type("missing.shx"), 0);
}

// The scale rule of "gbcbig.shx" depends on the file, not on how a drawing spelled its name.
TEST(FontFiles, GbcbigScaleDoesNotDependOnTheNamesCase) {
  Fonts_Dir fonts;
  fonts.write("gbcbig.shx", shx_of(kBigFont));
  fonts.write("other.shx", shx_of(kBigFont));
  auto glyph_top = [](GX_Shx_Library& lib) {
    Zy_Void_List out;
    Zy_Pt pos(0, 0, 0);
    EXPECT_TRUE(lib.char_2_ptlist(0xB0A1, out, pos, 10, 1, false));
    std::vector<Stroke> s = take_strokes(out);
    return s.empty() ? 0.0 : s[0].back().y;
  };
  GX_Shx_Library lower("gbcbig.shx"), upper("GBCBIG.SHX"), other("other.shx");
  EXPECT_EQ(lower.height(), 8 * 1.4140625);
  EXPECT_EQ(upper.height(), lower.height());
  EXPECT_DOUBLE_EQ(glyph_top(upper), glyph_top(lower));
  EXPECT_DOUBLE_EQ(glyph_top(lower), 3 * 10 / (8 * 1.4140625) * 11.3);
  EXPECT_EQ(other.height(), 8.0);
  EXPECT_DOUBLE_EQ(glyph_top(other), 3 * 10 / 8.0);
}

TEST(FontFiles, MissingFontsDrawWithASubstitute) {
  struct Case {
    const char* name;
    const char* substitute;
  } cases[] = {
      {"ROMANS.SHX", "romans.shx"}, {"hztxt.shx", "gbcbig.shx"}, {"tssdchn.shx", "gbcbig.shx"},
      {"mybigfont.shx", "gbcbig.shx"}, {"hzxy.shx", "gbcbig.shx"}, {"complex.shx", "complex.shx"},
      {"unheard_of.shx", "txt.shx"}, {"C:\\fonts\\isocp2.shx", "isocp.shx"}, {"", "txt.shx"},
  };
  for (const Case& c : cases) EXPECT_STREQ(gx_font_substitute(c.name), c.substitute) << c.name;

  Fonts_Dir fonts;
  fonts.write("txt.shx", shx_of(kShapeFont));
  GX_Font_Library* lib = g_system_resource.load_font("unheard_of.shx");
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(lib->font_type(), GX_Font_Library::font_shx);
  EXPECT_STREQ(lib->name().ascii(), "unheard_of.shx");
  EXPECT_EQ(static_cast<GX_Shx_Library*>(lib)->char_list().count(), 2);
  EXPECT_EQ(g_system_resource.get_fontlib("UNHEARD_OF.SHX"), lib);
  // A substitute that is missing too gives nothing rather than an empty font.
  EXPECT_EQ(g_system_resource.load_font("hztxt.shx"), nullptr);
}

// Font files are read whole, whatever their size against the reader's buffers.
TEST(FontFiles, ReadWhole) {
  Temp_Dir dir;
  for (size_t size : {size_t(0), size_t(1), size_t(65535), size_t(65536), size_t(65537),
                      size_t(555000)}) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char(i * 131 + i / 251);
    const std::string path = dir.write("f" + std::to_string(size) + ".shx", bytes);
    std::vector<uint8_t> got = {1, 2, 3};
    ASSERT_TRUE(gx_read_font_file(path, got)) << size;
    EXPECT_EQ(bytes_text(got), bytes) << size;
  }
  std::vector<uint8_t> got = {1};
  EXPECT_FALSE(gx_read_font_file(dir.path() + "/missing.shx", got));
  EXPECT_TRUE(got.empty());
}

// A font the folder lacks is not searched for again while the folder stays as it was, and
// is found as soon as it is copied in.
TEST(FontFiles, AMissingFontIsFoundOnceCopiedIn) {
  Fonts_Dir fonts;
  const std::string dir = fonts.dir().path();
  std::filesystem::last_write_time(
      dir, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(60));
  EXPECT_EQ(g_system_resource.load_font("late.shx"), nullptr);
  EXPECT_EQ(g_system_resource.load_font("late.shx"), nullptr);
  fonts.write("late.shx", shx_of(kShapeFont));
  GX_Font_Library* lib = g_system_resource.load_font("late.shx");
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(static_cast<GX_Shx_Library*>(lib)->char_list().count(), 2);
}

}  // namespace
