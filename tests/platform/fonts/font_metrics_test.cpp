/*
 * Checks the metrics of opened fonts against two references: design values read from the matched
 * font file through FreeType, and fixed cell sizes for Chinese faces. The first tests cover how
 * the sign of the requested height selects the em or the whole cell. The later ones cover the
 * reported family and style, horizontal stretching, and the sharing of one opened font between
 * equal requests. Expected design values are scaled by em over units per em, so they hold for
 * whichever file the face resolves to.
 */
#include "font_test_util.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <gtest/gtest.h>

#include <cmath>

namespace zy::fonts {
namespace {

using test::request;

// The design metrics GDI reads, straight from the file, to check the engine against.
struct WinMetrics {
  // Zero doubles as "not read": a file that cannot be opened leaves these defaults in place.
  double upem = 0, win_ascent = 0, win_descent = 0, avg_width = 0;
};

WinMetrics read_win_metrics(const FaceMatch& m) {
  WinMetrics w;
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return w;
  // The index matters for collections, where several faces share one file.
  if (FT_New_Face(lib, m.file.c_str(), m.index, &face) == 0) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    w.upem = face->units_per_EM;
    if (os2) {
      // The table belongs to the face, so its values are copied out before FT_Done_Face releases
      // it.
      w.win_ascent = os2->usWinAscent;
      w.win_descent = os2->usWinDescent;
      w.avg_width = os2->xAvgCharWidth;
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return w;
}

TEST(FontMetrics, HeightSignRulesFollowGdi) {
  struct Case {
    const char* face;
    int32_t height;
  };
  const Case cases[] = {{"Arial", -20},           {"Arial", 22},
                        {"Arial", -7},            {"Arial", 0},
                        {"DejaVu Sans", -16},     {"DejaVu Sans", 16},
                        {"Times New Roman", -33}, {"Times New Roman", 100},
                        {"Courier New", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.height));
    const auto font = open_font(request(c.face, c.height));
    const Metrics& m = font->metrics();
    const WinMetrics w = read_win_metrics(match_face(zy::utf8_to_cp936(c.face), 400, false));
    // Stops here when the file could not be read, since the checks below divide by upem.
    ASSERT_GT(w.upem, 0);
    EXPECT_EQ(m.height, m.ascent + m.descent);
    // Internal leading is the part of the cell beyond the em, so subtracting it recovers the em: a
    // request of -20 must give 20 here, whatever the cell height.
    const int em = m.height - m.internal_leading;
    if (c.height < 0) {
      // Negative: the em square is the height asked; ascent and descent scale with it.
      EXPECT_EQ(em, -c.height);
      EXPECT_EQ(m.ascent, std::lround(w.win_ascent * em / w.upem));
      EXPECT_EQ(m.descent, std::lround(w.win_descent * em / w.upem));
    } else if (c.height > 0) {
      // Positive: the cell (ascent + descent) is the height asked.
      EXPECT_EQ(m.height, c.height);
      // Half a unit is the most that rounding to a whole number can move a value. The em check
      // adds 1e-9 so that an exact half does not fail on floating-point error.
      EXPECT_NEAR(m.ascent, c.height * w.win_ascent / (w.win_ascent + w.win_descent), 0.5);
      EXPECT_NEAR(em, c.height * w.upem / (w.win_ascent + w.win_descent), 0.5 + 1e-9);
    } else {
      EXPECT_EQ(em, 12);  // the default size
    }
    EXPECT_GE(m.internal_leading, 0);
    EXPECT_NEAR(m.ave_char_width, w.avg_width * em / w.upem, 0.5 + 1e-9);
    EXPECT_GE(m.max_char_width, m.ave_char_width);
  }
}

TEST(FontMetrics, ChineseFacesKeepTheCellTheyHaveOnWindows) {
  // The Windows Chinese faces have a cell of one em: a positive height is the em itself, so
  // text drawn through a stand-in keeps its size.
  struct Case {
    const char* face;
    int32_t height;
    Metrics want;
  };
  // Fills only the five fields the table compares; both leadings are checked against zero directly
  // in the loop.
  auto m = [](int32_t h, int32_t a, int32_t d, int32_t ave, int32_t max) {
    Metrics x;
    x.height = h;
    x.ascent = a;
    x.descent = d;
    x.ave_char_width = ave;
    x.max_char_width = max;
    return x;
  };
  // With no internal leading the em equals the cell, so -16 and 16 must give the same metrics. The
  // average width is half the em and the maximum is the full em, as in 40 and 80 for a height of
  // 80, where the ascent and descent of 69 and 11 add up to the cell.
  const Case cases[] = {{"宋体", -16, m(16, 14, 2, 8, 16)},   {"宋体", 16, m(16, 14, 2, 8, 16)},
                        {"黑体", 80, m(80, 69, 11, 40, 80)},  {"新宋体", -12, m(12, 10, 2, 6, 12)},
                        {"楷体_GB2312", 24, m(24, 21, 3, 12, 24)},
                        // An unknown face falls back to the Chinese default, cell and all.
                        {"No Such Face", 16, m(16, 14, 2, 8, 16)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.height));
    const Metrics& got = open_font(request(c.face, c.height))->metrics();
    EXPECT_EQ(got.height, c.want.height);
    EXPECT_EQ(got.ascent, c.want.ascent);
    EXPECT_EQ(got.descent, c.want.descent);
    EXPECT_EQ(got.internal_leading, 0);
    EXPECT_EQ(got.external_leading, 0);
    EXPECT_EQ(got.ave_char_width, c.want.ave_char_width);
    EXPECT_EQ(got.max_char_width, c.want.max_char_width);
  }
  // The CJK glyphs fill that em.
  const auto font = open_font(request("宋体", 80));
  EXPECT_EQ(font->advance(u"中"), 80);
  // The outline must be taller than 64 of the 80 units, which catches a glyph drawn too small
  // inside a correct advance.
  EXPECT_GT(font->path(u"国").boundingRect().height(), 0.8 * 80);
}

TEST(FontMetrics, ReportsTheFamilyUsedAndTheStyleAsked) {
  const auto cjk = open_font(request("宋体", -16, 700, true));
  EXPECT_EQ(cjk->metrics().family, "WenQuanYi Zen Hei");
  EXPECT_EQ(cjk->metrics().weight, 700);
  EXPECT_TRUE(cjk->metrics().italic);
  const auto plain = open_font(request("Arial", -16));
  EXPECT_EQ(plain->metrics().family, "Liberation Sans");
  EXPECT_EQ(plain->metrics().weight, 400);  // 0 means "don't care": a normal weight
  EXPECT_FALSE(plain->metrics().italic);
}

TEST(FontMetrics, WidthScalesOnlyHorizontally) {
  LogFont lf = request("Arial", -40);
  const auto natural = open_font(lf);
  // Doubling the natural average width asks for a horizontal stretch of exactly two, which the
  // advance and outline ratios below must show while the height stays put.
  lf.width = natural->metrics().ave_char_width * 2;
  const auto wide = open_font(lf);
  EXPECT_EQ(wide->metrics().ave_char_width, lf.width);
  EXPECT_EQ(wide->metrics().height, natural->metrics().height);
  const std::u16string text = u"Hamburgefonstiv";
  EXPECT_NEAR(double(wide->advance(text)) / natural->advance(text), 2.0, 0.05);
  const QRectF a = natural->path(u"H").boundingRect();
  const QRectF b = wide->path(u"H").boundingRect();
  EXPECT_NEAR(b.height(), a.height(), 0.01);
  EXPECT_NEAR(b.width() / a.width(), 2.0, 0.05);
  // A negative width counts by its magnitude, so the metrics must report the same positive average
  // as before.
  lf.width = -lf.width;
  EXPECT_EQ(open_font(lf)->metrics().ave_char_width, -lf.width);
}

TEST(FontMetrics, CacheSharesOneRealisationPerRequest) {
  LogFont lf = request("Arial", -18);
  const auto a = open_font(lf);
  lf.escapement = 900;  // rotation is the device context's business
  lf.orientation = 900;
  // Compares the returned handles, not their metrics: an equal request must yield the very same
  // font object. Keeping a alive also means its address cannot be reused by the font opened for
  // -19.
  EXPECT_EQ(open_font(lf), a);
  lf.height = -19;
  EXPECT_NE(open_font(lf), a);
}

}  // namespace
}  // namespace zy::fonts
