#include "font_test_util.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

namespace zy::fonts {
namespace {

using test::request;

TEST(FontText, AdvanceIsTheSumOfGlyphAdvancesWithoutKerning) {
  const auto font = open_font(request("Arial", -40));
  // "AV" and "To" kern in this face; GDI's TextOut does not kern.
  for (const std::u16string pair : {u"AV", u"To", u"Wa"}) {
    EXPECT_EQ(font->advance(pair),
              font->advance(pair.substr(0, 1)) + font->advance(pair.substr(1, 1)));
  }
  EXPECT_EQ(font->advance(u""), 0);
  EXPECT_GT(font->advance(u" "), 0);
  // Whole-pixel steps: ten 'i's are exactly ten times one.
  EXPECT_EQ(font->advance(u"iiiiiiiiii"), 10 * font->advance(u"i"));
}

TEST(FontText, CjkGlyphsAdvanceByTheEmAndHalfWidthInTheMonoFace) {
  const auto cjk = open_font(request("宋体", -24));
  EXPECT_EQ(cjk->advance(u"中文字体"), 4 * 24);
  const auto mono = open_font(request("新宋体", -24));
  EXPECT_EQ(mono->advance(u"中"), 24);
  EXPECT_EQ(mono->advance(u"a"), 12);
  EXPECT_EQ(mono->advance(u"aW中"), 48);
}

TEST(FontText, LatinFacesShowChineseThroughTheDefaultFace) {
  const auto font = open_font(request("Arial", -24));
  EXPECT_EQ(font->advance(u"中"), 24);
  EXPECT_FALSE(font->path(u"中").isEmpty());
  EXPECT_EQ(font->metrics().family, "Liberation Sans");
}

// The glyph box straight from the file, in font units, for comparison.
FT_BBox design_box(const FaceMatch& m, char32_t ch, double* upem) {
  FT_BBox box{};
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return box;
  if (FT_New_Face(lib, m.file.c_str(), m.index, &face) == 0) {
    *upem = face->units_per_EM;
    if (FT_Load_Char(face, ch, FT_LOAD_NO_SCALE) == 0) FT_Outline_Get_BBox(&face->glyph->outline, &box);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return box;
}

TEST(FontText, PathPlacesGlyphsOnTheBaselineWithYDown) {
  struct Case {
    const char* face;
    char16_t ch;
  };
  for (const Case& c : {Case{"Arial", u'H'}, Case{"Arial", u'g'}, Case{"宋体", u'国'},
                        Case{"Times New Roman", u'Q'}}) {
    SCOPED_TRACE(c.face);
    const int em = 100;
    const auto font = open_font(request(c.face, -em));
    double upem = 0;
    const FT_BBox d = design_box(match_face(zy::utf8_to_cp936(c.face), 400, false), c.ch, &upem);
    ASSERT_GT(upem, 0);
    const double s = em / upem;
    const QRectF box = font->path(std::u16string(1, c.ch)).boundingRect();
    EXPECT_NEAR(box.left(), double(d.xMin) * s, 0.05);
    EXPECT_NEAR(box.right(), double(d.xMax) * s, 0.05);
    EXPECT_NEAR(box.top(), -double(d.yMax) * s, 0.05);
    EXPECT_NEAR(box.bottom(), -double(d.yMin) * s, 0.05);
  }
  // The second glyph starts where the first one's advance ends.
  const auto font = open_font(request("Arial", -100));
  const QRectF one = font->path(u"H").boundingRect();
  const QRectF two = font->path(u"HH").boundingRect();
  EXPECT_NEAR(two.right() - one.right(), font->advance(u"H"), 1e-9);
}

TEST(FontText, SyntheticBoldAndObliqueWhenTheFaceHasNone) {
  // The CJK face has one weight and no italic: both are synthesised.
  const auto regular = open_font(request("宋体", -48));
  const auto bold = open_font(request("宋体", -48, 700));
  const auto italic = open_font(request("宋体", -48, 400, true));
  const QRectF r = regular->path(u"l").boundingRect();
  const QRectF b = bold->path(u"l").boundingRect();
  EXPECT_GT(b.width(), r.width() + 1);
  EXPECT_EQ(bold->advance(u"中"), regular->advance(u"中") + 2);  // 48/24 pixels wider
  EXPECT_EQ(bold->metrics().ave_char_width, regular->metrics().ave_char_width + 2);
  // A vertical stem leans right as it rises.
  const QRectF i = italic->path(u"l").boundingRect();
  EXPECT_GT(i.width(), r.width() + 0.15 * r.height());
  EXPECT_EQ(italic->advance(u"l"), regular->advance(u"l"));
}

TEST(FontText, UnderlineAndStrikeOutJoinTheGlyphsUnderTheWindingRule) {
  LogFont lf = request("Arial", -60);
  const auto plain = open_font(lf);
  lf.underline = true;
  lf.strike_out = true;
  const auto lined = open_font(lf);
  const std::u16string text = u"g g";
  const QPainterPath p = plain->path(text);
  const QPainterPath l = lined->path(text);
  const double width = plain->advance(text);
  // Under the space the bars are the only ink.
  const double mid_x = plain->advance(u"g ") - plain->advance(u" ") / 2.0;
  std::vector<int> under_rows;
  int strike = 0;
  for (int y = -60; y <= 20; ++y) {
    const QPointF pt(mid_x, y + 0.5);
    EXPECT_FALSE(p.contains(pt));
    if (l.contains(pt)) {
      if (y >= 0) under_rows.push_back(y);
      else ++strike;
    }
  }
  EXPECT_FALSE(under_rows.empty());
  EXPECT_GE(strike, 1);
  EXPECT_NEAR(l.boundingRect().left(), std::min(0.0, p.boundingRect().left()), 1e-9);
  EXPECT_NEAR(l.boundingRect().right(), width, 1e-9);
  // Where the bar crosses the descender of 'g', the ink stays ink: no hole from opposite
  // windings.
  int crossing = 0;
  for (int y : under_rows) {
    for (double x = 0.25; x < plain->advance(u"g"); x += 0.5) {
      const QPointF pt(x, y + 0.5);
      EXPECT_TRUE(l.contains(pt)) << x << "," << y;
      if (p.contains(pt)) ++crossing;
    }
  }
  EXPECT_GT(crossing, 0);
}

}  // namespace
}  // namespace zy::fonts
