/*
 * Checks how paragraph text with inline format codes is cut into formatted pieces. Most tests feed
 * a coded string and a known starting format to gx_mtext_parse, which fills a list of pieces and a
 * string of plain text, and compare both with rows of a table. Each row gets a fresh list and
 * string, so no result leaks into the next, and failures print the input that caused them. The
 * last two tests check the lookups by themselves: colour index to COLORREF, and face name to font
 * file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/text/gx_mtext_codes.h"

namespace {

// The colour is one that no colour code in these tests yields, so a row expecting 0x123456 proves
// that the code left the colour alone. Font and flags keep their defaults, which the tables expect
// as "default_text_style" and false.
GX_Mtext_Format start_format() {
  GX_Mtext_Format f;
  f.height = 2.5;
  f.width = 1.0;
  f.colour = 0x123456;
  return f;
}

// Pieces as "text" or "text:kind" words joined by '|', for compact expectations.
std::string summary(const std::vector<GX_Mtext_Piece_Spec>& pieces) {
  std::string out;
  for (const GX_Mtext_Piece_Spec& p : pieces) {
    // An empty plain piece at the front would leave no trace here, as nothing is added and no '|'
    // follows. An empty stacked piece does show, through its kind: ":1|1:2".
    if (!out.empty()) out += '|';
    out += p.text == "\n" ? std::string("<P>") : p.text;
    if (p.kind != mtext_plain) out += ":" + std::to_string(p.kind);
  }
  return out;
}

}  // namespace

TEST(MtextCodes, PiecesAndPlainText) {
  // In a stack the part after '^' comes first, as kind 1, then the part before it, as kind 2:
  // "\\S3^4;" gives "4:1|3:2". The plain text leaves out both parts and paragraph breaks, but
  // keeps a fraction without '^', as "1/2" shows.
  struct Case {
    const char* in;
    const char* pieces;
    const char* plain;
  } cases[] = {
      {"", "", ""},
      {"abc", "abc", "abc"},
      {"a\\Pb", "a|<P>|b", "ab"},
      {"x  y", "x|  |y", "x  y"},
      {"\\S1^2;", "2:1|1:2", ""},
      {"\\S1/2;", "1/2", "1/2"},
      {"\\S1#2;x", "1#2|x", "1#2x"},
      {"ab\\S3^4;cd", "ab|4:1|3:2|cd", "abcd"},
      {"a\\S1/2^3;b", "a|3:1|1/2:2|b", "ab"},
      {"a\\S12;b", "a|12|b", "a12b"},  // no '^' anywhere: unstacked
      {"50\\%", "50%", "50%"},         // the backslash escapes the next character
      {"\\\\x\\{y\\}", "\\x{y}", "\\x{y}"},
      {"\\T2;ab", "ab", "ab"},              // tracking at the start is ignored
      {"ab\\T2;cd", "abT2;cd", "abT2;cd"},  // in running text it is plain text
      {"\\pxi1;ab", "ab", "ab"},
      {"\\A1;ab", "ab", "ab"},
      {"{\\fArial|b1|i0;x}", "x", "x"},
      {"a\\U+4E2Db", "a\\U+4E2Db", "a\\U+4E2Db"},  // kept for the stroke layout
      {"ab\\", "ab", "ab"},                        // a trailing backslash escapes nothing
      {"\\H2", "", ""},                            // a code cut short ends the parse
      {"\\fArial", "", ""},
      {"\\S1^", ":1|1:2", ""},
      {"a\\~b c", "a b| |c", "a b c"},  // a non-breaking space joins its word
  };
  for (const Case& c : cases) {
    std::vector<GX_Mtext_Piece_Spec> pieces;
    std::string plain;
    gx_mtext_parse(c.in, start_format(), pieces, plain);
    EXPECT_EQ(summary(pieces), c.pieces) << c.in;
    EXPECT_EQ(plain, c.plain) << c.in;
  }
}

TEST(MtextCodes, DoubleByteCharactersArePiecesOfTheirOwn) {
  // Three GBK characters, then a lead byte cut off by the end.
  const std::string s = "\xD6\xD0\xCE\xC4\xD7\xD6\xB0";
  std::vector<GX_Mtext_Piece_Spec> pieces;
  std::string plain;
  gx_mtext_parse(s.c_str(), start_format(), pieces, plain);
  // Seven bytes make three pairs and one lone byte. The count must stop the test on a mismatch,
  // since the lines below index up to pieces[3].
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0].text, "\xD6\xD0");
  EXPECT_EQ(pieces[2].text, "\xD7\xD6");
  EXPECT_EQ(pieces[3].text, "\xB0");
  EXPECT_EQ(plain, s);
}

// A height with "x" multiplies the current height: after "\\H3;", "\\H2x;" gives 3 x 2 = 6. The
// closing brace then returns to the starting 2.5, not to the 3 set outside the group, and an
// unmatched brace ends an underline too. In "\\Lab\\Pc" piece 1 is the break itself, so the
// underline is already off there.
TEST(MtextCodes, FormatOfEachPiece) {
  struct Case {
    const char* in;
    size_t piece;
    double height, width;
    COLORREF colour;
    const char* font;
    bool ttf, under, over;
  } cases[] = {
      {"{\\C1;Red}Black", 0, 2.5, 1, 0x0000FF, "default_text_style", false, false, false},
      {"{\\C1;Red}Black", 1, 2.5, 1, 0x123456, "default_text_style", false, false, false},
      {"\\H2x;A", 0, 5.0, 1, 0x123456, "default_text_style", false, false, false},
      {"\\H0.5;A", 0, 0.5, 1, 0x123456, "default_text_style", false, false, false},
      {"\\H3;{\\H2x;A}B", 0, 6.0, 1, 0x123456, "default_text_style", false, false, false},
      {"\\H3;{\\H2x;A}B", 1, 2.5, 1, 0x123456, "default_text_style", false, false, false},
      {"\\W0.7;A", 0, 2.5, 0.7, 0x123456, "default_text_style", false, false, false},
      {"\\FROMANS;x", 0, 2.5, 1, 0x123456, "ROMANS.shx", false, false, false},
      {"\\Fgbenor.shx;x", 0, 2.5, 1, 0x123456, "gbenor.shx", false, false, false},
      {"\\Fab;x", 0, 2.5, 1, 0x123456, "ab.shx", false, false, false},
      {"\\fArial|b1|i0;x", 0, 2.5, 1, 0x123456, "Arial", true, false, false},
      // A "}" resets the font but keeps the TrueType flag.
      {"{\\fArial;x}y", 1, 2.5, 1, 0x123456, "default_text_style", true, false, false},
      {"\\Lab}cd", 0, 2.5, 1, 0x123456, "default_text_style", false, true, false},
      {"\\Lab}cd", 1, 2.5, 1, 0x123456, "default_text_style", false, false, false},
      {"\\lab", 0, 2.5, 1, 0x123456, "default_text_style", false, true, false},
      {"\\Oab", 0, 2.5, 1, 0x123456, "default_text_style", false, false, true},
      {"\\Lab\\Pc", 1, 2.5, 1, 0x123456, "default_text_style", false, false, false},
      // Out-of-palette colours, and numbers that are no numbers, change nothing.
      {"\\C256;a", 0, 2.5, 1, 0x123456, "default_text_style", false, false, false},
      {"\\C-1;a", 0, 2.5, 1, 0x123456, "default_text_style", false, false, false},
      {"\\C99999999999999999999;a", 0, 2.5, 1, 0x123456, "default_text_style", false, false, false},
      {"\\Hnan;a", 0, 2.5, 1, 0x123456, "default_text_style", false, false, false},
      {"\\Hinfx;a", 0, 2.5, 1, 0x123456, "default_text_style", false, false, false},
      {"\\W1e999;a", 0, 2.5, 1, 0x123456, "default_text_style", false, false, false},
  };
  for (const Case& c : cases) {
    std::vector<GX_Mtext_Piece_Spec> pieces;
    std::string plain;
    gx_mtext_parse(c.in, start_format(), pieces, plain);
    ASSERT_GT(pieces.size(), c.piece) << c.in;
    const GX_Mtext_Format& f = pieces[c.piece].format;
    EXPECT_DOUBLE_EQ(f.height, c.height) << c.in;
    EXPECT_DOUBLE_EQ(f.width, c.width) << c.in;
    EXPECT_EQ(f.colour, c.colour) << c.in;
    EXPECT_EQ(f.font, c.font) << c.in;
    EXPECT_EQ(f.ttf, c.ttf) << c.in;
    EXPECT_EQ(f.underline, c.under) << c.in;
    EXPECT_EQ(f.overline, c.over) << c.in;
  }
}

// The comma splits only the name after "\\F". Each half gets ".shx" if it lacks it, but an empty
// second half stays empty instead of becoming ".shx".
TEST(MtextCodes, AFontPairNamesTextAndBigFont) {
  struct Case {
    const char* in;
    const char* font;
    const char* big;
  } cases[] = {
      {"\\Fsimplex.shx,gbcbig.shx;x", "simplex.shx", "gbcbig.shx"},
      {"\\Fsimplex,gbcbig;x", "simplex.shx", "gbcbig.shx"},
      {"\\Fsimplex,;x", "simplex.shx", ""},
      {"\\Fsimplex;x", "simplex.shx", ""},
      {"\\fSim,Sun;x", "Sim,Sun", ""},  // a TrueType face is never a pair
  };
  for (const Case& c : cases) {
    std::vector<GX_Mtext_Piece_Spec> pieces;
    std::string plain;
    gx_mtext_parse(c.in, start_format(), pieces, plain);
    ASSERT_EQ(pieces.size(), 1u) << c.in;
    EXPECT_EQ(pieces[0].format.font, c.font) << c.in;
    EXPECT_EQ(pieces[0].format.big_font, c.big) << c.in;
    EXPECT_EQ(plain, "x");
  }
}

TEST(MtextCodes, LongRunsAndNamesAreKeptWhole) {
  // The fixed buffers these once went into are gone: nothing is cut or overrun.
  const std::string run(5000, 'a');
  const std::string name(1000, 'N');
  std::vector<GX_Mtext_Piece_Spec> pieces;
  std::string plain;
  // The joined string is a temporary that lives until the call returns, so its c_str() stays valid
  // throughout the parse. The result is the run, then the two stacked parts, which the plain text
  // omits.
  gx_mtext_parse(("\\F" + name + ";" + run + "\\S" + run + "^" + run + ";").c_str(), start_format(),
                 pieces, plain);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].text, run);
  EXPECT_EQ(pieces[0].format.font, name + ".shx");
  EXPECT_EQ(pieces[1].text.size(), run.size());
  EXPECT_EQ(plain, run);
}

// COLORREF holds red in its lowest byte, so index 1 as 0x0000FF is pure red. Indexes 0 and 255 are
// the ends of the accepted range, with -1 and 256 just outside it.
TEST(MtextCodes, Palette) {
  struct Case {
    int index;
    COLORREF colour;
  } cases[] = {{0, 0x000000},   {1, 0x0000FF},   {7, 0x000000},  {9, 0xC0C0C0},  {10, 0x0000FF},
               {11, 0x8080FF},  {12, 0x0000A6},  {16, 0x00004C}, {21, 0x809FFF}, {30, 0x0080FF},
               {249, 0x181326}, {250, 0x545454}, {255, 0xBBBBBB}};
  for (const Case& c : cases) {
    // Set again for each row to a value no row expects, so a lookup that returns true without
    // writing its result fails.
    COLORREF got = 0xDEAD;
    ASSERT_TRUE(gx_mtext_palette(c.index, got)) << c.index;
    EXPECT_EQ(got, c.colour) << c.index;
  }
  COLORREF untouched = 0xDEAD;
  EXPECT_FALSE(gx_mtext_palette(256, untouched));
  EXPECT_FALSE(gx_mtext_palette(-1, untouched));
  // A refused index must leave the caller's colour as it was, so a caller can pass its current
  // colour and keep it on failure.
  EXPECT_EQ(untouched, 0xDEADu);
}

// Found names are compared by content, whereas a miss must be a null pointer, not an empty string.
// An empty name is a miss as well.
TEST(MtextCodes, BuiltInFaceTable) {
  EXPECT_STREQ(gx_mtext_face_file("simhei"), "SIMHEI.TTF");
  EXPECT_STREQ(gx_mtext_face_file("Simsun (Founder Extended)"), "SURSONG.TTF");
  EXPECT_EQ(gx_mtext_face_file("Unknown Face"), nullptr);
  EXPECT_EQ(gx_mtext_face_file(""), nullptr);
}
