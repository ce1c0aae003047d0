// A paragraph keeps its shape-font pieces as lean records, not as text objects: drawing,
// picking and the extents read the records, and the text objects made from them when a
// caller asks are the ones a paragraph that keeps its objects holds.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/core/gx_handle_table.h"
#include "kernel/core/gx_paint_scope.h"
#include "kernel/text/gx_mtext.h"
#include "kernel/text/gx_mtext_codes.h"
#include "tests/entities/entity_test_util.h"
#include "tests/text/box_font_util.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_tran.h"

namespace {

struct Case {
  const char* text;
  char attach;
  Zy_Pt dir;
  bool backwards;
  double wrap = 0.0;  // the reference width lines wrap against
  const char* font = "txt.shx";
  int32_t align = 0;  // the paragraph style's alignment flag
  double z = 0.0;     // the insertion point's
};

std::unique_ptr<GX_Mtext> build(const Case& c) {
  auto m = std::make_unique<GX_Mtext>(Zy_Pt(3, 7, c.z), c.text);
  GX_Text_Style s("S", c.font, nullptr, 2.5, 1.0, 0.0, 0.0, 0, 0);
  s.copy_to(m->text_style());
  m->text_style().ali_flag(c.align);
  m->set_base_ht(2.5);
  m->set_attachpt(c.attach);
  m->direction(c.dir);
  m->backword(c.backwards);
  m->set_width(c.wrap);
  m->set_boxwid(c.wrap);
  // Pieces that draw take the paragraph's width, blanks a fresh pen's.
  m->general().display_width(3);
  m->build_draw();
  return m;
}

// The same paragraph built as one that keeps a text object for each piece.
std::unique_ptr<GX_Mtext> build_objects(const Case& c) {
  auto m = build(c);
  m->pieces();
  m->build_draw();
  return m;
}

// Every pixel of both drawings, on the surface and through a device context, and on the
// surface with the text too small to read (each piece drawn as its box).
void expect_same_pixels(GX_Mtext& a, GX_Mtext& b) {
  Zy_Tran view = scale_transf(8.0, -8.0, 1.0) * translate_transf(Zy_Vec(40, 200, 0));
  for (int pass = 0; pass < 3; ++pass) {
    const bool on_dc = pass == 1;
    SCOPED_TRACE(pass);
    Raster ra(240, 240), rb(240, 240);
    // Pieces 20 pixels high are boxes below a detail of 30 pixels.
    ra.q.detail_px(pass == 2 ? 30.0 : 0.0);
    rb.q.detail_px(pass == 2 ? 30.0 : 0.0);
    // A device context draws with the pen it holds.
    GX_Paint_Scope pen_a(ra.q.GetDC(), PS_SOLID, 0, 0xFFFFFF);
    GX_Paint_Scope pen_b(rb.q.GetDC(), PS_SOLID, 0, 0xFFFFFF);
    a.draw(on_dc ? ra.q.GetDC() : nullptr, ra.q, view);
    b.draw(on_dc ? rb.q.GetDC() : nullptr, rb.q, view);
    int inked = 0, differ = 0;
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 240; ++x) {
        const COLORREF p = ra.at(x, y);
        inked += (p & 0xFFFFFF) != 0;
        differ += p != rb.at(x, y);
      }
    EXPECT_GT(inked, 20) << on_dc;
    EXPECT_EQ(differ, 0) << on_dc;
  }
}

// How many pixels of two 240-pixel squares differ; `inked` grows by the second's that are not
// the black they start as.
int differing_pixels(Raster& a, Raster& b, int& inked) {
  int differ = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 240; ++x) {
      inked += (b.at(x, y) & 0xFFFFFF) != 0;
      differ += a.at(x, y) != b.at(x, y);
    }
  return differ;
}

// Two pieces alike in text, place, pen, kind, advance, style values and box.
void expect_same_piece(const GX_Text& a, const GX_Text& b) {
  EXPECT_EQ(a.string().to_cp936(), b.string().to_cp936());
  EXPECT_EQ(a.base_pos(), b.base_pos());
  EXPECT_EQ(a.general().color(), b.general().color());
  EXPECT_EQ(a.general().display_width(), b.general().display_width());
  EXPECT_EQ(a.piece_kind(), b.piece_kind());
  EXPECT_EQ(a.space_len(), b.space_len());
  EXPECT_EQ(a.text_style().height(), b.text_style().height());
  EXPECT_EQ(a.text_style().angle(), b.text_style().angle());
  EXPECT_EQ(a.text_style().ali_flag(), b.text_style().ali_flag());
  EXPECT_EQ(a.text_style().font_style(), b.text_style().font_style());
  EXPECT_EQ(a.rect().lt(), b.rect().lt());
  EXPECT_EQ(a.rect().rb(), b.rect().rb());
}

}  // namespace

TEST(MtextLean, PiecesAreNoTextObjectsUntilAskedFor) {
  Box_Fonts fonts;
  const Case c{"ab cd ef gh\\Pij kl mn op", 1, Zy_Pt(), false};
  build(c);  // what the first build makes once for the process
  const size_t before = gx_handles::live_count();
  auto m = build(c);
  // The paragraph and its own style and pattern at most: no object for each piece.
  EXPECT_LE(gx_handles::live_count(), before + 3);
  EXPECT_GT(m->pieces().size(), 10u);
}

TEST(MtextLean, LeanPiecesDrawPickAndListAsTextObjects) {
  Box_Fonts fonts;
  const Case cases[] = {
      {"ab cd\\Pef gh", 1, Zy_Pt(), false},
      {"ab cd\\Pef", 5, Zy_Pt(), false},                           // centred
      {"ab {\\H2x;cd} ef\\Pgh", 9, Zy_Pt(1, 1, 0), false},         // turned
      {"ab cd\\Pef", 1, Zy_Pt(1, 0, 0), true},                     // backwards
      {"x\\S1^2;y {\\C1;z} {\\Lw}", 1, Zy_Pt(), false},            // stack, colour, underline
      {"ab  cd ef gh ij kl mn op", 7, Zy_Pt(), false, 9.0},         // wrapped, bottom left
      {"a {\\W2;bc} {\\O\\H1.5x;de}\\P\\S3/4; f", 6, Zy_Pt(), false, 12.0},  // widths, overline
      {"ab {\\ftxt;cd} ef\\Pgh ij", 3, Zy_Pt(), false},           // a font code, right
      {"Ab Cd\\PEf {\\H3x;gh}", 2, Zy_Pt(), false, 0.0, "DejaVuSans.ttf"},  // outlines
      // Runs of words and blanks cut by wider blanks, colours, heights, a blank within a
      // word, signs and a wrap.
      {"a   b  c d\\Pe  f", 1, Zy_Pt(), false},
      {"ab {\\C1;cd} ef {\\C3;gh ij} kl", 4, Zy_Pt(), false},
      {"ab\\~cd ef {\\H2x;gh} ij %%d kl %%c5 mn", 8, Zy_Pt(), false},
      {"one two three four five six seven eight nine ten", 1, Zy_Pt(), false, 20.0},
      // A run of more pieces than a walk measures at once, one word longer than a short
      // text, and a style whose alignment moves each piece where its box lies.
      {"a b c d e f g h i j k l m n o p q r s t u v w x y z 1 2 3", 1, Zy_Pt(), false},
      {"ab abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz cd",
       1, Zy_Pt(), false},
      {"ab c de\\Pfg h", 1, Zy_Pt(), false, 0.0, "txt.shx", 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A paragraph that keeps its text objects builds as it did before lean pieces.
    auto lean = build(c), objects = build_objects(c);
    const auto& b = objects->pieces();
    EXPECT_EQ(lean->rect().lt(), objects->rect().lt());
    EXPECT_EQ(lean->rect().rb(), objects->rect().rb());
    expect_same_pixels(*lean, *objects);

    // Picking on each piece's first stroke finds the same point and code either way.
    int picked = 0;
    for (const auto& piece : b) {
      const GX_Draw_Lines_Sets* k = piece->strokes();
      if (!k || k->total_count() < 2) continue;
      const Zy_Pt on =
          k->points()[0] + (k->points()[1] - k->points()[0]) * 0.5 + Zy_Vec(0.01, 0, 0);
      Zy_Pt_List scratch;
      Zy_Pt snapped_a, snapped_b;
      int code_a = 0, code_b = 0, index = 0;
      const bool hit_a = lean->pick(on, scratch, 0.05, snapped_a, code_a, index, nullptr);
      const bool hit_b = objects->pick(on, scratch, 0.05, snapped_b, code_b, index, nullptr);
      EXPECT_TRUE(hit_b);
      EXPECT_EQ(hit_a, hit_b);
      EXPECT_EQ(code_a, code_b);
      EXPECT_EQ(snapped_a, snapped_b);
      ++picked;
    }
    EXPECT_GT(picked, 0);
    Zy_Pt_List scratch;
    Zy_Pt snapped;
    int code = 0, index = 0;
    EXPECT_FALSE(lean->pick(Zy_Pt(-500, -500, 0), scratch, 0.05, snapped, code, index, nullptr));

    // The objects made late are the ones made at the build: text, place, style, colour,
    // box, bound points and strokes.
    const auto& a = lean->text_list();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      SCOPED_TRACE(i);
      expect_same_piece(*a[i], *b[i]);
      ASSERT_NE(a[i]->bound_pts(), nullptr);
      ASSERT_NE(b[i]->bound_pts(), nullptr);
      for (int k = 0; k < 4; ++k) EXPECT_EQ(a[i]->bound_pts()[k], b[i]->bound_pts()[k]) << k;
      const GX_Draw_Lines_Sets* made = a[i]->strokes();
      const GX_Draw_Lines_Sets* kept = b[i]->strokes();
      ASSERT_EQ(made == nullptr, kept == nullptr);
      if (!made) continue;
      EXPECT_EQ(made->drawable(), lean.get());
      ASSERT_EQ(made->total_count(), kept->total_count());
      if (kept->total_count() > 0) {
        EXPECT_EQ(std::memcmp(made->points(), kept->points(),
                              sizeof(Zy_Pt) * size_t(kept->total_count())),
                  0);
      }
    }
  }
}

// A paragraph of many styles keeps its pieces lean, each drawn and listed in its own style.
TEST(MtextLean, ManyStylesStayLean) {
  Box_Fonts fonts;
  std::string many;
  for (int i = 0; i < 300; ++i) many += "{\\H" + std::to_string(1.0 + i * 0.01) + ";w} ";
  const Case c{many.c_str(), 1, Zy_Pt(), false};
  auto first = build(c), objects = build_objects(c);
  expect_same_pixels(*first, *objects);
  auto again = build(c);
  const size_t lean = gx_handles::live_count();
  const auto& a = again->pieces();
  const auto& b = objects->pieces();
  EXPECT_GE(gx_handles::live_count(), lean + a.size());  // the text objects are made only now
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i)
    EXPECT_EQ(a[i]->text_style().height(), b[i]->text_style().height()) << i;
}

// A colour set by block reaches the lean pieces as it reaches text objects.
TEST(MtextLean, ColourByBlockReachesLeanPieces) {
  Box_Fonts fonts;
  auto m = build({"ab cd\\Pef", 1, Zy_Pt(), false});
  m->general().color_by_block(true);
  m->set_int(gx_prop::prop_colour, 0x00FF00, 0);
  Raster r(240, 240);
  Zy_Tran view = scale_transf(8.0, -8.0, 1.0) * translate_transf(Zy_Vec(40, 200, 0));
  m->draw(nullptr, r.q, view);
  EXPECT_GT(r.count(0x00FF00), 20);
  for (const auto& p : m->text_list()) EXPECT_EQ(p->general().color(), 0x00FF00);
}

// Placing a lean paragraph's pieces again at a new insertion point places them as a
// paragraph that keeps its objects places them.
TEST(MtextLean, PlacedAgainAsTextObjectsArePlaced) {
  Box_Fonts fonts;
  const Case c{"ab cd\\Pef gh", 5, Zy_Pt(), false};
  auto lean = build(c), objects = build_objects(c);
  for (GX_Mtext* m : {lean.get(), objects.get()}) {
    m->set_text_pos(Zy_Pt(40, -9, 0));
    m->set_base_point();
  }
  const auto& a = lean->pieces();
  const auto& b = objects->pieces();
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(a.empty());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i]->base_pos(), b[i]->base_pos()) << i;
  EXPECT_GT(a[0]->base_pos().x, 30.0);
}

// A paragraph of printable ASCII and breaks alone is cut into its pieces without the parse:
// exactly those take that way, and they build as the same text in braces does through the
// parse (a brace changes no format).
TEST(MtextLean, PlainParagraphsBuildAsTheParseBuildsThem) {
  Box_Fonts fonts;
  const struct {
    const char* text;
    bool plain;
  } cases[] = {
      {"Paragraph 7\\Pwith a second line of text", true},
      {"  ab   cd \\P\\P ef  ", true},                       // blank runs, breaks in a row
      {"a%%db %%c5 50%", true},                               // signs the layout reads
      {"one two three four five six seven eight nine ten", true},
      {"ab abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz cd", true},  // a long word
      {"\\P", true},
      {"ab {\\H2x;cd} ef", false},       // formatted
      {"x\\S1^2;y", false},              // stacked
      {"ab {\\ftxt;cd} ef", false},      // another style
      {"ab\\~cd", false},                // an escape
      {"ab\\pxi1;cd", false},            // paragraph codes
      {"ab\tcd", false},                 // a tab
      {"ab \xD6\xD0\xCE\xC4 cd", false}, // double-byte characters
      {"ab\x7F", false},
      {"ab\\", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(gx_mtext_plain(c.text), c.plain);
    if (!c.plain) continue;
    const std::string braced = std::string("{") + c.text + "}";
    for (const int32_t align : {0, 64}) {
      SCOPED_TRACE(align);
      auto one = build({c.text, 5, Zy_Pt(), false, 0.0, "txt.shx", align});
      auto parsed = build({braced.c_str(), 5, Zy_Pt(), false, 0.0, "txt.shx", align});
      EXPECT_EQ(one->rect().lt(), parsed->rect().lt());
      EXPECT_EQ(one->rect().rb(), parsed->rect().rb());
      if (std::strchr(c.text, 'a')) expect_same_pixels(*one, *parsed);
      const auto& a = one->text_list();
      const auto& b = parsed->text_list();
      ASSERT_EQ(a.size(), b.size());
      for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        expect_same_piece(*a[i], *b[i]);
      }
    }
  }
}

// A paragraph off z = 0 draws each piece, stroke or box, at its own z: seen from aside (z
// moves the pixels) it draws what the same paragraph at z = 0 draws seen from that far
// nearer, with its text objects or without.
TEST(MtextLean, PiecesDrawAtTheParagraphsZ) {
  Box_Fonts fonts;
  // x and y as the plan view's, z leaning right and up on the screen.
  const double aside[9] = {8, 0, 0, 0, -8, 0, 3, -2, 0};
  const Zy_Tran view(aside, Zy_Vec(40, 200, 0), 8.0);
  const double z = 6.0;
  const Zy_Tran nearer = translate_transf(Zy_Vec(0, 0, z)) * view;
  const Case cases[] = {
      {"ab cd\\Pef gh", 1, Zy_Pt(), false},
      {"ab {\\H2x;cd} ef\\Pgh", 5, Zy_Pt(), false},
      {"one two three four five", 7, Zy_Pt(), false, 9.0},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.text);
    auto flat = build(c);
    c.z = z;
    for (const bool objects : {false, true}) {
      SCOPED_TRACE(objects);
      auto raised = objects ? build_objects(c) : build(c);
      for (const double detail : {0.0, 30.0}) {  // strokes, then boxes
        SCOPED_TRACE(detail);
        Raster a(240, 240), b(240, 240);
        a.q.detail_px(detail);
        b.q.detail_px(detail);
        Zy_Tran va = view, vb = nearer;
        raised->draw(nullptr, a.q, va);
        flat->draw(nullptr, b.q, vb);
        int inked = 0;
        EXPECT_EQ(differing_pixels(a, b, inked), 0);
        EXPECT_GT(inked, 20);
      }
    }
  }
}

// Pieces too small to read draw their boxes: each the outline the surface strokes through the
// box's five corners mapped one by one, a blank's (a point) nothing, across scales where the
// boxes shrink to a pixel and places where some lie beyond the surface's clip border.
TEST(MtextLean, SmallPiecesDrawTheOutlinesOfTheirBoxes) {
  Box_Fonts fonts;
  const Case cases[] = {
      {"Paragraph 7\\Pwith a second line of text", 1, Zy_Pt(), false},
      {"  ab   cd \\P\\P ef  ", 5, Zy_Pt(), false},
      {"ab {\\H2x;cd} ef {\\C1;gh} ij kl mn", 9, Zy_Pt(), false, 12.0},
  };
  struct View {
    double sx, sy, dx, dy;
  } views[] = {
      {8.0, -8.0, 40, 200},     // y down, as a window's frame
      {3.7, 3.7, 11.3, 17.9},   // y up
      {-5.0, -5.0, 230, 230},   // turned half round
      {0.9, -0.9, 100.4, 150.6},
      {0.3, -0.3, 120.2, 120.7},     // boxes of a pixel or two
      {10.0, -10.0, -80, 200},       // some beyond the clip border on the left or right
      {10.0, -10.0, 150, 200},
      {30.0, -30.0, 40, 400},        // some beyond it below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto m = build(c);
    auto objects = build_objects(c);
    int inked = 0;
    for (const View& v : views) {
      SCOPED_TRACE(v.sx);
      Zy_Tran view = scale_transf(v.sx, v.sy, 1.0) * translate_transf(Zy_Vec(v.dx, v.dy, 0));
      Raster drawn(240, 240), outlines(240, 240);
      drawn.q.detail_px(1e9);  // every piece a box
      m->draw(nullptr, drawn.q, view);
      for (const auto& p : objects->pieces()) {
        if (p->string().to_cp936() == "\n") continue;
        const Zy_Pt lt = std::as_const(*p).rect().lt(), rb = std::as_const(*p).rect().rb();
        const Zy_Pt corners[5] = {lt, Zy_Pt(rb.x, lt.y, lt.z), rb, Zy_Pt(lt.x, rb.y, rb.z), lt};
        outlines.q.SetColor(COLORREF(p->general().color()), true);
        outlines.q.Polyline(corners, 5, view, nullptr);
      }
      EXPECT_EQ(differing_pixels(drawn, outlines, inked), 0);
    }
    EXPECT_GT(inked, 100);
  }
}
