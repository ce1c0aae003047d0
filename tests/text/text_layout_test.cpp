// The stroke layout of one line against positions worked out by hand: escapes, fonts,
// underline and overline, slant, rotation, vertical text, alignment and mirroring.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/text/gx_shp_source.h"
#include "kernel/text/gx_shx_library.h"
#include "kernel/text/gx_text_layout.h"
#include "kernel/text/gx_text_style.h"
#include "tests/text/text_test_util.h"
#include "tools/shp2shx/shx_writer.h"
#include "zybase/zy_rect.h"

namespace {

GX_Shx_Library* font_of(const std::string& shp) {
  GX_Shp_Source src;
  EXPECT_TRUE(src.parse(shp)) << src.error;
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(write_shx(src, out, error));
  auto* lib = new GX_Shx_Library();
  EXPECT_TRUE(lib->load_shx_data(out.data(), out.size()));
  return lib;
}

// Shape units are drawing units at height 10: 'A' is a 10-high upright at x 0 with advance
// 6, 'B' a diagonal to (4, 4), 'g' a diagonal down to (2, -3) with advance 3, '%' a 3-long
// dash, the degree sign a 5-long dash, blank 4.
struct Fonts {
  std::unique_ptr<GX_Shx_Library> main{font_of(
      "*0,4,m\n10,2,0,0\n"
      "*65,5,\n8,(0,10),2,8,(6,-10),0\n*66,5,\n8,(4,4),2,8,(2,-4),0\n"
      "*103,5,\n8,(2,-3),2,8,(1,3),0\n*37,3,\n8,(3,0),0\n*176,3,\n8,(5,0),0\n*32,3,\n2,8,(4,0),0\n*20013,3,\n8,(7,0),0\n")};
  std::unique_ptr<GX_Shx_Library> big{font_of(
      "*BIGFONT 3,1,081,0FE\n*0,5,b\n10,0,0,0,0\n"
      "*04E2D,3,\n8,(10,10),0\n*00020,4,\n2,8,(9,0),0\n*0B0A1,3,\n8,(8,0),0\n")};
};

struct Layout {
  bool ok = false;
  std::vector<Zy_Pt> pts;
  Zy_Rect rect;
  Zy_Pt bound[4];
  double advance = -1;
  Zy_Pt pen;
};

Layout lay_out(const char* text, GX_Text_Style& style, Zy_Pt at = Zy_Pt(0, 0, 0),
               bool bound = true) {
  Layout l;
  GX_Draw_Lines_Sets node;
  l.pen = at;
  l.ok = text_2_ptsets(text, &l.pen, &style, &node, &l.rect, bound ? l.bound : nullptr,
                       &l.advance);
  l.pts.assign(node.points(), node.points() + node.total_count());
  return l;
}

GX_Text_Style style_of(Fonts& f, bool with_big = true) {
  GX_Text_Style s;
  s.font_lib(f.main.get());
  if (with_big) s.big_font_lib(f.big.get());
  s.height(10);
  s.width_scale(1);
  return s;
}

void expect_pt(const Zy_Pt& p, double x, double y, const std::string& what) {
  EXPECT_NEAR(p.x, x, 1e-9) << what;
  EXPECT_NEAR(p.y, y, 1e-9) << what;
}

TEST(TextLayout, EscapesAndFonts) {
  Fonts f;
  GX_Text_Style s = style_of(f);
  struct Case {
    const char* text;
    double advance;
  } cases[] = {
      {"A", 6},
      {"AB", 12},
      {"%%d", 5},           // the degree sign from the main font, big font or not
      {"%%D%%%", 8},        // either case; a single '%'
      {"%%", 6},            // an escape cut short: two ordinary '%'
      {" ", 9},             // a blank from the big font when it has one
      {"\\U+4E2D", 10},     // big font first
      {"\\u+4e2dA", 16},
      {"\\M+14E2D", 10},
      {"\\S+A", 6},         // draws nothing for the escape; '+' is a character of its own
      {"\xB0\xA1", 8},      // a double-byte character from the big font
      {"\xD6\xD0", 7},      // not in the big font: its Unicode value from the main font
      {"\\X+A", 6},         // not an escape: the characters, none stalling the loop
      {"\\U+4E2ZA", 6},     // not four hex digits: ordinary characters
      {"A\xB0", 6},         // a lead byte at the end ends the text
      {"%%zA", 6},          // an unknown %% code draws nothing
  };
  for (const Case& c : cases) {
    Layout l = lay_out(c.text, s);
    EXPECT_NEAR(l.advance, c.advance, 1e-9) << c.text;
  }
  GX_Text_Style no_big = style_of(f, false);
  EXPECT_NEAR(lay_out(" ", no_big).advance, 4, 1e-9);
  EXPECT_NEAR(lay_out("\\U+4E2D", no_big).advance, 7, 1e-9);
}

TEST(TextLayout, NothingToDrawLeavesTheOutputs) {
  Fonts f;
  GX_Text_Style s = style_of(f);
  GX_Draw_Lines_Sets node;
  Zy_Pt one(1, 1, 0);
  node.init(1, std::vector<int>{1}.data(), &one);
  Zy_Rect rect(Zy_Pt(5, 6, 0), Zy_Pt(7, 8, 0));
  Zy_Pt pen(0, 0, 0);
  double advance = -1;
  EXPECT_FALSE(text_2_ptsets("   ", &pen, &s, &node, &rect, nullptr, &advance));
  EXPECT_EQ(node.total_count(), 1);
  EXPECT_EQ(rect.lt().x, 5.0);
  EXPECT_EQ(advance, 27.0);  // the pen still moved
  EXPECT_FALSE(text_2_ptsets("", &pen, &s, &node, &rect, nullptr, &advance));
  GX_Text_Style none;
  EXPECT_FALSE(text_2_ptsets("A", &pen, &none, &node, &rect, nullptr, &advance));
}

TEST(TextLayout, UnderlineAndOverline) {
  Fonts f;
  GX_Text_Style s = style_of(f);
  Layout l = lay_out("%%uAB%%u", s);
  // Two strokes of the letters, then one two-point piece per letter 0.2 h below.
  ASSERT_EQ(l.pts.size(), 2u + 2u + 4u);
  expect_pt(l.pts[2], 0, -2, "under A");
  expect_pt(l.pts[3], 6, -2, "under A");
  expect_pt(l.pts[6], 6, -2, "under B");
  expect_pt(l.pts[7], 12, -2, "under B");
  Layout o = lay_out("%%oA", s);
  ASSERT_EQ(o.pts.size(), 4u);
  expect_pt(o.pts[2], 0, 12, "over A");
  // The pieces turn with the text.
  s.angle(M_PI / 2);
  Layout r = lay_out("%%uA", s);
  expect_pt(r.pts[2], 2, 0, "turned underline");
  expect_pt(r.pts[3], 2, 6, "turned underline");
}

TEST(TextLayout, SlantTurnAndVertical) {
  Fonts f;
  GX_Text_Style s = style_of(f);
  struct Case {
    double oblique;
    double top_x;  // where the top of 'A' ends up
  } cases[] = {{0.2617993877991494, 10 * std::tan(0.2617993877991494)},
               {M_PI / 2, 0},
               {-0.3, 0},
               {6.02, 10 * std::tan(6.02 - 2 * M_PI)}};
  for (const Case& c : cases) {
    s.oblique_angle(c.oblique);
    Layout l = lay_out("A", s);
    expect_pt(l.pts[1], c.top_x, 10, "oblique " + std::to_string(c.oblique));
  }
  s.oblique_angle(0);
  s.angle(M_PI / 2);
  Layout t = lay_out("A", s, Zy_Pt(1, 1, 0));
  expect_pt(t.pts[1], -9, 1, "turned about the insertion point");

  GX_Text_Style v = style_of(f);
  v.height(2.5);
  v.width_scale(0.8);
  Layout plain = lay_out("A", v);
  v.font_style(GX_Text_Style::style_vertical);
  Layout down = lay_out("A", v);
  expect_pt(down.pts[1], plain.pts[1].x - 1.0, plain.pts[1].y - 2.5, "vertical shift");
}

TEST(TextLayout, AlignmentPlacesTheChosenPoint) {
  Fonts f;
  GX_Text_Style s = style_of(f);
  // 'B' spans (0,0)-(4,4); its box corners are the alignment points.
  struct Case {
    int32_t flag;
    double x, y;  // where the stroke's start lands, insertion point at (10, 10)
  } cases[] = {{0, 10, 10},    {3, 10, 10},   {2, 8, 10},   {32, 10, 6},  {64, 8, 6},
               {128, 6, 6},    {256, 10, 8},  {512, 8, 8},  {1024, 6, 8}, {16384, 6, 10},
               {4096, 8, 10},  {8192, 6, 10}};
  for (const Case& c : cases) {
    s.ali_flag(c.flag);
    Layout l = lay_out("B", s, Zy_Pt(10, 10, 0));
    expect_pt(l.pts[0], c.x, c.y, "ali_flag " + std::to_string(c.flag));
  }
  // Without bound points at the origin (as dimensions call it) only the stroke-based
  // alignments move anything.
  for (int32_t flag : {2, 512, 16384, 4096}) {
    s.ali_flag(flag);
    Layout l = lay_out("B", s, Zy_Pt(0, 0, 0), false);
    expect_pt(l.pts[0], flag == 4096 ? -2 : 0, 0, "no bound points " + std::to_string(flag));
  }
}

// The extents are the box of the strokes as laid out, to the last bit, whatever moves, slants,
// turns or mirrors them: pens far from the origin make every move round.
TEST(TextLayout, ExtentsAreTheBoxOfTheStrokesExactly) {
  Fonts f;
  struct Case {
    int32_t flag, font_style;
    double oblique, angle;
  } cases[] = {{0, 0, 0, 0},     {2, 0, 0, 0},        {512, 0, 0, 0},   {128, 0, 0, 0},
               {2048, 0, 0, 0},  {4096, 0, 0, 0},     {8192, 0, 0, 0},  {512, 0, 0.3, 0},
               {512, 0, 0, 0.7}, {64, 0x80, 0, 0},    {64, 0x40, 0, 0}, {2, 0x100, 0, 0},
               {1024, 0xC0, 0.2, 1.1}};
  for (const Case& c : cases)
    for (const Zy_Pt& at : {Zy_Pt(0, 0, 0), Zy_Pt(1e7 + 0.1, -3.3e5 + 0.7, 0.3), Zy_Pt(-0.1, 1.0 / 3, 0)})
      for (bool bound : {true, false}) {
        GX_Text_Style s = style_of(f);
        s.ali_flag(c.flag);
        s.font_style(c.font_style);
        s.oblique_angle(c.oblique);
        s.angle(c.angle);
        Layout l = lay_out("ABg%%d", s, at, bound);
        ASSERT_TRUE(l.ok);
        Zy_Rect want;
        ASSERT_TRUE(want.init_by_pts(l.pts.data(), int(l.pts.size())));
        const std::string what = "ali_flag " + std::to_string(c.flag) + " style " +
                                 std::to_string(c.font_style) + " at " + std::to_string(at.x);
        for (auto [got, exp] : {std::pair{l.rect.lt(), want.lt()}, std::pair{l.rect.rb(), want.rb()}}) {
          EXPECT_EQ(got.x, exp.x) << what;
          EXPECT_EQ(got.y, exp.y) << what;
          EXPECT_EQ(got.z, exp.z) << what;
        }
      }
}

// Bottom-centre and bottom-right take the strokes' extent along the text's own direction: a
// turned text lands where the same text unturned would, turned about the insertion point.
TEST(TextLayout, StrokeAlignmentFollowsTheTextsDirection) {
  Fonts f;
  GX_Text_Style s = style_of(f);
  const Zy_Pt at(10, 10, 0);
  // "AB": strokes from x 0 to 10 along the text, from 0 up; bottom-centre is 5 along,
  // bottom-right 10.
  for (double turn : {0.0, M_PI / 6, M_PI / 2, 2.5, M_PI, -1.0}) {
    s.angle(turn);
    const double c = std::cos(turn), n = std::sin(turn);
    for (auto [flag, along] : {std::pair{4096, 5.0}, std::pair{8192, 10.0}}) {
      s.ali_flag(flag);
      Layout l = lay_out("AB", s, at);
      ASSERT_TRUE(l.ok);
      // The first stroke starts at the text's origin, `along` behind the insertion point.
      expect_pt(l.pts[0], at.x - along * c, at.y - along * n,
                "ali_flag " + std::to_string(flag) + " turned " + std::to_string(turn));
    }
  }
}

// Bottom-left puts the lowest ink on the insertion point, across the text's direction, and
// keeps the text's start on it along: where ezdxf puts a bottom-left text whose font descends
// 0.3 of the height, as 'g' does here.
TEST(TextLayout, BottomLeftLiftsTheDescenderOntoTheInsertionPoint) {
  Fonts f;
  GX_Text_Style s = style_of(f);
  s.ali_flag(2048);
  const Zy_Pt at(10, 10, 0);
  for (double turn : {0.0, M_PI / 6, M_PI / 2, 2.5, -1.0}) {
    s.angle(turn);
    const double c = std::cos(turn), n = std::sin(turn);
    const std::string what = "turned " + std::to_string(turn);
    // 'B' starts at the text's origin: 3 above the insertion point, across the text.
    expect_pt(lay_out("Bg", s, at).pts[0], at.x - 3 * n, at.y + 3 * c, "Bg " + what);
    // Without a descender the baseline is the bottom: nothing moves.
    expect_pt(lay_out("BB", s, at).pts[0], at.x, at.y, "BB " + what);
  }
}

TEST(TextLayout, MirroringAndBoundPoints) {
  Fonts f;
  GX_Text_Style s = style_of(f);
  Layout l = lay_out("B", s, Zy_Pt(1, 1, 0));
  expect_pt(l.bound[0], 1, 1, "bottom left");
  expect_pt(l.bound[2], 5, 5, "top right");
  EXPECT_EQ(l.rect.lt(), Zy_Pt(1, 5, 0));
  s.font_style(GX_Text_Style::style_backward);
  expect_pt(lay_out("B", s, Zy_Pt(1, 1, 0)).pts[1], -3, 5, "backward");
  s.font_style(GX_Text_Style::style_upside_down);
  expect_pt(lay_out("B", s, Zy_Pt(1, 1, 0)).pts[1], 5, -3, "upside down");
}

}  // namespace

namespace {

// Whether an installed face has code point `u`, as fontconfig answers.
bool installed_face_has(unsigned u) {
  char cmd[96];
  std::snprintf(cmd, sizeof cmd, "fc-list ':charset=%x' file 2>/dev/null | grep -q .", u);
  return std::system(cmd) == 0;
}

}  // namespace

// Characters neither the text font nor the big font has come from an installed face that
// has them, scaled to the text's cell; where no face has one, a box a cell high shows it.
TEST(TextLayout, CharactersNoFontOfTheTextHasAreDrawnAnyway) {
  if (std::system("command -v fc-list >/dev/null 2>&1") != 0) GTEST_SKIP() << "no fc-list";
  Fonts f;
  GX_Text_Style s = style_of(f);
  struct Case {
    const char* text;
    unsigned u;
  } cases[] = {{"\\U+20AC", 0x20AC}, {"\\U+2122", 0x2122}, {"\\U+D55C", 0xD55C}};
  for (const Case& c : cases) {
    Layout l = lay_out(c.text, s);
    ASSERT_TRUE(l.ok) << c.text;
    if (!installed_face_has(c.u)) {
      ADD_FAILURE() << "no installed face has " << c.text << "; the test needs one";
      continue;
    }
    // A glyph's outline, not the box: more points than a rectangle, within the cell.
    EXPECT_GT(l.pts.size(), 5u) << c.text;
    EXPECT_GT(l.advance, 2) << c.text;
    EXPECT_LT(l.advance, 20) << c.text;
    EXPECT_GT(l.rect.lt().y - l.rect.rb().y, 3) << c.text;
    EXPECT_LT(l.rect.lt().y - l.rect.rb().y, 16) << c.text;
  }
  // U+FDD0 is a noncharacter: no face maps it, whatever is installed, and a box stands for it.
  ASSERT_FALSE(installed_face_has(0xFDD0));
  Layout box = lay_out("A\\U+FDD0A", s);
  ASSERT_TRUE(box.ok);
  EXPECT_GT(box.advance, 12 + 5);
  Layout plain = lay_out("AA", s);
  EXPECT_EQ(box.pts.size(), plain.pts.size() + 5);
  EXPECT_NEAR(box.rect.lt().y - box.rect.rb().y, 10, 1e-9);
}

// A character from an installed face sits between shape-font letters as one of them: it starts
// where the pen is (the letter before already left its gap) and leaves the gap shape fonts
// leave, about a third of the height, before the next letter, however wide the face drew it.
TEST(TextLayout, CharactersFromAFaceKeepTheLettersApart) {
  if (std::system("command -v fc-list >/dev/null 2>&1") != 0) GTEST_SKIP() << "no fc-list";
  Fonts f;
  GX_Text_Style s = style_of(f);
  for (const char* mid : {"\\U+20AC", "\\U+D55C", "\\U+2713"}) {
    const unsigned u = unsigned(std::stoul(std::string(mid).substr(3), nullptr, 16));
    if (!installed_face_has(u)) continue;
    // 'A' is an upright at x 0 with advance 6; 'B' starts at the pen with one stroke.
    Layout l = lay_out((std::string("A") + mid + "B").c_str(), s);
    ASSERT_TRUE(l.ok) << mid;
    ASSERT_GT(l.pts.size(), 4u) << mid;
    double left = 1e9, right = -1e9;
    for (size_t k = 2; k + 2 < l.pts.size(); ++k) {
      left = std::min(left, l.pts[k].x);
      right = std::max(right, l.pts[k].x);
    }
    const double next = l.pts[l.pts.size() - 2].x;
    EXPECT_NEAR(left, 6.0, 1e-9) << mid;     // no bearing of the face's own before it
    EXPECT_GT(next - right, 0.25 * 10) << mid;
    EXPECT_LT(next - right, 0.4 * 10) << mid;
  }
}

// Code page 936 holds the euro sign as the single byte 0x80: it is one character wherever it
// stands, drawn as its escape is, and never swallows the byte after it.
TEST(TextLayout, EuroSignByteIsOneCharacter) {
  Fonts f;
  for (bool with_big : {true, false}) {
    GX_Text_Style s = style_of(f, with_big);
    const struct {
      const char* bytes;
      const char* escaped;
    } cases[] = {
        {"A\x80" "B", "A\\U+20ACB"},
        {"A\x80", "A\\U+20AC"},
        {"\x80\x80" "A", "\\U+20AC\\U+20ACA"},
    };
    for (const auto& c : cases) {
      Layout bytes = lay_out(c.bytes, s), escaped = lay_out(c.escaped, s);
      ASSERT_TRUE(bytes.ok) << c.escaped;
      EXPECT_EQ(bytes.pts.size(), escaped.pts.size()) << c.escaped;
      EXPECT_NEAR(bytes.advance, escaped.advance, 1e-9) << c.escaped;
    }
    // Something is drawn for it: more than the letters alone.
    EXPECT_GT(lay_out("A\x80" "B", s).advance, lay_out("AB", s).advance + 1) << with_big;
  }
}

// A character beyond U+FFFF is one escape and one glyph (or one box), never two halves.
TEST(TextLayout, CharacterBeyondTheBasicPlaneIsOneGlyph) {
  Fonts f;
  GX_Text_Style s = style_of(f);
  Layout one = lay_out("\\U+0001F600", s), halves = lay_out("\\U+D83D\\U+DE00", s);
  Layout box = lay_out("\\U+FDD0", s);
  ASSERT_TRUE(one.ok && halves.ok && box.ok);
  EXPECT_EQ(one.pts, halves.pts);
  EXPECT_LT(one.advance, 1.5 * std::max(box.advance, 10.0));
  if (installed_face_has(0x1F600)) {
    EXPECT_NE(one.pts.size(), box.pts.size());
  }
}

namespace {

std::vector<uint8_t> shx_bytes(const std::string& shp) {
  GX_Shp_Source src;
  EXPECT_TRUE(src.parse(shp)) << src.error;
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(write_shx(src, out, error));
  return out;
}

struct Measure {
  bool ok = false;
  Zy_Pt pen;
  Zy_Rect rect{Zy_Pt(-1, -1, 0), Zy_Pt(-1, -1, 0)};
  Zy_Pt bound[4];
  double advance = -1;
  int points = -1;
};

// A layout that keeps no strokes: what a paragraph asks of each of its words.
Measure measure(const char* text, GX_Text_Style& style, bool bound = true) {
  Measure m;
  m.ok = text_2_ptsets(text, &m.pen, &style, nullptr, &m.rect, bound ? m.bound : nullptr,
                       &m.advance, &m.points);
  return m;
}

void expect_same(const Measure& a, const Measure& b, const std::string& what) {
  EXPECT_EQ(a.ok, b.ok) << what;
  EXPECT_EQ(a.pen, b.pen) << what;
  EXPECT_EQ(a.rect.lt(), b.rect.lt()) << what;
  EXPECT_EQ(a.rect.rb(), b.rect.rb()) << what;
  for (int k = 0; k < 4; ++k) EXPECT_EQ(a.bound[k], b.bound[k]) << what << " corner " << k;
  EXPECT_EQ(a.advance, b.advance) << what;
  EXPECT_EQ(a.points, b.points) << what;
}

}  // namespace

// Measuring a word again (a paragraph's words repeat) gives what laying it out gives, to the
// bit, whatever the style; a blank leaves the box as it was. A word measured from its
// characters' measures (upright, unaligned) does too, at sizes whose sums round.
TEST(TextLayout, MeasuringAgainGivesTheLayoutsFigures) {
  Fonts f;
  struct Case {
    const char* text;
    int32_t align;
    double oblique;
    int32_t font_style;
    bool bound;
    double height = 10;
    double width = 1;
  } cases[] = {
      {"AB g", 0, 0.0, 0, true},
      {"AB g", 0, 0.0, 0, false},
      {"AB g", 64, 0.0, 0, true},  // aligned: the box moves with the points
      {"AB g", 64, 0.0, 0, false},
      {"Ag", 0, 0.3, 0, true},     // slanted
      {"Ag", 0, 0.0, GX_Text_Style::style_backward, true},
      {"%%uA%%dB", 0, 0.0, 0, true},
      {"   ", 0, 0.0, 0, true},    // nothing to draw
      {"gABg BAgA gg", 0, 0.0, 0, true, 2.37, 0.83},
      {"gABg BAgA gg", 0, 0.0, 0, false, 0.1, 1.3},
      {" AZBz g ", 0, 0.0, 0, true, 3.3, 0.7},  // characters the font lacks, blanks at the ends
      {"ZZ", 0, 0.0, 0, true, 3.3, 0.7},        // nothing but characters it lacks
      {"BgA AgB", 0, -0.2, 0, true, 7.1, 1.9},  // a slant the layout leaves out
      {"BgA AgB", 128, 0.0, 0, true, 7.1, 1.9},
  };
  for (const Case& c : cases) {
    GX_Text_Style s = style_of(f);
    s.ali_flag(c.align);
    s.oblique_angle(c.oblique);
    s.font_style(c.font_style);
    s.height(c.height);
    s.width_scale(c.width);
    const std::string what = std::string(c.text) + " align " + std::to_string(c.align) +
                             " height " + std::to_string(c.height);
    Layout laid = lay_out(c.text, s, Zy_Pt(0, 0, 0), c.bound);
    Measure whole;
    whole.ok = laid.ok;
    whole.pen = laid.pen;
    whole.advance = laid.advance;
    whole.points = int(laid.pts.size());
    if (laid.ok) {
      whole.rect = laid.rect;
      if (c.bound) std::copy(laid.bound, laid.bound + 4, whole.bound);
    }
    for (int round = 0; round < 2; ++round)
      expect_same(measure(c.text, s, c.bound), whole, what + " round " + std::to_string(round));
  }
}

// A font whose glyphs change (loaded again) measures with its new glyphs.
TEST(TextLayout, MeasureFollowsTheFontsGlyphs) {
  Fonts f;
  GX_Text_Style s = style_of(f, false);
  const Measure before = measure("AB", s);
  ASSERT_TRUE(before.ok);
  EXPECT_DOUBLE_EQ(before.advance, 12.0);
  // The same library, its glyphs dropped and loaded again with an 'A' twice as wide.
  f.main->char_list().kill_all();
  const std::vector<uint8_t> wide =
      shx_bytes("*0,4,m\n10,2,0,0\n*65,5,\n8,(0,10),2,8,(12,-10),0\n"
                "*66,5,\n8,(4,4),2,8,(2,-4),0\n");
  ASSERT_TRUE(f.main->load_shx_data(wide.data(), wide.size()));
  const Measure after = measure("AB", s);
  EXPECT_DOUBLE_EQ(after.advance, 18.0);
  EXPECT_DOUBLE_EQ(after.rect.rb().x, 16.0);  // B's diagonal ends at 12 + 4
}
