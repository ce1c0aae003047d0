/*
 * Tests the conversion of colours to palette indexes or true colour, and of text between UTF-16
 * and the Chinese ANSI code page. Characters the code page lacks become \U+ escapes, with four
 * digits for a single UTF-16 unit and eight for a surrogate pair. The way back leaves such escapes
 * as plain text, so the two directions are not exact inverses.
 */
#include <gtest/gtest.h>

#include "exchange/services/text_encoders.h"
#include "platform/codec.h"

namespace {

using zydwg::ansi_to_wide;
using zydwg::wide_to_ansi_escaped;

TEST(TextEncoders, ColoursMapToIndexOrTrueColour) {
  struct Case { COLORREF c; int index; };
  // The lowest byte is red, so 0x0000FF gives index 1. Black and white share index 7, and the last
  // case shows that the top byte is ignored.
  for (Case c : {Case{0x000000, 7}, Case{0xFFFFFF, 7}, Case{0x0000FF, 1}, Case{0x808080, 8},
                 Case{0x7F7FFF, 11}, Case{0x00FF00, 3}, Case{0xFF0000FF, 1}}) {
    OdCmColor color;
    EXPECT_TRUE(zydwg::set_entity_color(c.c, color));
    EXPECT_TRUE(color.isByACI()) << std::hex << c.c;
    EXPECT_EQ(color.colorIndex(), c.index) << std::hex << c.c;
  }
  OdCmColor color;
  // Matches no palette entry, so the components are kept: red 0x56, green 0x34, blue 0x12.
  zydwg::set_entity_color(0x123456, color);
  ASSERT_TRUE(color.isByColor());
  EXPECT_EQ(color.red(), 0x56);
  EXPECT_EQ(color.green(), 0x34);
  EXPECT_EQ(color.blue(), 0x12);
  EXPECT_EQ(zydwg::dwg_palette()[1], 0x0000FFu);
  EXPECT_EQ(zydwg::dwg_palette()[13], 0x6666CCu);
}

TEST(TextEncoders, UnmappableCharactersAreEscapedNeverLost) {
  struct Case { std::u16string in; std::string out; };
  const Case cases[] = {
      {u"\u2205 10", "\\U+2205 10"},
      {u"m\u00B2", "m\\U+00B2"},
      {u"H\u2082O \u00B3", "H\\U+2082O \\U+00B3"},
      {u"中文", zy::utf8_to_cp936("中文")},
      {u"\u9555", zy::utf16_to_cp936(u"\u9555")},  // GBK has it, GB2312 does not
      {u"\uAC00", "\\U+AC00"},                     // Korean
      {u"\U0001F600", "\\U+0001F600"},             // beyond the BMP: one escape
      {u"a?b", "a?b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wide_to_ansi_escaped(c.in), c.out);
    // A lossy conversion puts '?' for what it cannot map, so one may appear in the output just
    // when the input had one.
    EXPECT_EQ(wide_to_ansi_escaped(c.in).find('?') != std::string::npos,
              c.in.find(u'?') != std::u16string::npos);
  }
  EXPECT_EQ(zy::utf16_to_cp936(u"\u9555").size(), 2u);

  // The escaped text is eight characters plus the terminator. Four bytes are too few, and the
  // result is an empty string, not half an escape.
  char small[4];
  EXPECT_FALSE(wide_to_ansi_escaped(small, sizeof small, u"m\u00B2"));
  EXPECT_STREQ(small, "");
  char fits[16];
  EXPECT_TRUE(wide_to_ansi_escaped(fits, sizeof fits, u"m\u00B2"));
  EXPECT_STREQ(fits, "m\\U+00B2");
}

// Mapped and unmapped characters side by side, far past any one buffer: each unmapped one
// is escaped in its place, and a text of nothing but characters beyond the basic plane is
// escaped whole.
TEST(TextEncoders, LongMixedRunsKeepEveryCharacterInPlace) {
  std::u16string in;
  std::string want;
  const std::string chinese = zy::utf8_to_cp936("图");
  for (int i = 0; i < 20000; ++i) {
    switch (i % 5) {
      case 0: in += u"图"; want += chinese; break;
      case 1: in += u"\uAC00"; want += "\\U+AC00"; break;
      case 2: in += u"a"; want += "a"; break;
      case 3: in += u"\U0001F600"; want += "\\U+0001F600"; break;
      // The literal is split because a hex escape takes every hex digit after it and would swallow
      // the 'b'.
      default: in += u"\xDC00" u"b"; want += "\\U+DC00b"; break;  // a lone low half
    }
  }
  in += u'\xD800';  // a high half ending the text
  want += "\\U+D800";
  EXPECT_EQ(wide_to_ansi_escaped(in), want);

  std::u16string emoji;
  for (int i = 0; i < 1000000; ++i) emoji += u"\U0001F600";
  const std::string out = wide_to_ansi_escaped(emoji);
  // One escape is 11 characters, so a million of them make 11,000,000.
  EXPECT_EQ(out.size(), 11000000u);
  EXPECT_EQ(out.substr(out.size() - 11), "\\U+0001F600");
}

TEST(TextEncoders, AnsiToWideLeavesEscapesAlone) {
  EXPECT_EQ(ansi_to_wide(zy::utf8_to_cp936("图层 \\U+2205")), u"图层 \\U+2205");
  char16_t out[4];
  // Four characters need a fifth unit for the terminator, so they are refused and the buffer is
  // left empty; three fit exactly.
  EXPECT_FALSE(ansi_to_wide(out, 4, "abcd"));
  EXPECT_EQ(out[0], 0);
  EXPECT_TRUE(ansi_to_wide(out, 4, "abc"));
  EXPECT_EQ(std::u16string(out), u"abc");
}

}  // namespace
