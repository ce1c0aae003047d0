// A text's box holds its ink: every pixel a text or a paragraph draws lies inside its
// extents rectangle, whatever the font, slant, width factor, turn, alignment or mirroring.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "kernel/text/gx_mtext.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_text_style.h"
#include "kernel/text/gx_trace_text.h"
#include "platform/codec.h"
#include "platform/gdi/gdi.h"
#include "tests/text/text_test_util.h"
#include "zybase/zy_pt_set.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"

namespace {

constexpr int kSize = 300, kPad = 40;

struct Ink {
  int lit = 0, outside = 0;
  int worst = 0;  // pixels past the box's edge, the farthest stray
};

// Draws `e` on black with its box mapped onto the middle of the picture (y up, as on
// screen), and counts the lit pixels outside the mapped box.
Ink ink_outside_box(GX_Drawable& e) {
  Ink ink;
  Zy_Qdc q;
  if (!q.resize(kSize, kSize)) return ink;
  const RECT all{0, 0, kSize, kSize};
  q.SetColor(0, false);
  q.FillRect(all);
  const Zy_Rect& r = std::as_const(e).rect();
  const double x0 = std::min(r.lt().x, r.rb().x), x1 = std::max(r.lt().x, r.rb().x);
  const double y0 = std::min(r.lt().y, r.rb().y), y1 = std::max(r.lt().y, r.rb().y);
  const double k = (kSize - 2 * kPad) / std::max({x1 - x0, y1 - y0, 1e-9});
  Zy_Tran view = translate_transf(Zy_Vec(-x0, -y0, 0)) * scale_transf(k, -k, 1.0) *
                 translate_transf(Zy_Vec(kPad, kSize - kPad, 0));
  e.draw(nullptr, q, view);
  // The box in pixels; a pixel on its edge rounds either way.
  const double px0 = kPad - 1, px1 = kPad + k * (x1 - x0) + 1;
  const double py0 = kSize - kPad - k * (y1 - y0) - 1, py1 = kSize - kPad + 1;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      if ((GetPixel(q.GetDC(), x, y) & 0xFFFFFF) == 0) continue;
      ++ink.lit;
      const double past = std::max({px0 - x, x - px1, py0 - y, y - py1, 0.0});
      if (past > 0) {
        ++ink.outside;
        ink.worst = std::max(ink.worst, int(std::ceil(past)));
      }
    }
  return ink;
}

struct Text_Case {
  const char* what;
  const char* font;
  const char* text;  // UTF-8
  double width = 1, oblique = 0, angle = 0;
  int32_t font_style = 0, ali = 0;
};

}  // namespace

TEST(TextInk, EveryDrawnPixelOfATextLiesInItsBox) {
  if (generated_font("txt.shx").empty()) GTEST_SKIP() << "fallback fonts not generated";
  const Text_Case cases[] = {
      {"shx descenders", "txt.shx", "gjpqy"},
      {"shx wide", "romans.shx", "Wgjpqy", 2.5},
      {"shx oblique", "romans.shx", "fgjpqy|", 1, 0.35},
      {"shx oblique left", "italic.shx", "Hgjpqy", 1, 6.0},
      {"shx turned", "txt.shx", "gjpqy AW", 0.8, 0.2, 2.3},
      {"shx vertical", "txt.shx", "gjy", 1, 0, 0, GX_Text_Style::style_vertical},
      {"shx backward upside down", "txt.shx", "gjy",
       1, 0, 0.4, GX_Text_Style::style_backward | GX_Text_Style::style_upside_down},
      {"shx underline overline", "txt.shx", "%%ugjp%%u %%oqy%%o"},
      {"shx signs", "romans.shx", "%%c12%%d%%p"},
      {"shx big font", "txt.shx", "中文gj"},
      {"ttf descenders", "DejaVuSans.ttf", "gjpqy"},
      {"ttf wide oblique turned", "DejaVuSans.ttf", "Wfgjy", 1.7, 0.3, 4.0},
      {"ttf narrow", "DejaVuSans.ttf", "Qj|", 0.4},
      {"ttf chinese", "simhei.ttf", "中gj"},
  };
  const int32_t alignments[] = {0, 2, 32, 64, 128, 256, 512, 1024, 4096, 8192, 16384};
  for (const Text_Case& c : cases)
    for (int32_t ali : alignments) {
      SCOPED_TRACE(std::string(c.what) + ", alignment " + std::to_string(ali));
      GX_Text_Style s("S", c.font, "gbcbig.shx", 10.0, c.width, c.oblique, c.angle,
                      c.font_style, ali);
      ASSERT_NE(s.font_lib(), nullptr);
      GX_Text t(Zy_Pt(3, -7, 0), GX_String(zy::utf8_to_cp936(c.text).c_str()));
      t.init_text_style(&s);
      t.build_draw();
      ASSERT_NE(t.draw_node(), nullptr);
      const Ink ink = ink_outside_box(t);
      EXPECT_GT(ink.lit, 50);
      EXPECT_EQ(ink.outside, 0) << "up to " << ink.worst << " px out";
    }
}

TEST(TextInk, EveryDrawnPixelOfAParagraphLiesInItsBox) {
  if (generated_font("txt.shx").empty()) GTEST_SKIP() << "fallback fonts not generated";
  const struct {
    const char* font;
    double turn;
    char attach;
    bool backwards;
  } cases[] = {
      {"txt.shx", 0, 1, false},        {"romans.shx", 0.6, 5, false},
      {"txt.shx", 3.5, 9, true},       {"DejaVuSans.ttf", 0, 7, false},
      {"DejaVuSans.ttf", 5.2, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.font) + " turned " + std::to_string(c.turn));
    GX_Mtext m(Zy_Pt(10, 20, 0),
               "jumping {\\H2x;gy} quickly\\Pover {\\W2;lazy} dogs\\Pgjpqy {\\Q20;slant}");
    GX_Text_Style s("S", c.font, "gbcbig.shx", 2.5, 1.0, 0.0, 0.0, 0, 0);
    s.copy_to(m.text_style());
    m.set_base_ht(2.5);
    m.set_attachpt(c.attach);
    m.direction(Zy_Pt(std::cos(c.turn), std::sin(c.turn), 0));
    m.backword(c.backwards);
    m.build_draw();
    ASSERT_GE(m.text_list().size(), 5u);
    const Ink ink = ink_outside_box(m);
    EXPECT_GT(ink.lit, 200);
    EXPECT_EQ(ink.outside, 0) << "up to " << ink.worst << " px out";
  }
}

// A window-system text is written in the box of its height and width factor; that box is its
// extents from the build on, before any paint.
TEST(TextInk, AWindowSystemTextIsWrittenInsideItsBox) {
  for (double width : {1.0, 0.6, 1.8}) {
    SCOPED_TRACE(width);
    GX_Text_Style s("S", "txt.shx", nullptr, 10.0, width, 0.0, 0.0, 0, 0);
    GX_Text t(Zy_Pt(3, -7, 0), "Wgjpqy");
    t.init_text_style(&s);
    t.text_style().use_gdi(1);
    t.text_style().gdi_font() = GX_String("DejaVu Sans Mono");
    t.build_draw();
    EXPECT_NEAR(std::fabs(t.rect().rb().x - t.rect().lt().x), 60 * width, 1e-9);
    const Ink ink = ink_outside_box(t);
    EXPECT_GT(ink.lit, 50);
    EXPECT_EQ(ink.outside, 0) << "up to " << ink.worst << " px out";
  }
}

// Moved with their display (mode 1), the strokes move once and the box follows them: the same
// box as a fresh build at the new place, and tight about the strokes after a turn.
TEST(TextInk, MovedTextsKeepTheirInkInTheirBox) {
  if (generated_font("txt.shx").empty()) GTEST_SKIP() << "fallback fonts not generated";
  const Zy_Tran shift = translate_transf(Zy_Vec(50, 20, 0));
  const Zy_Tran turn = rotate_transf(0.5) * shift;
  GX_Text_Style s("S", "txt.shx", "gbcbig.shx", 10.0, 1.0, 0.0, 0.0, 0, 0);
  auto expect_box = [](const Zy_Rect& got, const Zy_Rect& want) {
    EXPECT_NEAR(got.lt().x, want.lt().x, 1e-9);
    EXPECT_NEAR(got.lt().y, want.lt().y, 1e-9);
    EXPECT_NEAR(got.rb().x, want.rb().x, 1e-9);
    EXPECT_NEAR(got.rb().y, want.rb().y, 1e-9);
  };
  // Shifted: as built there. Then turned: the ink inside the box; the box is left turned.
  auto shift_then_turn = [&](GX_Drawable& e, int lit) {
    e.build_draw();
    e.translate(shift, 1);
    const Zy_Rect moved = e.rect();
    e.build_draw();
    expect_box(moved, e.rect());
    e.translate(turn, 1);
    const Ink ink = ink_outside_box(e);
    EXPECT_GT(ink.lit, lit);
    EXPECT_EQ(ink.outside, 0) << "up to " << ink.worst << " px out";
    return Zy_Rect(e.rect());
  };
  {
    SCOPED_TRACE("text");
    GX_Text t(Zy_Pt(3, -7, 0), "gjpqy");
    t.init_text_style(&s);
    const Zy_Rect turned = shift_then_turn(t, 50);
    t.build_draw();
    expect_box(turned, t.rect());
  }
  {
    SCOPED_TRACE("paragraph");
    GX_Mtext m(Zy_Pt(10, 20, 0), "jumping gy\\Pover lazy dogs");
    s.copy_to(m.text_style());
    m.set_base_ht(2.5);
    const Zy_Rect turned = shift_then_turn(m, 200);
    // Turned with the paragraph's direction, a fresh build gives the same box.
    m.direction(Zy_Pt(std::cos(0.5), std::sin(0.5), 0));
    m.build_draw();
    expect_box(turned, m.rect());
  }
  {
    SCOPED_TRACE("traced text");
    GX_Trace_Text tr;
    tr.str("gjpqy");
    tr.height(5);
    const Zy_Pt path[3] = {Zy_Pt(0, 0, 0), Zy_Pt(40, 10, 0), Zy_Pt(80, 0, 0)};
    tr.pt_set(Zy_Pt_Set(path, 3));
    shift_then_turn(tr, 50);
  }
}
