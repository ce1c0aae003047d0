// TrueType text: face and file lookup, the FreeType line layout (CJK collections, fallback
// faces, escapes, cubic outlines, vertical text) and the library over the surface's glyph
// outlines, drawn through a text entity and checked on the raster.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_IMAGE_H

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>

#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/text/gx_ft_text_layout.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_text_layout.h"
#include "kernel/text/gx_text_style.h"
#include "kernel/text/gx_ttf_files.h"
#include "kernel/text/gx_ttf_library.h"
#include "platform/codec.h"
#include "tests/entities/entity_test_util.h"
#include "tests/text/text_test_util.h"
#include "zybase/zy_pt_set.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"

namespace {

std::string cp(const char* utf8) { return zy::utf8_to_cp936(utf8); }

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

struct Layout {
  bool ok = false;
  std::vector<Zy_Pt> pts;
  int sets = 0;
  Zy_Rect rect;
  Zy_Pt bound[4];
  double advance = -1;
};

Layout ft(const std::string& text, GX_Text_Style& style) {
  Layout l;
  GX_Draw_Lines_Sets node;
  Zy_Pt pen(0, 0, 0);
  l.ok = ft_text_2_ptsets(text.c_str(), &pen, &style, &node, &l.rect, l.bound, &l.advance);
  l.pts.assign(node.points(), node.points() + node.total_count());
  l.sets = node.set_count();
  return l;
}

// A style drawing with TrueType file `file` at height 10.
struct Ttf_Style {
  explicit Ttf_Style(const char* file, int32_t font_style = 0) : lib(file) {
    style.height(10);
    style.width_scale(1);
    style.font_style(font_style);
    style.font_lib(&lib);
  }
  GX_TTF_Library lib;
  GX_Text_Style style;
};

TEST(TtfFiles, WholeFaceNamesMatchAndNeverPrefixes) {
  const std::vector<GX_Font_Entry> table = {
      {"Arial Black (TrueType)", "/f/ariblk.ttf", 0},
      {"Arial (TrueType)", "/f/arial.ttf", 0},
      {"SimSun & NSimSun (TrueType)", "/f/simsun.ttc", 0},
      {zy::cp936_to_utf8(cp("宋体 & 新宋体 (TrueType)")), "/f/simsun2.ttc", 0},
  };
  const struct {
    std::string face;
    const char* file;  // null: no entry
  } cases[] = {
      {"Arial", "/f/arial.ttf"},         {"ARIAL black", "/f/ariblk.ttf"},
      {"NSimSun", "/f/simsun.ttc"},      {"Aria", nullptr},
      {"Arial (TrueType)", nullptr},     {"", nullptr},
      {cp("新宋体"), "/f/simsun2.ttc"},  // listed under its search key
  };
  for (const auto& c : cases) {
    const GX_Font_Entry* e = gx_find_font_entry(table, c.face.c_str());
    if (!c.file) {
      EXPECT_EQ(e, nullptr) << c.face;
    } else {
      ASSERT_NE(e, nullptr) << c.face;
      EXPECT_EQ(e->file, c.file) << c.face;
    }
  }
}

TEST(TtfFiles, FacesAndDrawingFileNamesResolveToInstalledFonts) {
  std::string file = "untouched";
  int index = -1;
  EXPECT_TRUE(api_gx_get_font_filename(cp("宋体").c_str(), &file, &index));
  EXPECT_TRUE(ends_with(file, "wqy-zenhei.ttc")) << file;
  EXPECT_TRUE(api_gx_get_font_filename("WenQuanYi Zen Hei Sharp", &file, &index));
  EXPECT_GT(index, 0);  // a later face of the collection
  EXPECT_TRUE(api_gx_get_font_filename("arial", nullptr));
  file = "untouched";
  EXPECT_FALSE(api_gx_get_font_filename("No Such Face At All", &file));
  EXPECT_EQ(file, "untouched");

  EXPECT_TRUE(ends_with(gx_ttf_font_path("SIMSUN.TTC"), "wqy-zenhei.ttc"));
  // Only the base name of a drawing's name counts.
  EXPECT_TRUE(ends_with(gx_ttf_font_path("C:\\Windows\\Fonts\\DejaVuSans.ttf"), "/DejaVuSans.ttf"));
  EXPECT_EQ(gx_ttf_font_path("../../../etc/passwd"), "");
  EXPECT_EQ(gx_ttf_font_path(".."), "");
  EXPECT_EQ(gx_ttf_font_path(nullptr), "");
}

// Sets the folder's modification time `minutes` back.
void age_folder(const std::string& dir, int minutes) {
  std::filesystem::last_write_time(
      dir, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(minutes));
}

// Answers about a fonts folder are kept while it stays as it was: a font copied in or removed
// later is seen, also when the folder's time was set back (a copy keeping the source's time).
TEST(TtfFiles, FontsFolderChangesAreSeenAfterEarlierAnswers) {
  Fonts_Dir fonts;
  const auto age = [&](int minutes) { age_folder(fonts.dir().path(), minutes); };
  age(60);
  EXPECT_EQ(gx_ttf_font_path("ZyOwnFace.ttf"), "");
  EXPECT_EQ(gx_ttf_font_path("ZyOwnFace.ttf"), "");
  const std::string file = fonts.write("ZyOwnFace.ttf", "not a real face");
  age(30);
  EXPECT_EQ(gx_ttf_font_path("zyownface.TTF"), file);
  EXPECT_EQ(gx_ttf_font_path("ZyOwnFace.ttf"), file);
  std::filesystem::remove(file);
  age(15);
  EXPECT_EQ(gx_ttf_font_path("ZyOwnFace.ttf"), "");
  // Fresh changes are read at once.
  EXPECT_EQ(gx_ttf_font_path("ZyOwnFace.ttf"), "");
  fonts.write("ZyOwnFace.ttf", "x");
  EXPECT_NE(gx_ttf_font_path("ZyOwnFace.ttf"), "");
}

// An import holds the fonts folder as it first found it, for all its texts; once the hold
// is over, a font copied in meanwhile is found.
TEST(TtfFiles, AHoldKeepsTheFolderAsFirstFoundUntilItEnds) {
  Fonts_Dir fonts;
  const auto age = [&](int minutes) { age_folder(fonts.dir().path(), minutes); };
  age(60);
  std::string file;
  {
    GX_Font_Folder_Hold outer;
    EXPECT_EQ(gx_ttf_font_path("ZyHeldFace.ttf"), "");
    file = fonts.write("ZyHeldFace.ttf", "not a real face");
    age(30);
    GX_Font_Folder_Hold inner;
    EXPECT_EQ(gx_ttf_font_path("ZyHeldFace.ttf"), "");
  }
  EXPECT_EQ(gx_ttf_font_path("ZyHeldFace.ttf"), file);
}

TEST(TtfUnits, EscapesBecomeUnitsAndTheBufferIsBounded) {
  const struct {
    std::string text;
    bool symbol, diameter;
    std::u16string units;
  } cases[] = {
      {"%%c", false, true, u"\u2205"},
      {"%%C", false, false, u"\u03A6"},
      {"\\U+2205", false, false, u"\u00F8"},
      {"\\u+2205", false, true, u"\u2205"},
      {"%%d%%p%%%", false, true, u"\u00B0\u00B1%"},
      {"%%o%%u", false, true, u"\u0001\u0002"},
      {"%%x", false, true, u"%%x"},
      {"\\U+00zzA", false, true, u"\\U+00zzA"},
      {"\\U+0000", false, true, u""},  // code 0 is never laid out
      {"\\U+004", false, true, u"\\U+004"},
      {"a%%cb", true, true, u"\uF061\u2205\uF062"},
      {cp("中a"), false, true, u"\u4E2Da"},
      {"A\xD6", false, true, u"A"},  // a lead byte without its trail byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gx_ttf_units(c.text.c_str(), c.symbol, c.diameter), c.units) << c.text;
  }
  EXPECT_EQ(gx_ttf_units(std::string(600, 'a').c_str(), false, true).size(), 499u);
  EXPECT_EQ(gx_ttf_units((std::string(498, 'a') + cp("中中")).c_str(), false, true).size(), 499u);
  EXPECT_TRUE(gx_ttf_units(nullptr, false, false).empty());
}

TEST(TtfFlatten, CubicAndConicSegmentsFollowTheirOwnCurves) {
  // One contour: on (0,0), cubic controls (0,100) (100,100), on (100,0), conic control
  // (50,-100), back to the start.
  FT_Vector pts[] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}, {50, -100}};
  char tags[] = {FT_CURVE_TAG_ON, FT_CURVE_TAG_CUBIC, FT_CURVE_TAG_CUBIC, FT_CURVE_TAG_ON,
                 FT_CURVE_TAG_CONIC};
  short ends[] = {4};
  FT_Outline o{};
  o.n_contours = 1;
  o.n_points = 5;
  o.points = pts;
  o.tags = tags;
  o.contours = ends;
  std::vector<std::vector<Zy_Pt>> out;
  gx_flatten_outline(o, 2, out);
  ASSERT_EQ(out.size(), 1u);
  const std::vector<Zy_Pt>& c = out[0];
  ASSERT_EQ(c.size(), 5u);
  // The cubic at t = 1/2 is at y 75; read as quadratics it would not reach that.
  EXPECT_NEAR(c[1].x, 50, 1e-9);
  EXPECT_NEAR(c[1].y, 75, 1e-9);
  EXPECT_NEAR(c[2].x, 100, 1e-9);
  // The conic at t = 1/2: y = 2 * 1/4 * -100 = -50.
  EXPECT_NEAR(c[3].x, 50, 1e-9);
  EXPECT_NEAR(c[3].y, -50, 1e-9);
  EXPECT_NEAR(c[4].x, 0, 1e-9);  // closed back at the start
  out.clear();
  gx_flatten_outline(o, 0, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].size(), 3u);  // the on-curve points only
}

TEST(FtLayout, CjkFromACollectionAndMissingGlyphsFromTheFallbackFace) {
  Ttf_Style simsun("simsun.ttc");
  Layout cjk = ft(cp("中文"), simsun.style);
  ASSERT_TRUE(cjk.ok);
  EXPECT_GT(cjk.sets, 2);
  // Two ideographs one em wide each: the advance is 2 * 1.384 * h.
  EXPECT_NEAR(cjk.advance, 2 * 4096 * 0.000337890625 * 10, 0.5);
  EXPECT_GT(cjk.rect.rb().x, 20);

  // DejaVu Sans has no ideographs: they come from the collection's second face.
  Ttf_Style latin("DejaVuSans.ttf");
  Layout mixed = ft(cp("A中"), latin.style);
  Layout alone = ft("A", latin.style);
  ASSERT_TRUE(mixed.ok && alone.ok);
  EXPECT_GT(mixed.sets, alone.sets);
  EXPECT_GT(mixed.rect.rb().x, alone.rect.rb().x + 5);

  // With the Chinese face as main font a unit no face has is skipped, pen unchanged: a
  // noncharacter, which no font maps (a private-use unit is in some installed fonts).
  Layout none = ft("\\U+FDD0", simsun.style);
  EXPECT_FALSE(none.ok);
  Layout none_a = ft("\\U+FDD0A", simsun.style);
  Layout a = ft("A", simsun.style);
  ASSERT_TRUE(none_a.ok && a.ok);
  EXPECT_NEAR(none_a.advance, a.advance, 1e-9);

  // A file that is nowhere is drawn with the default TrueType face.
  Ttf_Style missing("nosuchfont.ttf");
  EXPECT_TRUE(ft(cp("中"), missing.style).ok);
  EXPECT_FALSE(ft("", missing.style).ok);
}

// A fonts folder of the test's own holding copies of DejaVu Sans under the names given, so
// that what the names find does not depend on the fonts the machine has installed.
struct Face_Copies {
  explicit Face_Copies(std::initializer_list<const char*> names) {
    const std::string dejavu = gx_ttf_font_path("DejaVuSans.ttf");
    std::ifstream in(dejavu, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ok = !bytes.empty();
    for (const char* name : names) fonts.write(name, bytes);
  }
  Fonts_Dir fonts;
  bool ok = false;
};

// A face under a symbol font's name that has no symbol map keeps the bytes as ordinary
// characters instead of sending them into the symbol area.
TEST(FtLayout, ASymbolFontNameWithoutASymbolMapKeepsOrdinaryCharacters) {
  Face_Copies faces{"SYMBOL.TTF", "plain.ttf"};
  ASSERT_TRUE(faces.ok) << "DejaVu Sans (fonts-dejavu-core) is not found";
  Ttf_Style symbol("SYMBOL.TTF"), plain("plain.ttf");
  Layout sym = ft("ab", symbol.style), ordinary = ft("ab", plain.style);
  ASSERT_TRUE(sym.ok && ordinary.ok);
  EXPECT_EQ(sym.pts, ordinary.pts);
}

TEST(FtLayout, BlanksDrawNothingButAdvance) {
  Ttf_Style latin("DejaVuSans.ttf");
  Layout blank = ft("  ", latin.style);
  EXPECT_FALSE(blank.ok);
  Layout a = ft("A", latin.style), a_blank = ft("A  ", latin.style);
  ASSERT_TRUE(a.ok && a_blank.ok);
  EXPECT_GT(blank.advance, 0.0);
  EXPECT_NEAR(a_blank.advance, a.advance + blank.advance, 1e-9);
}

TEST(FtLayout, HalfWidthFacesAdvanceHalfForSingleByteCharacters) {
  // The three names find one face: only the names differ.
  Face_Copies faces{"simli.ttf", "SIMYOU.TTF", "full.ttf"};
  ASSERT_TRUE(faces.ok) << "DejaVu Sans (fonts-dejavu-core) is not found";
  Ttf_Style half("simli.ttf"), youyuan("SIMYOU.TTF"), full("full.ttf");
  for (Ttf_Style* s : {&half, &youyuan}) {
    Layout a = ft("AA", s->style), a_full = ft("AA", full.style);
    ASSERT_TRUE(a.ok && a_full.ok);
    EXPECT_NEAR(a.advance, a_full.advance / 2, 0.01);
    Layout zh = ft(cp("中"), s->style), zh_full = ft(cp("中"), full.style);
    EXPECT_NEAR(zh.advance, zh_full.advance, 1e-9);  // not halved from 256 up
  }
}

TEST(FtLayout, VerticalTextStacksItsGlyphsAndItsUnderlines) {
  Ttf_Style v("simsun.ttc", GX_Text_Style::style_vertical);
  Layout one = ft(cp("%%u中"), v.style);
  Layout two = ft(cp("%%u中中"), v.style);
  ASSERT_TRUE(one.ok && two.ok);
  EXPECT_EQ(two.advance, 0);
  const double em = 4096 * 0.000337890625 * 10;
  // The second glyph lies one em below the first, and so does its underline.
  EXPECT_NEAR(one.rect.rb().y - two.rect.rb().y, em, 0.5);
  EXPECT_NEAR(two.rect.rb().x - two.rect.lt().x, one.rect.rb().x - one.rect.lt().x, 1e-6);
  // Horizontal text keeps both underlines on one line.
  Ttf_Style h("simsun.ttc");
  Layout flat = ft(cp("%%u中中"), h.style);
  Layout flat1 = ft(cp("%%u中"), h.style);
  EXPECT_NEAR(flat.rect.rb().y, flat1.rect.rb().y, 1e-6);
}

// Glyph outlines are kept once loaded: a glyph met again is its first outline moved to the
// pen, and a layout from kept outlines gives the very points of one from fresh faces.
TEST(FtLayout, KeptGlyphOutlinesLayOutLikeFreshOnes) {
  Ttf_Style s("DejaVuSans.ttf");
  Layout o = ft("O", s.style), oa = ft("OA", s.style), warm = ft("OAO", s.style);
  gx_ft_release_faces();
  Layout cold = ft("OAO", s.style);
  ASSERT_TRUE(o.ok && oa.ok && warm.ok && cold.ok);
  ASSERT_EQ(warm.pts.size(), cold.pts.size());
  for (size_t i = 0; i < warm.pts.size(); ++i) {
    EXPECT_EQ(warm.pts[i].x, cold.pts[i].x) << i;
    EXPECT_EQ(warm.pts[i].y, cold.pts[i].y) << i;
  }
  const size_t n = o.pts.size(), last = warm.pts.size() - n;
  ASSERT_GT(warm.pts.size(), 2 * n);
  for (size_t i = 0; i < n; ++i) {
    EXPECT_NEAR(warm.pts[last + i].x, o.pts[i].x + oa.advance, 1e-9) << i;
    EXPECT_NEAR(warm.pts[last + i].y, o.pts[i].y, 1e-9) << i;
  }
}

TEST(FtLayout, CurveStepsComeFromTheSettingsWithOrWithoutAnOperation) {
  Ttf_Style s("DejaVuSans.ttf");
  Layout dflt = ft("O", s.style);  // no active operation: the process defaults (2 steps)
  GX_Basic_Context ctx;
  gx_context::Scope scope(&ctx);
  ctx.settings().set_long_val(gx_setting::long_ttf_outline, 0);
  Layout poly = ft("O", s.style);
  ctx.settings().set_long_val(gx_setting::long_ttf_outline, 8);
  Layout fine = ft("O", s.style);
  ASSERT_TRUE(dflt.ok && poly.ok && fine.ok);
  EXPECT_LT(poly.pts.size(), dflt.pts.size());
  EXPECT_LT(dflt.pts.size(), fine.pts.size());
  EXPECT_EQ(poly.sets, 2);
}

TEST(TtfLibrary, OutlinesFromTheSurfaceAreCachedAndPlaced) {
  GX_TTF_Library lib("simsun.ttc");
  EXPECT_NE(std::string(lib.name().to_cp936()), "Arial");
  EXPECT_EQ(std::string(GX_TTF_Library("nosuchfont.ttf").name().to_cp936()), "Arial");

  Zy_Void_List out;
  Zy_Pt pos(0, 0, 0);
  EXPECT_TRUE(lib.char_2_ptlist(32, out, pos, 10, 1, false));
  EXPECT_NEAR(pos.x, 6.7, 1e-9);
  EXPECT_TRUE(lib.char_2_ptlist(0xA1A1, out, pos, 10, 1, true));
  EXPECT_NEAR(pos.y, -6.7, 1e-9);
  EXPECT_EQ(out.count(), 0);
  EXPECT_FALSE(lib.char_2_ptlist(0, out, pos, 10, 1, false));

  const uint32_t zhong = 0xD6D0;  // 中 in code page 936
  pos = Zy_Pt(0, 0, 0);
  ASSERT_TRUE(lib.char_2_ptlist(zhong, out, pos, 57, 1, false));
  std::vector<Stroke> strokes = take_strokes(out);
  ASSERT_FALSE(strokes.empty());
  double right = 0;
  for (const Stroke& s : strokes)
    for (const Zy_Pt& p : s) right = std::max(right, p.x);
  EXPECT_NEAR(pos.x, right * 1.1, 1e-6);  // at h 57 one font unit is one drawing unit
  EXPECT_GT(lib.height(), 1.0);

  // Vertical text moves down, not right.
  pos = Zy_Pt(0, 0, 0);
  ASSERT_TRUE(lib.char_2_ptlist(zhong, out, pos, 10, 1, true));
  take_strokes(out);
  EXPECT_EQ(pos.x, 0);
  EXPECT_LT(pos.y, -10);

  GX_Object* copy = nullptr;
  ASSERT_TRUE(lib.copy_to(copy));
  EXPECT_EQ(static_cast<GX_TTF_Library*>(copy)->height(), lib.height());
  delete copy;
  GX_Text_Style not_a_library;
  GX_Object* wrong = &not_a_library;
  EXPECT_FALSE(lib.copy_to(wrong));
}

TEST(TtfLibrary, OutlinesByTextTakeTheFirstCharacter) {
  GX_TTF_Library lib("simsun.ttc");
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  HFONT font = CreateFontA(80, 0, 0, 0, FW_DONTCARE, 0, 0, 0, DEFAULT_CHARSET, OUT_STROKE_PRECIS,
                           CLIP_STROKE_PRECIS, DRAFT_QUALITY, FF_MODERN | FIXED_PITCH,
                           lib.name().to_cp936().c_str());
  HGDIOBJ old = SelectObject(dc, font);
  auto same = [&](const std::unique_ptr<GX_TTF_Outline>& a, long code) {
    std::unique_ptr<GX_TTF_Outline> b = CreateOutline(dc, code);
    if (!a || !b || a->GetContourCount() != b->GetContourCount()) return false;
    for (int i = 0; i < a->GetContourCount(); ++i)
      if (a->GetContour(i).size() != b->GetContour(i).size()) return false;
    return a->GetContourCount() > 0;
  };
  EXPECT_TRUE(same(CreateOutline(dc, cp("中文").c_str()), 0xD6D0));
  EXPECT_TRUE(same(CreateOutline(dc, "Ab"), 'A'));
  EXPECT_EQ(CreateOutline(dc, ""), nullptr);
  EXPECT_EQ(CreateOutline(dc, static_cast<const char*>(nullptr)), nullptr);

  std::vector<std::vector<Zy_Pt>> strokes;
  Zy_Pt end(1, 1, 1);
  ttfrender_to_ptsets(dc, nullptr, strokes, end);
  EXPECT_TRUE(strokes.empty());
  EXPECT_EQ(end.x, 1.0);
  EXPECT_EQ(end.y, 1.0);
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
}

TEST(TtfLibrary, StrokeLayoutSignsReachTheLibraryAsAnsiCodes) {
  Ttf_Style s("simsun.ttc");
  for (const char* sign : {"%%d", "%%p", "%%c"}) {
    GX_Draw_Lines_Sets node;
    Zy_Pt pen(0, 0, 0);
    EXPECT_TRUE(text_2_ptsets(sign, &pen, &s.style, &node, nullptr, nullptr, nullptr)) << sign;
    EXPECT_GT(node.total_count(), 0) << sign;
  }
}

TEST(TtfLibrary, NativeOutlinesBecomeBezierControlPolygons) {
  // A triangle (0,0) (10,0) (10,10) as a line record, then a record that runs past the end.
  std::vector<uint8_t> buf(16 + 4 + 2 * 8);
  auto fx = [](int v) { return int32_t(v) * 65536; };
  auto put32 = [&](size_t at, int32_t v) { std::memcpy(buf.data() + at, &v, 4); };
  put32(0, int32_t(buf.size()));
  put32(4, 24);
  put32(8, fx(0));
  put32(12, fx(0));
  uint16_t rec[2] = {1, 2};
  std::memcpy(buf.data() + 16, rec, 4);
  put32(20, fx(10));
  put32(24, fx(0));
  put32(28, fx(10));
  put32(32, fx(10));
  GX_TTF_Outline o;
  o.Create(buf.data(), buf.size());
  ASSERT_EQ(o.GetContourCount(), 1);
  const std::vector<POINT>& c = o.GetContour(0);
  // new, previous, new per corner, then the closing corner the same way; y is negated.
  const std::vector<std::pair<int, int>> want = {{0, 0},   {10, 0},   {0, 0},  {10, 0},
                                                 {10, -10}, {10, 0},  {10, -10}, {0, 0},
                                                 {10, -10}, {0, 0}};
  ASSERT_EQ(c.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(c[i].x, want[i].first) << i;
    EXPECT_EQ(c[i].y, want[i].second) << i;
  }
  // A polygon or record claiming more bytes than there are ends the walk.
  put32(0, 4096);
  o.Create(buf.data(), buf.size());
  EXPECT_EQ(o.GetContourCount(), 0);
  put32(0, int32_t(buf.size()));
  rec[1] = 500;
  std::memcpy(buf.data() + 16, rec, 4);
  o.Create(buf.data(), buf.size());
  ASSERT_EQ(o.GetContourCount(), 1);
  EXPECT_EQ(o.GetContour(0).size(), 1u);
}

TEST(TtfText, AStyleNamingATrueTypeFaceDrawsFilledGlyphs) {
  Fonts_Dir fonts;
  GX_Text_Style style("S", "simhei.ttf", "gbcbig.shx", 40, 1, 0, 0, 0, 0);
  ASSERT_NE(style.font_lib(), nullptr);
  EXPECT_TRUE(style.font_lib()->is_ttf_font());
  GX_Text text(Zy_Pt(0, 0, 0), GX_String(cp("中").c_str()));
  text.init_text_style(&style);
  text.build_draw();
  auto* node = dynamic_cast<GX_Draw_Lines_Sets*>(text.draw_node());
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->closed());

  Zy_Qdc q;
  ASSERT_TRUE(q.resize(80, 80));
  RECT all{0, 0, 80, 80};
  q.SetColor(0, false);
  q.FillRect(all);
  // Glyph space to pixels: 1 unit a pixel, the glyph's box moved into the bitmap.
  const Zy_Rect& r = text.rect();
  Zy_Tran view = translate_transf(Zy_Vec(-r.lt().x + 10, -std::min(r.lt().y, r.rb().y) + 10, 0));
  node->draw(q.GetDC(), view, nullptr);
  int lit = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x) lit += (GetPixel(q.GetDC(), x, y) & 0xFFFFFF) != 0;
  // A filled 中 covers far more than its outline would.
  EXPECT_GT(lit, 300);
  EXPECT_EQ(GetPixel(q.GetDC(), 2, 2) & 0xFFFFFF, 0u);
}

// Lit pixels of a text drawn on black, its extents moved into an 80-pixel square.
int lit_pixels(GX_Text& text) {
  Zy_Qdc q;
  if (!q.resize(80, 80)) return -1;
  RECT all{0, 0, 80, 80};
  q.SetColor(0, false);
  q.FillRect(all);
  const Zy_Rect& r = text.rect();
  Zy_Tran view = scale_transf(1.0, -1.0, 1.0) *
                 translate_transf(Zy_Vec(-r.lt().x + 10, std::max(r.lt().y, r.rb().y) + 10, 0));
  text.draw(nullptr, q, view);
  int lit = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x) lit += (GetPixel(q.GetDC(), x, y) & 0xFFFFFF) != 0;
  return lit;
}

TEST(TtfText, ABackgroundPatternFillsTheGlyphOutlinesWithItsLines) {
  Fonts_Dir fonts;
  GX_Text_Style style("S", "simhei.ttf", "gbcbig.shx", 40, 1, 0, 0, 0, 0);
  auto make = [&](const char* pattern) {
    auto t = std::make_unique<GX_Text>(Zy_Pt(0, 0, 0), GX_String(cp("中").c_str()));
    t->init_text_style(&style);
    t->general().color(0x00FF00);
    if (pattern) t->set_string(gx_prop::prop_text_user_pattern, pattern, 0);
    t->build_draw();
    return t;
  };
  std::unique_ptr<GX_Text> filled = make(nullptr), lines = make("45,0,0,0,3"),
                           solid = make("SOLID");
  auto* node = dynamic_cast<GX_Draw_Lines_Sets*>(lines->draw_node());
  ASSERT_NE(node, nullptr);
  EXPECT_FALSE(node->closed());
  // One loop per glyph contour, filled with the pattern's lines.
  EXPECT_EQ(lines->htype()->loop_list().count(), node->set_count());
  EXPECT_GT(lines->htype()->ptsets_list().count(), 5);
  EXPECT_TRUE(dynamic_cast<GX_Draw_Lines_Sets*>(solid->draw_node())->closed());
  EXPECT_TRUE(solid->htype()->loop_list().is_empty());

  const int full = lit_pixels(*filled), hatched = lit_pixels(*lines);
  EXPECT_EQ(lit_pixels(*solid), full);
  // Lines inside the outlines: more than the outline alone, less than the filled glyph.
  GX_Basic_Context ctx;
  {
    gx_context::Scope scope(&ctx);
    ctx.settings().set_bool_val(gx_setting::flag_text_display, true);
    std::unique_ptr<GX_Text> bare = make(nullptr);
    EXPECT_FALSE(dynamic_cast<GX_Draw_Lines_Sets*>(bare->draw_node())->closed());
    const int outline = lit_pixels(*bare);
    EXPECT_GT(hatched, outline + 40);
    EXPECT_LT(hatched, full - 100);
  }

  // The lines move with the text, and a copy takes the pattern along.
  lines->translate(translate_transf(Zy_Vec(100, 0, 0)), 1);
  auto* first = static_cast<Zy_Pt_Sets*>(lines->htype()->ptsets_list().head()->data());
  EXPECT_GT(first->points()[0].x, 90);
  GX_Object* c = nullptr;
  ASSERT_TRUE(lines->copy_to(c));
  std::unique_ptr<GX_Text> copy(static_cast<GX_Text*>(c));
  EXPECT_EQ(copy->htype()->string_list(), lines->htype()->string_list());
  copy->build_draw();
  EXPECT_EQ(copy->htype()->loop_list().count(), node->set_count());
}

TEST(TtfText, StoredOutlinesAreFilledAgainWhenRead) {
  Fonts_Dir fonts;
  GX_Text_Style style("S", "simhei.ttf", "gbcbig.shx", 40, 1, 0, 0, 0, 0);
  for (const char* pattern : {"", "45,0,0,0,3"}) {
    GX_Text text(Zy_Pt(0, 0, 0), GX_String(cp("中").c_str()));
    text.init_text_style(&style);
    if (*pattern) text.set_string(gx_prop::prop_text_user_pattern, pattern, 0);
    text.build_draw();
    GX_Drawing source;  // keeps display data: the outlines travel with the record
    Record_Writer w;
    w.io.drawing(&source);
    ASSERT_EQ(text.serialize(w.io), gx_result::ok);
    GX_Drawing d;
    ASSERT_EQ(read_into(d, w.bytes()), gx_result::ok);
    auto* read = only_entity<GX_Text>(d);
    ASSERT_NE(read, nullptr);
    auto* node = dynamic_cast<GX_Draw_Lines_Sets*>(read->draw_node());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->closed(), !*pattern) << pattern;
    EXPECT_EQ(read->htype()->loop_list().count(), *pattern ? node->set_count() : 0) << pattern;
  }
}

}  // namespace

namespace {

// A TrueType text's characters that neither its face nor the Chinese fallback has come from
// the installed face that has them, as a stroke text's do: Arabic, a check mark and a
// character beyond U+FFFF each draw as one glyph, not as boxes. The euro sign byte is one
// character of its own, in the middle and at the end.
TEST(FtLayout, CharactersTheFacesLackComeFromAnInstalledFace) {
  Ttf_Style latin("LiberationSans-Regular.ttf");
  const Layout box = ft("\\U+FDD0", latin.style);  // a noncharacter no face has: the box
  ASSERT_TRUE(box.ok);
  const struct {
    const char* text;
    unsigned u;
  } cases[] = {{"\\U+0627", 0x627}, {"\\U+2713", 0x2713}, {"\\U+0001F600", 0x1F600}};
  for (const auto& c : cases) {
    const Layout one = ft(c.text, latin.style);
    ASSERT_TRUE(one.ok) << c.text;
    EXPECT_NE(one.pts, box.pts) << c.text;
    // One glyph: neither two boxes nor a glyph and a box.
    EXPECT_LT(one.advance, 1.6 * box.advance + 10) << c.text;
    const Layout twice = ft(std::string(c.text) + c.text, latin.style);
    EXPECT_EQ(twice.pts.size(), 2 * one.pts.size()) << c.text;
  }
  // The halves older text held read as the same one character.
  EXPECT_EQ(ft("\\U+D83D\\U+DE00", latin.style).pts, ft("\\U+0001F600", latin.style).pts);

  const struct {
    const char* bytes;
    const char* escaped;
  } euro[] = {{"Price \x80" "100 net", "Price \\U+20AC100 net"}, {"A\x80", "A\\U+20AC"}};
  for (const auto& e : euro) {
    const Layout bytes = ft(e.bytes, latin.style), escaped = ft(e.escaped, latin.style);
    ASSERT_TRUE(bytes.ok) << e.escaped;
    EXPECT_EQ(bytes.pts, escaped.pts) << e.escaped;
    EXPECT_NEAR(bytes.advance, escaped.advance, 1e-9) << e.escaped;
  }
  EXPECT_GT(ft("A\x80", latin.style).advance, ft("A", latin.style).advance + 2);
  EXPECT_EQ(gx_ttf_units("1\x80" "2", false, true), u"1\u20AC" "2");
}

}  // namespace
