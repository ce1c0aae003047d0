// A paragraph's pieces give back their stroke points once laid out and make them again when
// drawn, picked or listed: what they make must be, bit for bit, what a piece that kept its
// strokes holds, through every way a build places, turns and mirrors them.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/entities/gx_hatch_type.h"
#include "kernel/text/gx_mtext.h"
#include "tests/text/box_font_util.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_tran.h"

namespace {

struct Case {
  const char* text;
  char attach;
  Zy_Pt dir;
  bool backwards;
  bool flipped;  // normal along -z
  bool y_down;   // the y axis pointing down (g_y_dir off)
  double oblique;
};

std::unique_ptr<GX_Mtext> build(const Case& c, bool keep, const char* font = "txt.shx") {
  auto m = std::make_unique<GX_Mtext>(Zy_Pt(3, 7, 0), c.text);
  GX_Text_Style s("S", font, nullptr, 2.5, 1.0, 0.0, c.oblique, 0, 0);
  s.copy_to(m->text_style());
  m->set_base_ht(2.5);
  m->set_attachpt(c.attach);
  m->direction(c.dir);
  m->backword(c.backwards);
  if (c.flipped) m->normal(Zy_Uvec(0, 0, -1));
  // A pattern of the paragraph's own goes to every piece, which then keeps its strokes; the
  // strokes do not depend on it (a scale alone fills no TrueType outline with lines).
  if (keep) m->htype().scale(2.0);
  m->build_draw();
  return m;
}

// Same sets, same counts, same bits.
void expect_same(const GX_Draw_Lines_Sets& made, const GX_Draw_Lines_Sets& kept) {
  ASSERT_EQ(made.set_count(), kept.set_count());
  ASSERT_EQ(made.total_count(), kept.total_count());
  for (int k = 0; k < kept.set_count(); ++k) EXPECT_EQ(made.count(k), kept.count(k));
  if (kept.total_count() > 0) {
    EXPECT_EQ(
        std::memcmp(made.points(), kept.points(), sizeof(Zy_Pt) * size_t(kept.total_count())), 0);
  }
  EXPECT_EQ(made.closed(), kept.closed());
}

}  // namespace

TEST(MtextStrokes, PiecesMakeAgainThePointsTheyGaveBack) {
  Box_Fonts fonts;
  const bool y_dir = g_y_dir;
  const Case cases[] = {
      {"ab cd\\Pef gh", 1, Zy_Pt(), false, false, false, 0.0},
      {"ab cd\\Pef", 5, Zy_Pt(), false, false, false, 0.0},  // centred: laid out in place
      {"ab {\\H2x;cd} ef\\Pgh", 9, Zy_Pt(1, 1, 0), false, false, false, 0.3},  // turned
      {"ab cd\\Pef", 1, Zy_Pt(1, 0, 0), true, false, false, 0.0},           // backwards
      {"ab cd\\Pef", 1, Zy_Pt(), false, true, false, 0.0},                  // flipped
      {"ab cd\\Pef", 1, Zy_Pt(), false, false, true, 0.0},                  // y down
      {"x\\S1^2;y %%uz", 1, Zy_Pt(), false, false, false, 0.0},             // stack, underline
  };
  // Shape-font strokes, and TrueType outlines painted filled.
  for (const char* font : {"txt.shx", "DejaVuSans.ttf"})
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(font) + " " + c.text);
    g_y_dir = !c.y_down;
    auto released = build(c, false, font), kept = build(c, true, font);
    g_y_dir = y_dir;
    const auto& a = released->pieces();
    const auto& b = kept->pieces();
    ASSERT_EQ(a.size(), b.size());
    bool any = false;
    for (size_t i = 0; i < a.size(); ++i) {
      auto* k = dynamic_cast<GX_Draw_Lines_Sets*>(b[i]->draw_node());
      ASSERT_NE(k, nullptr);
      EXPECT_FALSE(b[i]->strokes_released());
      ASSERT_TRUE(a[i]->strokes_released());
      EXPECT_EQ(a[i]->draw_node(), nullptr);
      g_y_dir = !c.y_down;
      const GX_Draw_Lines_Sets* made = a[i]->strokes();
      g_y_dir = y_dir;
      ASSERT_NE(made, nullptr);
      EXPECT_EQ(made->drawable(), released.get());
      expect_same(*made, *k);
      EXPECT_EQ(a[i]->rect().lt(), b[i]->rect().lt());
      EXPECT_EQ(a[i]->rect().rb(), b[i]->rect().rb());
      any = any || k->total_count() > 0;
    }
    EXPECT_TRUE(any);
    EXPECT_EQ(released->rect().lt(), kept->rect().lt());
    EXPECT_EQ(released->rect().rb(), kept->rect().rb());

    // Picking on a stroke finds the same point either way.
    for (size_t i = 0; i < a.size(); ++i) {
      const auto* k = dynamic_cast<GX_Draw_Lines_Sets*>(b[i]->draw_node());
      if (k->total_count() < 2) continue;
      const Zy_Pt on = k->points()[0] + (k->points()[1] - k->points()[0]) * 0.5 + Zy_Vec(0.01, 0, 0);
      Zy_Pt_List scratch;
      Zy_Pt snapped_a, snapped_b;
      int code_a = 0, code_b = 0, index = 0;
      g_y_dir = !c.y_down;
      EXPECT_TRUE(released->pick(on, scratch, 0.05, snapped_a, code_a, index, nullptr));
      g_y_dir = y_dir;
      EXPECT_TRUE(kept->pick(on, scratch, 0.05, snapped_b, code_b, index, nullptr));
      EXPECT_EQ(code_a, code_b);
      EXPECT_EQ(snapped_a, snapped_b);
      break;
    }

    // A move takes the strokes back first: both paragraphs end with the same points.
    const Zy_Tran t = translate_transf(Zy_Vec(5, -2, 0)) * rotate_transf(0.4);
    g_y_dir = !c.y_down;
    released->translate(t, 1);
    g_y_dir = y_dir;
    kept->translate(t, 1);
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_FALSE(a[i]->strokes_released());
      expect_same(*a[i]->strokes(), *b[i]->strokes());
    }
  }
}

// The text list is the pieces with their strokes: pieces that gave them back keep them again.
TEST(MtextStrokes, TheTextListKeepsTheStrokesAgain) {
  Box_Fonts fonts;
  const Case c{"ab cd\\Pef", 1, Zy_Pt(), false, false, false, 0.0};
  auto released = build(c, false), kept = build(c, true);
  const auto& a = released->text_list();
  const auto& b = kept->text_list();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_FALSE(a[i]->strokes_released());
    auto* k = dynamic_cast<GX_Draw_Lines_Sets*>(a[i]->draw_node());
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->drawable(), released.get());
    expect_same(*k, *dynamic_cast<GX_Draw_Lines_Sets*>(b[i]->draw_node()));
  }
  // Built again, they give them back again.
  released->build_draw();
  for (const auto& p : released->pieces()) EXPECT_TRUE(p->strokes_released());
}
