// Golden images: texts and dimensions drawn on the quick surface and compared with small PNG
// fixtures in tests/text/golden. A pixel counts as different when a channel is off by more
// than kChannelSlack; a picture passes with few such pixels, so a FreeType or font update that
// moves an edge by a pixel does not fail it, while a missing fill, pattern, arrow or colour
// does. ZY_UPDATE_GOLDEN=1 writes the fixtures again (look at them before committing).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/text/gx_dim_geometry.h"
#include "kernel/text/gx_dimension.h"
#include "kernel/text/gx_leader.h"
#include "kernel/text/gx_mtext.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_text_style.h"
#include "kernel/text/gx_tolerance.h"
#include "platform/codec.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"
#include "zyimage/cx_image.h"

namespace {

constexpr int kWidth = 160, kHeight = 80;
constexpr int kChannelSlack = 64;

// The entity's extents fitted into the picture with a margin, y up.
Zy_Tran fit(const Zy_Rect& r) {
  const double x0 = std::min(r.lt().x, r.rb().x), x1 = std::max(r.lt().x, r.rb().x);
  const double y0 = std::min(r.lt().y, r.rb().y), y1 = std::max(r.lt().y, r.rb().y);
  const double s = std::min((kWidth - 16) / std::max(x1 - x0, 1e-6), (kHeight - 16) / std::max(y1 - y0, 1e-6));
  return translate_transf(Zy_Vec(-(x0 + x1) / 2, -(y0 + y1) / 2, 0)) * scale_transf(s, -s, 1.0) *
         translate_transf(Zy_Vec(kWidth / 2.0, kHeight / 2.0, 0));
}

std::string fixture(const std::string& name) { return std::string(ZY_GOLDEN_DIR) + "/" + name + ".png"; }

// Draws the entity on black and compares with (or, when asked, writes) its fixture.
void check_golden(const std::string& name, GX_Drawable& e) {
  Zy_Qdc q;
  ASSERT_TRUE(q.resize(kWidth, kHeight));
  RECT all{0, 0, kWidth, kHeight};
  q.SetColor(0, false);
  q.FillRect(all);
  Zy_Tran view = fit(e.rect());
  e.draw(nullptr, q, view);
  CxImage drawn;
  ASSERT_NE(drawn.Create(kWidth, kHeight, 24), nullptr);
  int lit = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const COLORREF c = GetPixel(q.GetDC(), x, y) & 0xFFFFFF;
      lit += c != 0;
      drawn.SetPixelColor(x, kHeight - 1 - y, c);
    }
  ASSERT_GT(lit, 20) << name << ": nothing drawn";
  const char* update = std::getenv("ZY_UPDATE_GOLDEN");
  if (update && *update == '1') {
    ASSERT_TRUE(drawn.Save(fixture(name).c_str(), CXIMAGE_FORMAT_PNG)) << name;
    return;
  }
  CxImage want;
  ASSERT_TRUE(want.Load(fixture(name).c_str(), CXIMAGE_FORMAT_PNG))
      << fixture(name) << " is missing; ZY_UPDATE_GOLDEN=1 makes it";
  ASSERT_EQ(want.GetWidth(), DWORD(kWidth));
  ASSERT_EQ(want.GetHeight(), DWORD(kHeight));
  int differ = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const RGBQUAD a = drawn.GetPixelColor(x, y, false), b = want.GetPixelColor(x, y, false);
      if (std::abs(a.rgbRed - b.rgbRed) > kChannelSlack || std::abs(a.rgbGreen - b.rgbGreen) > kChannelSlack ||
          std::abs(a.rgbBlue - b.rgbBlue) > kChannelSlack)
        ++differ;
    }
  // A few edge pixels may move; a lost fill or piece moves far more.
  EXPECT_LE(differ, std::max(6, lit / 25)) << name << ": " << differ << " of " << lit << " lit pixels differ";
}

// Texts are code-page-936 bytes.
std::unique_ptr<GX_Text> text(const char* cp936, const char* font, double angle) {
  GX_Text_Style style("S", font, "gbcbig.shx", 10, 1, 0, angle, 0, 0);
  auto t = std::make_unique<GX_Text>(Zy_Pt(0, 0, 0), GX_String(cp936));
  t->init_text_style(&style);
  t->general().color(0x00FFFF);
  return t;
}

TEST(Golden, Texts) {
  std::unique_ptr<GX_Text> shx = text("%%uAb 12%%u %%c3.5%%d", "txt.shx", 0.2);
  shx->build_draw();
  check_golden("text_shx", *shx);

  std::unique_ptr<GX_Text> ttf = text("Ag", "DejaVuSans.ttf", 0.0);
  ttf->build_draw();
  check_golden("text_ttf_filled", *ttf);

  std::unique_ptr<GX_Text> cjk = text(zy::utf8_to_cp936("中文").c_str(), "simsun.ttc", 0.0);
  cjk->set_string(gx_prop::prop_text_user_pattern, "45,0,0,0,1.5", 0);
  cjk->build_draw();
  check_golden("text_ttf_pattern", *cjk);
}

// A title block's texts, Latin and Cyrillic, in the fallback text font; and a paragraph of
// Chinese and Latin whose font code names a text font and a big font.
TEST(Golden, FallbackFontTexts) {
  GX_Mtext block(Zy_Pt(0, 0), zy::utf8_to_cp936("DRAWN BY: Smith\\PЧертёж № 42-Б\\PScale 1:50").c_str());
  GX_Text_Style txt("S", "txt.shx", nullptr, 10, 1, 0, 0, 0, 0);
  txt.copy_to(block.text_style());
  block.set_base_ht(5);
  block.general().color(0x00FFFF);
  block.build_draw();
  check_golden("title_block", block);

  GX_Mtext mixed(Zy_Pt(0, 0),
                 zy::utf8_to_cp936("{\\Fsimplex.shx,gbcbig.shx;天正单行文字输入 Plate-42}").c_str());
  txt.copy_to(mixed.text_style());
  mixed.set_base_ht(5);
  mixed.general().color(0x00FFFF);
  mixed.build_draw();
  check_golden("paragraph_font_pair", mixed);
}

TEST(Golden, Dimensions) {
  GX_Dimension rotated;
  rotated.dim_pt2(Zy_Pt(0, 0));
  rotated.dim_pt3(Zy_Pt(40, 0));
  rotated.definition_pt(Zy_Pt(40, 12));
  rotated.text_mid(Zy_Pt(20, 14));
  rotated.build_draw();
  check_golden("dim_rotated", rotated);

  // The user's text in place of the value, which "<>" brings back.
  GX_Dimension overridden;
  overridden.dim_pt2(Zy_Pt(0, 0));
  overridden.dim_pt3(Zy_Pt(40, 0));
  overridden.definition_pt(Zy_Pt(40, 12));
  overridden.text_mid(Zy_Pt(20, 14));
  overridden.string() = "W=<>";
  overridden.build_draw();
  check_golden("dim_override", overridden);

  GX_Dimension angular;
  angular.flag(gx_dim_geom::kind_angular_3_points);
  angular.dim_pt4(Zy_Pt(0, 0));
  angular.dim_pt2(Zy_Pt(40, 0));
  angular.dim_pt3(Zy_Pt(20, 30));
  angular.definition_pt(Zy_Pt(25, 10));
  angular.build_draw();
  check_golden("dim_angular", angular);

  const Zy_Pt pts[2] = {Zy_Pt(0, 0), Zy_Pt(20, 10)};
  GX_Leader leader(2, pts);
  leader.arrow_head(true);
  leader.show_number(true);
  leader.number(7);
  leader.base_pt(Zy_Pt(24, 10));
  leader.build_draw();
  check_golden("leader_number", leader);

  GX_Tolerance frame(Zy_Pt(0, 0), "{\\Fgdt;j}%%v0.05%%vA");
  frame.set_height(3.0);
  frame.build_draw();
  check_golden("tolerance", frame);
}


// Leaders and paragraphs drawn together into one frame, compared pixel for pixel: how they keep
// their display may change, what they paint may not. The fixture holds what they painted
// before; ZY_UPDATE_GOLDEN=1 writes it again.
TEST(Golden, LeadersAndParagraphsPaintExactlyAsBefore) {
  constexpr int w = 320, h = 256;
  std::vector<std::unique_ptr<GX_Drawable>> all;
  const Zy_Pt straight[3] = {Zy_Pt(2, 2), Zy_Pt(12, 14), Zy_Pt(30, 14)};
  const Zy_Pt curve[4] = {Zy_Pt(40, 2), Zy_Pt(48, 12), Zy_Pt(60, 8), Zy_Pt(70, 18)};
  const Zy_Pt plain[2] = {Zy_Pt(5, 40), Zy_Pt(25, 30)};
  const Zy_Pt numbered[2] = {Zy_Pt(62, 28), Zy_Pt(70, 36)};
  struct Leader_Case {
    const Zy_Pt* pts;
    int count;
    bool line, arrow, number;
    COLORREF colour;
  };
  for (const Leader_Case& c : {Leader_Case{straight, 3, true, true, false, 0x00FFFF},
                               Leader_Case{curve, 4, false, true, false, 0xFF00FF},
                               Leader_Case{plain, 2, true, false, false, 0x00FF00},
                               Leader_Case{numbered, 2, true, true, true, 0xFFFF00}}) {
    auto l = std::make_unique<GX_Leader>(c.count, c.pts);
    l->is_line(c.line);
    l->arrow_head(c.arrow);
    l->dim_style().real_val(gx_dim::DIMASZ, 2.0);
    l->dim_style().color(gx_dim::DIMCLRD, int32_t(c.colour));
    if (c.number) {
      l->show_number(true);
      l->number(4);
      l->base_pt(Zy_Pt(80, 40));
    }
    l->build_draw();
    all.push_back(std::move(l));
  }
  GX_Text_Style txt("S", "txt.shx", nullptr, 10, 1, 0, 0, 0, 0);
  struct Paragraph_Case {
    Zy_Pt at;
    const char* text;
    double width;
    Zy_Pt dir;
  };
  for (const Paragraph_Case& c :
       {Paragraph_Case{Zy_Pt(5, 75), "Paragraph 7\\Pwith a second line of text", 40, Zy_Pt(1, 0)},
        Paragraph_Case{Zy_Pt(60, 60), "{\\C1;Red} and {\\H1.5x;tall} words wrapped", 30, Zy_Pt(1, 0.3)}}) {
    auto m = std::make_unique<GX_Mtext>(c.at, c.text);
    txt.copy_to(m->text_style());
    m->set_base_ht(2.5);
    m->set_width(c.width);
    m->direction(c.dir);
    m->general().color(0xFFFFFF);
    m->build_draw();
    all.push_back(std::move(m));
  }
  Zy_Rect box = all.front()->rect();
  for (const auto& e : all) box.add_rect(e->rect());
  Zy_Qdc q;
  ASSERT_TRUE(q.resize(w, h));
  RECT whole{0, 0, w, h};
  q.SetColor(0, false);
  q.FillRect(whole);
  const double x0 = std::min(box.lt().x, box.rb().x), x1 = std::max(box.lt().x, box.rb().x);
  const double y0 = std::min(box.lt().y, box.rb().y), y1 = std::max(box.lt().y, box.rb().y);
  const double k = std::min((w - 8) / (x1 - x0), (h - 8) / (y1 - y0));
  Zy_Tran view = translate_transf(Zy_Vec(-x0, -y1, 0)) * scale_transf(k, -k, 1.0) *
                 translate_transf(Zy_Vec(4, 4, 0));
  for (const auto& e : all) e->draw(nullptr, q, view);
  CxImage drawn;
  ASSERT_NE(drawn.Create(w, h, 24), nullptr);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) drawn.SetPixelColor(x, h - 1 - y, GetPixel(q.GetDC(), x, y) & 0xFFFFFF);
  const char* update = std::getenv("ZY_UPDATE_GOLDEN");
  if (update && *update == '1') {
    ASSERT_TRUE(drawn.Save(fixture("annotations_frame").c_str(), CXIMAGE_FORMAT_PNG));
    return;
  }
  CxImage want;
  ASSERT_TRUE(want.Load(fixture("annotations_frame").c_str(), CXIMAGE_FORMAT_PNG));
  ASSERT_EQ(want.GetWidth(), DWORD(w));
  ASSERT_EQ(want.GetHeight(), DWORD(h));
  int differ = 0, first_x = -1, first_y = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const RGBQUAD a = drawn.GetPixelColor(x, y, false), b = want.GetPixelColor(x, y, false);
      if (a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue) continue;
      if (differ++ == 0) {
        first_x = x;
        first_y = y;
      }
    }
  EXPECT_EQ(differ, 0) << "first at " << first_x << "," << first_y;
}

}  // namespace
