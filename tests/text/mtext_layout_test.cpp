#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "kernel/text/gx_mtext_layout.h"

namespace {

struct Placed {
  Zy_Pt at;
  int32_t align;
};

GX_Mtext_Line_Piece word(double adv, double h = 2.5, double w = -1) {
  GX_Mtext_Line_Piece p;
  p.height = h;
  p.advance = adv;
  p.width = w < 0 ? adv : w;
  return p;
}
GX_Mtext_Line_Piece blank(double adv, double h = 2.5) {
  GX_Mtext_Line_Piece p = word(adv, h, 0);
  p.is_blank = true;
  return p;
}
GX_Mtext_Line_Piece brk(double h = 2.5) {
  GX_Mtext_Line_Piece p = word(0, h, 0);
  p.is_break = true;
  return p;
}
GX_Mtext_Line_Piece part(int32_t kind, double adv, double h = 2.5) {
  GX_Mtext_Line_Piece p = word(adv, h);
  p.kind = kind;
  return p;
}

std::map<size_t, Placed> run(const std::vector<GX_Mtext_Line_Piece>& pieces,
                             const GX_Mtext_Line_Params& prm) {
  std::map<size_t, Placed> out;
  gx_mtext_layout(
      pieces, prm,
      [&](size_t i, const Zy_Pt& at, int32_t align) {
        EXPECT_EQ(out.count(i), 0u) << "placed twice: " << i;
        out[i] = Placed{at, align};
      },
      [&](size_t i) { return out.count(i) ? out[i].at.x + pieces[i].width / 2 : 0.0; });
  return out;
}

GX_Mtext_Line_Params params(int attach = 1, int style = 1, double factor = 1.0) {
  GX_Mtext_Line_Params p;
  p.insert = Zy_Pt(10, 20, 0);
  p.text_height = 2.5;
  p.spacing_style = style;
  p.spacing_factor = factor;
  p.attach = attach;
  return p;
}

}  // namespace

TEST(MtextLayout, FirstLineDropAndGaps) {
  // "ab" at the top left: the line drops by its height; the next line by the spacing rule.
  auto at = run({word(3), brk(), word(2)}, params());
  ASSERT_EQ(at.size(), 2u);
  EXPECT_DOUBLE_EQ(at[0].at.y, 20 - 2.5);
  EXPECT_DOUBLE_EQ(at[0].at.x, 10);
  EXPECT_EQ(at[0].align, kMtextKeepAlign);
  const double gap = 2.5 * 0.3252 + 2.5 * 0.334;  // 1.648
  // The second line: E = 2.5, D = 1.4 x 2.5, factor 1: drops by E.
  EXPECT_NEAR(at[2].at.y, 20 - 2.5 - gap - 2.5, 1e-12);

  // Exactly: every later line drops by 5/3 of the text height, no extra gap.
  auto exact = run({word(3), brk(), word(2)}, params(1, 2));
  EXPECT_DOUBLE_EQ(exact[0].at.y, 17.5);
  EXPECT_DOUBLE_EQ(exact[2].at.y, 17.5 - 4.166666666666666);

  // Two breaks in a row make an empty line that drops by the break's height, without a gap.
  auto empty = run({word(3), brk(), brk(4.0), word(2)}, params(1, 2));
  EXPECT_EQ(empty.count(2), 0u);
  EXPECT_DOUBLE_EQ(empty[3].at.y, 17.5 - 2 * 4.166666666666666);
}

TEST(MtextLayout, AttachmentPoints) {
  struct Case {
    int attach;
    double box_height;
    double x, y;  // of the first piece
  } cases[] = {
      {1, 10, 10, 17.5},     {2, 10, 10 - 2.5, 17.5},  // the line is 3 + 2 wide
      {3, 10, 10 - 5, 17.5}, {5, 10, 10 - 2.5, 20 + 5 - 2.5}, {9, 10, 10 - 5, 20 + 10 - 2.5},
  };
  for (const Case& c : cases) {
    GX_Mtext_Line_Params prm = params(c.attach);
    prm.box_height = c.box_height;
    auto at = run({word(3), word(2.5, 2.5, 2)}, prm);
    EXPECT_DOUBLE_EQ(at[0].at.x, c.x) << c.attach;
    EXPECT_DOUBLE_EQ(at[0].at.y, c.y) << c.attach;
  }
  // Right alignment counts the last piece with its drawn width, not its advance.
  auto right = run({word(3), word(2.5, 2.5, 2)}, params(3));
  EXPECT_DOUBLE_EQ(right[1].at.x, 10 - 5 + 3);
}

TEST(MtextLayout, WrappingAgainstTheReferenceWidth) {
  GX_Mtext_Line_Params prm = params();
  prm.box_width = 100;
  prm.ref_width = 10;
  // "aaaa bbbb": the blank at the wrap point stays on the upper line.
  auto at = run({word(6), blank(1), word(6)}, prm);
  EXPECT_DOUBLE_EQ(at[0].at.y, at[1].at.y);
  EXPECT_DOUBLE_EQ(at[1].at.x, 16);
  EXPECT_LT(at[2].at.y, at[0].at.y);
  EXPECT_DOUBLE_EQ(at[2].at.x, 10);

  // Box width 0: nothing wraps, however wide.
  prm.box_width = 0;
  auto flat = run({word(6), blank(1), word(6)}, prm);
  EXPECT_DOUBLE_EQ(flat[2].at.y, flat[0].at.y);
}

TEST(MtextLayout, OverflowingPieceStaysWhenItNearlyFits) {
  GX_Mtext_Line_Params prm = params();
  prm.box_width = 100;
  prm.ref_width = 20;
  struct Case {
    double first;  // leaves 20 - first as room
    bool stays;
  } cases[] = {{10.4, true}, {10.6, false}, {10.5, false}};  // room 9.6, 9.4 and a tie at 9.5
  for (const Case& c : cases) {
    auto at = run({word(c.first), word(12, 2.5, 10)}, prm);
    EXPECT_EQ(at[1].at.y == at[0].at.y, c.stays) << c.first;
  }
}

TEST(MtextLayout, WidePieceFormsItsOwnLine) {
  GX_Mtext_Line_Params prm = params(2);
  prm.box_width = 100;
  prm.ref_width = 5;
  auto at = run({word(8), word(2)}, prm);
  EXPECT_DOUBLE_EQ(at[0].at.x, 10 - 4);  // centred on its own advance
  EXPECT_LT(at[1].at.y, at[0].at.y);
}

TEST(MtextLayout, CjkWrapsBetweenAnyTwoCharacters) {
  // Each double-byte character is a piece of its own, so a line breaks between any two.
  GX_Mtext_Line_Params prm = params();
  prm.box_width = 100;
  prm.ref_width = 10;
  std::vector<GX_Mtext_Line_Piece> chars(7, word(2.5));
  auto at = run(chars, prm);
  // Four characters make 10, the fifth overflows with no room left.
  for (size_t i = 1; i < 4; ++i) EXPECT_DOUBLE_EQ(at[i].at.y, at[0].at.y);
  EXPECT_LT(at[4].at.y, at[0].at.y);
  EXPECT_DOUBLE_EQ(at[4].at.x, 10);
  EXPECT_DOUBLE_EQ(at[6].at.x, 15);
}

TEST(MtextLayout, StackedFractionParts) {
  // "x" then 1/2 (lower part first, as the parser makes it), then "y".
  auto at = run({word(2), part(1, 1.5, 2.5), part(2, 1.5, 2.5), word(2)}, params());
  const double y = 20 - 2.5 * 2.3 * 0.5;  // the stacked line's drop is halved
  EXPECT_DOUBLE_EQ(at[0].at.y, y);
  EXPECT_EQ(at[0].align, 256);
  EXPECT_DOUBLE_EQ(at[1].at.y, y - 0.5);
  EXPECT_EQ(at[1].align, 32);
  EXPECT_DOUBLE_EQ(at[2].at.x, at[1].at.x);  // the upper part starts where the lower does
  EXPECT_DOUBLE_EQ(at[2].at.y, y + 0.5);
  EXPECT_EQ(at[2].align, 2048);
  EXPECT_DOUBLE_EQ(at[3].at.x, 10 + 2 + 1.5);  // only the lower part moves on
}

TEST(MtextLayout, HostileMetricsStillEnd) {
  GX_Mtext_Line_Params prm = params();
  prm.box_width = 1;
  prm.ref_width = 1;
  const double nan = std::nan("");
  auto at = run({word(nan), word(nan, nan, nan), blank(nan), brk(nan), word(1e308)}, prm);
  EXPECT_EQ(at.size(), 4u);
}
