// Paragraph texts: the build through parser and line layout, turning and mirroring, colours,
// property codes, copies, picking, moving and the file record.

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/core/gx_draw_node.h"
#include "kernel/entities/gx_hatch_type.h"
#include "kernel/text/gx_mtext.h"
#include "kernel/text/gx_text_budget.h"
#include "kernel/text/gx_text_pattern_io.h"
#include "platform/ui_service.h"
#include "tests/entities/entity_test_util.h"
#include "tests/text/box_font_util.h"

using namespace gx_prop;

namespace {

// A paragraph of height 2.5 whose own style is the box font.
std::unique_ptr<GX_Mtext> paragraph(const char* text, const Zy_Pt& at = Zy_Pt()) {
  auto m = std::make_unique<GX_Mtext>(at, text);
  GX_Text_Style s = box_style();
  s.copy_to(m->text_style());
  m->set_base_ht(2.5);
  return m;
}

std::vector<std::string> texts(const GX_Mtext& m) {
  std::vector<std::string> out;
  for (const auto& p : m.text_list()) out.push_back(p->string().to_cp936());
  return out;
}

}  // namespace

TEST(Mtext, BuildsPiecesInLines) {
  Box_Fonts fonts;
  auto m = paragraph("ab\\Pcd", Zy_Pt(10, 20));
  m->build_draw();
  EXPECT_EQ(texts(*m), (std::vector<std::string>{"ab", "\n", "cd"}));
  EXPECT_EQ(m->gettext(), "abcd");
  const auto& p = m->text_list();
  expect_pt(p[0]->base_pos(), 10, 17.5);
  EXPECT_DOUBLE_EQ(p[0]->text_style().height(), 2.5);
  EXPECT_LT(p[2]->base_pos().y, 17.5);
  EXPECT_DOUBLE_EQ(p[2]->base_pos().x, 10);
  // The extents are the pieces' strokes: "ab" is 2 x 1.5 wide and 2.5 high.
  expect_pt(m->rect().lt(), 10, 20);
  EXPECT_DOUBLE_EQ(m->rect().rb().x, 13);
  EXPECT_DOUBLE_EQ(m->rect().rb().y, p[2]->base_pos().y);
  // Picking a node finds the paragraph.
  EXPECT_EQ(p[0]->draw_node()->owner(), m.get());

  // No string, no pieces; the extents stay.
  m->string("");
  m->build_draw();
  EXPECT_TRUE(m->text_list().empty());
  EXPECT_DOUBLE_EQ(m->rect().rb().x, 13);
}

TEST(Mtext, WrapsWhenTheBoxHasAWidth) {
  Box_Fonts fonts;
  auto m = paragraph("aa bb cc");
  m->set_width(5.0);  // "aa " is 4.5 wide: each word fits alone
  m->build_draw();
  EXPECT_DOUBLE_EQ(m->text_list()[4]->base_pos().y, m->text_list()[0]->base_pos().y);
  m->set_boxwid(5.0);
  m->build_draw();
  const auto& p = m->text_list();
  ASSERT_EQ(p.size(), 5u);
  EXPECT_LT(p[2]->base_pos().y, p[0]->base_pos().y);
  EXPECT_DOUBLE_EQ(p[2]->base_pos().x, 0);
  EXPECT_LT(p[4]->base_pos().y, p[2]->base_pos().y);

  // A reference width below a sixth of the text height switches wrapping off for good.
  struct Case {
    double width;
    double kept;
  } cases[] = {{1.0, 0.0}, {1.01, 1.01}};
  for (const Case& c : cases) {
    auto w = paragraph("a");
    w->set_base_ht(6.0);
    w->set_width(c.width);
    w->build_draw();
    EXPECT_DOUBLE_EQ(w->width(), c.kept) << c.width;
  }
}

TEST(Mtext, ChineseWrapsBetweenAnyTwoCharacters) {
  const std::string big = generated_font("gbcbig.shx");
  if (big.empty()) GTEST_SKIP() << "the generated big font was not made";
  const Bytes bytes = read_file(big);
  Box_Fonts fonts;
  fonts.write("gbcbig.shx", std::string(bytes.begin(), bytes.end()));
  auto cjk = paragraph("\xD6\xD0\xCE\xC4\xD6\xD0\xCE\xC4");
  cjk->text_style().big_font_lib("gbcbig.shx");
  cjk->set_boxwid(1);
  cjk->build_draw();
  const auto& p = cjk->text_list();
  ASSERT_EQ(p.size(), 4u);
  const double w = p[0]->space_len();
  ASSERT_GT(w, 0.0);
  EXPECT_DOUBLE_EQ(p[3]->base_pos().y, p[0]->base_pos().y);
  // Room for two and a half: the third character starts the second line.
  cjk->set_width(2.5 * w);
  cjk->build_draw();
  EXPECT_DOUBLE_EQ(p[1]->base_pos().y, p[0]->base_pos().y);
  EXPECT_LT(p[2]->base_pos().y, p[0]->base_pos().y);
  EXPECT_DOUBLE_EQ(p[2]->base_pos().x, 0.0);
  EXPECT_DOUBLE_EQ(p[3]->base_pos().y, p[2]->base_pos().y);
}

TEST(Mtext, DirectionTurnsAndBackwardsMirrors) {
  Box_Fonts fonts;
  struct Case {
    Zy_Pt dir;
    double angle;
  } cases[] = {
      {Zy_Pt(0, 0, 0), 0.0},  // no direction means no turn, not a quarter turn
      {Zy_Pt(1, 0, 0), 0.0},           {Zy_Pt(2, 0, 0), 0.0}, {Zy_Pt(0, 1, 0), M_PI / 2},
      {Zy_Pt(1, 1, 0), M_PI / 4},  // the direction's own angle, whatever its length
      {Zy_Pt(0, -3, 0), 3 * M_PI / 2},
  };
  for (const Case& c : cases) {
    auto m = paragraph("ab");
    m->direction(c.dir);
    EXPECT_NEAR(m->get_real(prop_text_direction, 0), c.angle, 1e-12);
    m->build_draw();
    const GX_Text& p = *m->text_list()[0];
    EXPECT_NEAR(std::cos(p.text_style().angle()), std::cos(c.angle), 1e-12);
    EXPECT_NEAR(std::sin(p.text_style().angle()), std::sin(c.angle), 1e-12);
    // The piece's insertion point (0, -2.5) turns about the paragraph's.
    expect_pt(p.base_pos(), 2.5 * std::sin(c.angle), -2.5 * std::cos(c.angle), 0, 1e-9);
  }
  auto m = paragraph("ab");
  for (double a : {M_PI / 2, 3 * M_PI / 2}) {
    m->set_real(prop_text_direction, a, 0);
    EXPECT_NEAR(m->get_real(prop_text_direction, 0), a, 1e-12);
  }

  auto b = paragraph("ab");
  b->direction(Zy_Pt(1, 0, 0));
  b->backword(true);
  b->build_draw();
  const GX_Text& p = *b->text_list()[0];
  EXPECT_TRUE(p.text_style().font_style() & GX_Text_Style::style_backward);
  expect_pt(p.base_pos(), 0, -2.5);
  EXPECT_LT(p.rect().lt().x, 0.0);  // drawn to the left of the insertion point
}

TEST(Mtext, ColoursFromCodesAndByBlock) {
  Box_Fonts fonts;
  auto m = paragraph("{\\C1;Red}Black");
  m->general().color(0x00FF00);
  m->build_draw();
  EXPECT_EQ(m->text_list()[0]->general().color(), 0x0000FF);
  EXPECT_EQ(m->text_list()[1]->general().color(), 0x00FF00);

  // Drawn in each piece's colour; a colour-by-block paragraph draws all in its own.
  const Zy_Tran view = scale_transf(10.0, -10.0, 1.0) * translate_transf(Zy_Vec(5, 5, 0));
  auto painted = [&](COLORREF c) {
    Raster r(200, 60);
    Zy_Tran v = view;
    m->draw(nullptr, r.q, v);
    return r.count(c);
  };
  EXPECT_GT(painted(0x0000FF), 0);
  EXPECT_GT(painted(0x00FF00), 0);
  m->general().color_by_block(true);
  EXPECT_EQ(painted(0x0000FF), 0);
  m->general().color_by_block(false);
  m->build_draw();

  m->set_int(prop_colour, 0x123456, 0);  // without the flag the coded colour stays
  EXPECT_EQ(m->text_list()[0]->general().color(), 0x0000FF);
  EXPECT_EQ(m->text_list()[1]->general().color(), 0x123456);
  m->set_int(prop_mtext_colour_by_block, 1, 0);
  m->set_int(prop_colour, 0x654321, 0);
  for (const auto& p : m->text_list()) {
    EXPECT_EQ(p->general().color(), 0x654321);
    EXPECT_EQ(p->draw_node()->color(), 0x654321u);
  }
}

TEST(Mtext, PropertyCodes) {
  Box_Fonts fonts;
  Recording rec;
  auto m = paragraph("ab");
  struct Real {
    int32_t code;
    double value;
  } reals[] = {{prop_mtext_ref_width, 7}, {prop_text_angle, 0.3},
               {prop_text_height, 4},     {prop_text_width_scale, 0.8},
               {prop_text_oblique, 0.2},  {prop_mtext_spacing_factor, 1.5}};
  for (const Real& r : reals) {
    m->set_real(r.code, r.value, 0);
    EXPECT_DOUBLE_EQ(m->get_real(r.code, 0), r.value) << r.code;
  }
  m->set_real(prop_text_height, std::nan(""), 0);
  EXPECT_DOUBLE_EQ(m->base_ht(), 4);
  m->set_int(prop_mtext_spacing_style, 2, 0);
  EXPECT_EQ(m->get_int(prop_mtext_spacing_style, 0), 2);
  m->set_point(prop_text_insert, Zy_Pt(3, 4), 0);
  expect_pt(m->get_point(prop_text_insert, 0), 3, 4);
  m->set_string(prop_text_string, "x\\Py", 0);
  EXPECT_STREQ(m->get_string(prop_text_string, 0), "x\\Py");
  m->set_string(prop_text_user_pattern, "0,0,0,0,1;45,0,0,0,1", 0);
  EXPECT_EQ(m->htype().name(), "user_define");
  EXPECT_EQ(m->htype().string_list().size(), 2u);
  m->set_string(prop_text_user_pattern, "solid", 0);
  EXPECT_EQ(m->htype().name(), "solid");
  EXPECT_GE(rec.steps(), 12);
  m->build_draw();
  EXPECT_STREQ(m->get_string(prop_mtext_plain_text, 0), "xy");
  // Building records nothing.
  const int steps = rec.steps();
  m->build_draw();
  EXPECT_EQ(rec.steps(), steps);
  rec.undo();
  EXPECT_EQ(m->string(), "ab");
  EXPECT_DOUBLE_EQ(m->base_ht(), 2.5);
}

TEST(Mtext, BoxHeightPickMoveAndCopy) {
  Box_Fonts fonts;
  auto m = paragraph("ab", Zy_Pt(1, 1));
  m->set_boxht(-1);
  m->build_draw();
  EXPECT_DOUBLE_EQ(m->box_height(), 2.5);

  Zy_Pt_List scratch;
  Zy_Pt snapped;
  int code = 0, index = 0;
  EXPECT_TRUE(m->pick(Zy_Pt(1.75, -0.25), scratch, 0.1, snapped, code, index, nullptr));
  EXPECT_FALSE(m->pick(Zy_Pt(9, 9), scratch, 0.1, snapped, code, index, nullptr));

  m->translate(translate_transf(Zy_Vec(10, 0, 0)), 1);
  expect_pt(m->text_pos(), 11, 1);
  expect_pt(m->text_list()[0]->base_pos(), 11, -1.5);
  EXPECT_DOUBLE_EQ(m->rect().lt().x, 11);

  m->set_attachpt(5);
  m->direction(Zy_Pt(0, 1, 0));
  m->htype().name("ANSI31");
  GX_Object* target = nullptr;
  ASSERT_TRUE(m->copy_to(target));
  std::unique_ptr<GX_Object> owned(target);
  auto* c = dynamic_cast<GX_Mtext*>(target);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->string(), "ab");
  EXPECT_EQ(c->attachpt(), 5);
  expect_pt(c->direction(), 0, 1);
  EXPECT_EQ(c->htype().name(), "ANSI31");
  EXPECT_TRUE(c->text_list().empty());
  EXPECT_NE(&c->text_style(), &m->text_style());
  EXPECT_EQ(c->text_style().font_lib(), m->text_style().font_lib());
  // A paragraph without a pattern copied over one with a pattern takes that away too.
  GX_Mtext plain(Zy_Pt(), "cd");
  GX_Object* over = c;
  ASSERT_TRUE(plain.copy_to(over));
  EXPECT_EQ(std::as_const(*c).htype().name(), GX_Hatch_Type().name());
  GX_Text wrong;
  GX_Object* w = &wrong;
  EXPECT_FALSE(m->copy_to(w));
}

TEST(Mtext, ConvertMtextString) {
  auto m = paragraph("{\\fArial;ab\\Pcd}");
  m->convert_mtext_string();
  EXPECT_EQ(m->string(), "{\\fArial;ab\r\ncd}");
  EXPECT_EQ(m->fragments(), (std::vector<std::string>{"Arial;ab\r\ncd}"}));
  auto fox = paragraph("a fox");
  fox->convert_mtext_string();
  EXPECT_EQ(fox->fragments(), (std::vector<std::string>{"a ", "ox"}));
}

TEST(Mtext, RecordRoundTrip) {
  Box_Fonts fonts;
  auto m = paragraph("ab\\Pcd", Zy_Pt(1, 2));
  m->direction(Zy_Pt(0, 1, 0));
  m->set_linespacing_style(2);
  m->set_attachpt(9);
  m->set_drawdir(3);
  m->set_linespacing_factor(1.25);
  m->set_width(30);
  m->set_boxwid(31);
  m->set_boxht(12);
  m->htype().name("user_define");
  m->htype().add_define_string("0,0,0,0,1");
  const Bytes bytes = record_of(*m);

  GX_Drawing d;
  ASSERT_EQ(read_into(d, bytes), gx_result::ok);
  auto* r = only_entity<GX_Mtext>(d);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->string(), "ab\\Pcd");
  expect_pt(r->text_pos(), 1, 2);
  expect_pt(r->direction(), 0, 1);
  EXPECT_EQ(r->linespacing_style(), 2);
  EXPECT_EQ(r->attachpt(), 9);
  EXPECT_EQ(r->drawdir(), 3);
  EXPECT_DOUBLE_EQ(r->linespacing_factor(), 1.25);
  EXPECT_DOUBLE_EQ(r->width(), 30);
  EXPECT_DOUBLE_EQ(r->base_ht(), 2.5);
  EXPECT_DOUBLE_EQ(r->box_width(), 31);
  EXPECT_DOUBLE_EQ(r->box_height(), 12);
  EXPECT_EQ(r->htype().string_list(), m->htype().string_list());

  // Before 461 the record ends after the five reals; before 450 the paragraph is not kept.
  Mem_Writer pw;
  ASSERT_EQ(gx_write_pattern(pw.io, m->htype()), gx_result::ok);
  const Bytes old(bytes.begin(), bytes.end() - long(pw.bytes().size() + 1));
  GX_Drawing d460;
  ASSERT_EQ(read_into(d460, old, 460), gx_result::ok);
  auto* r460 = only_entity<GX_Mtext>(d460);
  ASSERT_NE(r460, nullptr);
  EXPECT_DOUBLE_EQ(r460->box_height(), 12);
  GX_Drawing d449;
  ASSERT_EQ(read_into(d449, old, 449), gx_result::ok);
  EXPECT_EQ(d449.object_list().count(), 0);

  // A pattern line count the record cannot hold is refused before anything is allocated.
  Bytes bad = bytes;
  const size_t count_at = bad.size() - (4 + 9) - 4;
  ASSERT_EQ(bad[count_at], 1);
  for (int k = 0; k < 4; ++k) bad[count_at + size_t(k)] = 0x7F;
  GX_Drawing d2;
  EXPECT_NE(read_into(d2, bad), gx_result::ok);
  EXPECT_EQ(d2.object_list().count(), 0);
}

TEST(Mtext, CutRecordsFailCleanly) {
  Box_Fonts fonts;
  auto m = paragraph("ab\\Pcd", Zy_Pt(1, 2));
  m->htype().add_define_string("0,0,0,0,1");
  const Bytes bytes = record_of(*m);
  // A cut between attribute records reads whole but holds no entity. A cut record may swallow
  // the end marker and come out with odd values, but the read then fails, and whatever it
  // kept builds without fault.
  for (size_t cut = 1; cut < bytes.size(); ++cut) {
    GX_Drawing d;
    if (read_into(d, Bytes(bytes.begin(), bytes.begin() + long(cut))) == gx_result::ok) {
      EXPECT_EQ(d.object_list().count(), 0) << cut;
    }
    for (GX_Object* o = d.object_list().get_head(); o; o = o->next())
      static_cast<GX_Drawable*>(o)->build_draw();
  }
}

TEST(Mtext, AFontPairDrawsBothHalves) {
  const std::string big = generated_font("gbcbig.shx");
  if (big.empty()) GTEST_SKIP() << "the generated big font was not made";
  const Bytes bytes = read_file(big);
  Box_Fonts fonts;
  fonts.write("gbcbig.shx", std::string(bytes.begin(), bytes.end()));
  // The paragraph's own style has no big font: the pair alone brings it.
  auto m = paragraph("{\\Ftxt.shx,gbcbig.shx;ab\xD6\xD0}\xD6\xD0");
  m->build_draw();
  const auto& p = m->text_list();
  ASSERT_EQ(texts(*m), (std::vector<std::string>{"ab", "\xD6\xD0", "\xD6\xD0"}));
  ASSERT_NE(p[1]->text_style().big_font_lib(), nullptr);
  EXPECT_GT(p[0]->space_len(), 0.0);
  EXPECT_GT(p[1]->space_len(), 0.0);
  EXPECT_GT(p[1]->rect().rb().x - p[1]->rect().lt().x, 0.5);
}

TEST(Mtext, FontCodesChooseThePieceStyle) {
  Box_Fonts fonts;
  // A shape font is a base name inside the fonts folder, whatever folders the code names.
  auto m = paragraph("{\\F..\\..\\elsewhere\\txt;ab}{\\fNo Such Face;cd}\\W0.5;ef");
  m->build_draw();
  const auto& p = m->text_list();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_STREQ(p[0]->text_style().name().ascii(), "xxx");
  ASSERT_NE(p[0]->text_style().font_lib(), nullptr);
  EXPECT_DOUBLE_EQ(p[0]->space_len(), 2 * 1.5);
  // A face nobody knows draws with the paragraph's own style.
  EXPECT_STREQ(p[1]->text_style().name().ascii(), "S");
  // The own font ignores width codes.
  EXPECT_DOUBLE_EQ(p[2]->text_style().width_scale(), 1.0);
}

TEST(Mtext, TrueTypeWordsKeepTheSpaceBetweenThem) {
  auto m = std::make_unique<GX_Mtext>(Zy_Pt(), "Ab Cd");
  GX_Text_Style ttf("T", "DejaVuSans.ttf", nullptr, 5, 1, 0, 0, 0, 0);
  ttf.copy_to(m->text_style());
  m->set_base_ht(5);
  m->build_draw();
  ASSERT_EQ(texts(*m), (std::vector<std::string>{"Ab", " ", "Cd"}));
  const auto& p = m->text_list();
  EXPECT_GT(p[1]->space_len(), 1.0);  // a blank of a 5-high face
  const double gap = p[2]->rect().lt().x - p[0]->rect().rb().x;
  EXPECT_GT(gap, p[1]->space_len() * 0.8);
}

TEST(Mtext, PiecesFillTheirTrueTypeGlyphsWithTheParagraphPattern) {
  auto m = std::make_unique<GX_Mtext>(Zy_Pt(), "Ob\\PO");
  GX_Text_Style ttf("T", "DejaVuSans.ttf", nullptr, 5, 1, 0, 0, 0, 0);
  ttf.copy_to(m->text_style());
  m->set_base_ht(5);
  m->set_string(prop_text_user_pattern, "45,0,0,0,0.5", 0);
  m->build_draw();
  ASSERT_EQ(texts(*m), (std::vector<std::string>{"Ob", "\n", "O"}));
  for (size_t i : {size_t(0), size_t(2)}) {
    GX_Hatch_Type& h = *m->text_list()[i]->htype();
    EXPECT_EQ(h.string_list(), m->htype().string_list());
    EXPECT_FALSE(h.loop_list().is_empty()) << i;
    EXPECT_FALSE(h.ptsets_list().is_empty()) << i;
  }
  // The paragraph keeps no loops of its own.
  EXPECT_TRUE(m->htype().loop_list().is_empty());
}

// Pieces of one format share one style until one of them writes to its own, and take no
// pattern from a paragraph that has none of its own.
TEST(Mtext, PiecesShareTheirStyleUntilOneWritesToIt) {
  Box_Fonts fonts;
  auto m = paragraph("ab cd\\H5;ef");
  m->build_draw();
  ASSERT_EQ(texts(*m), (std::vector<std::string>{"ab", " ", "cd", "ef"}));
  const auto& p = m->text_list();
  const GX_Text& ab = *p[0];
  const GX_Text& cd = *p[2];
  const GX_Text& ef = *p[3];
  EXPECT_EQ(&ab.text_style(), &cd.text_style());
  EXPECT_NE(&ab.text_style(), &ef.text_style());
  EXPECT_DOUBLE_EQ(ef.text_style().height(), 5.0);
  // A write reaches only the piece written to.
  p[0]->text_style().height(7.0);
  EXPECT_DOUBLE_EQ(ab.text_style().height(), 7.0);
  EXPECT_DOUBLE_EQ(cd.text_style().height(), 2.5);
  EXPECT_NE(&ab.text_style(), &cd.text_style());

  EXPECT_TRUE(cd.htype()->string_list().empty());
  p[2]->set_string(prop_text_user_pattern, "45,0,0,0,0.5", 0);
  EXPECT_FALSE(cd.htype()->string_list().empty());
  EXPECT_TRUE(ab.htype()->string_list().empty());
}

// Paragraphs given one drawing style hold one copy of it (an import makes thousands) until
// one of them writes to its own.
TEST(Mtext, ParagraphsOfOneStyleShareItUntilOneWritesToIt) {
  Box_Fonts fonts;
  GX_Drawing d;
  auto* notes = new GX_Text_Style("Notes", "txt.shx", nullptr, 3, 0.9, 0, 0, 0, 0);
  d.text_style_list().add_tail(notes);
  GX_Mtext a(Zy_Pt(), "ab"), b(Zy_Pt(0, 5, 0), "cd"), c(Zy_Pt(0, 9, 0), "ef");
  ASSERT_TRUE(a.init_text_style(&d, "NOTES"));
  ASSERT_TRUE(b.init_text_style(&d, "notes"));
  const GX_Text_Style& sa = std::as_const(a).text_style();
  EXPECT_EQ(&sa, &std::as_const(b).text_style());
  EXPECT_NE(&sa, notes);
  EXPECT_EQ(sa.font_lib(), notes->font_lib());
  EXPECT_EQ(sa.width_scale(), 0.9);

  // A write reaches only the paragraph written to.
  a.set_real(prop_text_width_scale, 0.5, 0);
  EXPECT_EQ(std::as_const(a).text_style().width_scale(), 0.5);
  EXPECT_EQ(std::as_const(b).text_style().width_scale(), 0.9);
  // A style whose values changed since is a style of its own.
  notes->width_scale(0.7);
  ASSERT_TRUE(c.init_text_style(&d, "Notes"));
  EXPECT_EQ(std::as_const(c).text_style().width_scale(), 0.7);
  EXPECT_EQ(std::as_const(b).text_style().width_scale(), 0.9);
  for (GX_Mtext* m : {&a, &b, &c}) m->build_draw();
  EXPECT_EQ(texts(c), (std::vector<std::string>{"ef"}));
}

// Pieces are measured at the origin and then moved into their lines: each must end where
// laying it out at its place gives, strokes, extents and bound points alike.
TEST(Mtext, PlacedPiecesMatchALayoutInPlace) {
  Box_Fonts fonts;
  struct Case {
    const char* text;
    const char* font;
    char attach;
    double oblique;
    double wrap;
  } cases[] = {
      {"ab cd\\Pef", "txt.shx", 1, 0.0, 0.0},
      {"ab cd\\Pef", "txt.shx", 5, 0.0, 0.0},         // centred: every line shifted
      {"ab cd ef gh", "txt.shx", 9, 0.3, 4.0},        // slanted, wrapped, bottom right
      {"x\\S1^2;y", "txt.shx", 1, 0.0, 0.0},          // a stack realigns its parts
      {"Ab Cd\\PEf", "DejaVuSans.ttf", 2, 0.0, 0.0},  // TrueType outlines
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto m = std::make_unique<GX_Mtext>(Zy_Pt(3, 7, c.attach == 5 ? 1.0 : 0.0), c.text);
    GX_Text_Style s("S", c.font, nullptr, 2.5, 1.0, 0.0, c.oblique, 0, 0);
    s.copy_to(m->text_style());
    m->set_base_ht(2.5);
    m->set_attachpt(c.attach);
    if (c.wrap > 0.0) {
      m->set_width(c.wrap);
      m->set_boxwid(c.wrap);
    }
    m->build_draw();
    ASSERT_GT(m->text_list().size(), 2u);
    for (const auto& p : m->text_list()) {
      auto* node = dynamic_cast<GX_Draw_Lines_Sets*>(p->draw_node());
      if (!node || node->total_count() == 0) continue;
      const std::vector<Zy_Pt> placed(node->points(), node->points() + node->total_count());
      const Zy_Rect r = p->rect();
      std::vector<Zy_Pt> bound;
      if (const Zy_Pt* b = p->bound_pts()) bound.assign(b, b + 4);
      p->build_draw();
      node = dynamic_cast<GX_Draw_Lines_Sets*>(p->draw_node());
      ASSERT_EQ(node->total_count(), int(placed.size()));
      for (size_t k = 0; k < placed.size(); ++k)
        expect_pt(placed[k], node->points()[k].x, node->points()[k].y, node->points()[k].z,
                  1e-9);
      expect_pt(r.lt(), p->rect().lt().x, p->rect().lt().y, p->rect().lt().z, 1e-9);
      expect_pt(r.rb(), p->rect().rb().x, p->rect().rb().y, p->rect().rb().z, 1e-9);
      for (size_t k = 0; k < bound.size(); ++k)
        expect_pt(bound[k], p->bound_pts()[k].x, p->bound_pts()[k].y, p->bound_pts()[k].z,
                  1e-9);
    }
  }
}

// Text layout has a budget: a few bytes of file made a piece or a stroke each, and a paragraph
// of 10^6 breaks once took 1.75 GB. Characters laid out per text and per paragraph stop at the
// limit (a break counts as one), once told; the text itself is kept whole.
TEST(Mtext, LayoutStopsAtTheCharacterBudgetAndSaysSoOnce) {
  Box_Fonts fonts;
  zy::UiRecorder boxes;
  GX_Drawing d;
  const size_t limit = GX_Text_Limits::kMaxChars;
  std::string breaks;
  for (size_t i = 0; i < limit + 5000; ++i) breaks += "\\P";
  auto m = paragraph(breaks.c_str());
  m->drawing(&d);
  m->build_draw();
  EXPECT_EQ(m->text_list().size(), limit);
  EXPECT_EQ(m->string(), breaks);

  auto line = std::make_unique<GX_Text>(Zy_Pt(), GX_String(std::string(limit + 100, 'A').c_str()));
  GX_Text_Style s = box_style();
  line->init_text_style(&s);
  line->drawing(&d);
  line->build_draw();
  auto* node = dynamic_cast<GX_Draw_Lines_Sets*>(line->draw_node());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(size_t(node->set_count()), limit);  // one stroke a character in this font
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_NE(boxes.entries()[0].text.find("65536 characters"), std::string::npos);
}

// The drawing's stroke points are one budget for all its texts: once spent, further texts are
// not laid out, told once; a text laid out again gives back what it held.
TEST(Mtext, TextsStopOnceTheDrawingsStrokePointsAreSpent) {
  Box_Fonts fonts;
  zy::UiRecorder boxes;
  GX_Drawing d;
  GX_Text_Style s = box_style();
  auto make = [&](const char* text) {
    auto t = std::make_unique<GX_Text>(Zy_Pt(), GX_String(text));
    t->init_text_style(&s);
    t->drawing(&d);
    t->build_draw();
    return t;
  };
  auto first = make("AAAA");
  const int64_t four = d.text_budget().points;
  EXPECT_GT(four, 0);
  first->build_draw();
  EXPECT_EQ(d.text_budget().points, four);  // laid out again, counted once
  d.text_budget().points = GX_Text_Limits::kMaxStrokePoints;
  auto late = make("AAAA");
  EXPECT_EQ(late->draw_node(), nullptr);
  auto para = paragraph("ab\\Pcd");
  para->drawing(&d);
  para->build_draw();
  EXPECT_TRUE(para->text_list().empty());
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_NE(boxes.entries()[0].text.find("16000000 stroke points"), std::string::npos);
  d.build_draw(false);  // a whole rebuild counts afresh
  EXPECT_EQ(d.text_budget().points, 0);
}
