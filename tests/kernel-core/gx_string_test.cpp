/*
 * Checks a string that holds either narrow code-page bytes or UTF-16 text, along with its
 * comparisons, copies, static helpers and file form. The mode is settled when text is put in, and
 * asking narrow text for its UTF-16 view changes neither mode nor length. The file tests write
 * through serialized() or feed hand-made bytes to materialize(), and check that a refused read
 * keeps the earlier text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel/core/gx_string.h"
#include "platform/codec.h"
#include "tests/kernel-core/core_test_util.h"

namespace {

// Uses EXPECT_EQ because the ASSERT macros of gtest return without a value and so do not compile
// in a function that returns one.
Bytes serialized(const GX_String& s) {
  Mem_Writer w;
  EXPECT_EQ(s.serialize(w.io), gx_result::ok);
  return w.bytes();
}

TEST(GX_String, ModesFromNarrowAndWideText) {
  const std::string gbk = zy::utf8_to_cp936("图层");  // two double-byte characters
  // The length counts bytes for narrow text and UTF-16 units for wide text, so two double-byte
  // characters give 4 while two wide units give 2.
  struct Case {
    const char* what;
    GX_String s;
    GX_String::Mode mode;
    int length;
    const char* ascii;  // expected narrow bytes, null when none
  } cases[] = {
      {"empty", GX_String(), GX_String::kEmpty, 0, nullptr},
      {"empty text", GX_String(""), GX_String::kEmpty, 0, nullptr},
      {"null text", GX_String(static_cast<const char*>(nullptr)), GX_String::kEmpty, 0, nullptr},
      {"narrow", GX_String("abc"), GX_String::kNarrow, 3, "abc"},
      {"wide below 128 is narrow", GX_String(u"abc"), GX_String::kNarrow, 3, "abc"},
      {"wide with a unit >= 128", GX_String(u"a\u00e9"), GX_String::kWide, 2, nullptr},
      {"code-page bytes kept", GX_String(gbk.c_str()), GX_String::kNarrow, 4, gbk.c_str()},
      {"first n characters", GX_String(2, "abcdef"), GX_String::kNarrow, 2, "ab"},
      {"n = 0", GX_String(0, "abc"), GX_String::kEmpty, 0, nullptr},
      {"n past a zero byte", GX_String(5, "ab\0cd"), GX_String::kNarrow, 2, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.s.mode(), c.mode);
    EXPECT_EQ(c.s.length(), c.length);
    // Empty and wide strings have no narrow text: ascii() gives null for them, not "", so callers
    // must check before using it.
    if (c.ascii)
      EXPECT_STREQ(c.s.ascii(), c.ascii);
    else
      EXPECT_EQ(c.s.ascii(), nullptr);
  }
}

TEST(GX_String, UnicodeViewKeepsModeAndNarrowText) {
  GX_String s(u"abc");
  EXPECT_EQ(std::u16string(s.unicode()), u"abc");
  EXPECT_STREQ(s.ascii(), "abc");
  EXPECT_EQ(s.mode(), GX_String::kNarrow);
  EXPECT_EQ(s.length(), 3);

  // Narrow code-page text decodes through the code page, not byte by byte.
  GX_String layer(zy::utf8_to_cp936("图层").c_str());
  EXPECT_EQ(std::u16string(layer.unicode()), u"图层");
  // The view has two units, yet the length still counts the four code-page bytes.
  EXPECT_EQ(layer.length(), 4);

  GX_String wide(u"图层");
  EXPECT_EQ(std::u16string(wide.unicode()), u"图层");
  EXPECT_EQ(wide.to_cp936(), zy::utf8_to_cp936("图层"));
}

TEST(GX_String, ComparisonAndAssignment) {
  EXPECT_TRUE(GX_String("") == GX_String());
  EXPECT_TRUE(GX_String() == static_cast<const char*>(nullptr));
  EXPECT_FALSE(GX_String("abc") == GX_String("ABC"));
  EXPECT_TRUE(GX_String("abc") != "ABC");
  // Both sides hold the number 0xE9, once as a UTF-16 unit and once as a byte; the mode is part of
  // the comparison.
  EXPECT_FALSE(GX_String(u"\u00e9") == GX_String("\xe9"));  // wide never equals narrow

  GX_String s("noname");
  GX_String& self = s;
  // Self-assignment must not release the text before it has been copied.
  s = self;
  EXPECT_STREQ(s.ascii(), "noname");
  GX_String copy(s);
  s = GX_String::kNull;
  EXPECT_TRUE(s.empty());
  EXPECT_STREQ(copy.ascii(), "noname");
}

// The wide text and the UTF-16 view of narrow text share one pointer: a copy takes its own,
// a move takes it along, and a new text never hands out the old view.
TEST(GX_String, WideTextAndViewFollowCopiesMovesAndNewText) {
  GX_String wide(u"\u00e9t\u00e9");
  GX_String copy(wide);
  GX_String assigned;
  assigned = wide;
  // Overwriting the source before the checks shows that neither the copy nor the assigned string
  // shares its storage.
  wide = u"\u00e0";
  EXPECT_EQ(std::u16string(copy.unicode()), u"\u00e9t\u00e9");
  EXPECT_EQ(std::u16string(assigned.unicode()), u"\u00e9t\u00e9");
  EXPECT_TRUE(copy == assigned);
  EXPECT_FALSE(copy == wide);

  GX_String moved(std::move(copy));
  EXPECT_EQ(std::u16string(moved.unicode()), u"\u00e9t\u00e9");
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): moved from is empty
  EXPECT_EQ(copy.unicode(), nullptr);

  GX_String narrow("abc");
  // This call builds the view. Without it there would be no old view for the assignment of "xyz"
  // below to hand out by mistake.
  EXPECT_EQ(std::u16string(narrow.unicode()), u"abc");
  GX_String narrow_copy(narrow);
  narrow = "xyz";
  EXPECT_EQ(std::u16string(narrow.unicode()), u"xyz");
  EXPECT_EQ(std::u16string(narrow_copy.unicode()), u"abc");
  narrow = wide;
  EXPECT_EQ(narrow.mode(), GX_String::kWide);
  EXPECT_EQ(std::u16string(narrow.unicode()), u"\u00e0");
  // Going back from wide to narrow has to drop the wide text, or unicode() would still return
  // U+00E0 here.
  narrow.set(2, "de");
  EXPECT_EQ(std::u16string(narrow.unicode()), u"de");
  EXPECT_EQ(narrow.ascii(), std::string("de"));
}

TEST(GX_String, StaticHelpers) {
  EXPECT_EQ(GX_String::to_binary('f'), 15);
  EXPECT_EQ(GX_String::to_binary('A'), 10);
  EXPECT_EQ(GX_String::to_binary('7'), 7);
  // A character that is no hex digit gives 0, the same as '0', so the caller cannot tell the two
  // apart.
  EXPECT_EQ(GX_String::to_binary('G'), 0);
  EXPECT_TRUE(GX_String::is_ascii(0, static_cast<const char*>(nullptr)));
  EXPECT_FALSE(GX_String::is_ascii(2, "a\x80"));
  EXPECT_EQ(GX_String::to_ascii(0, u"x"), nullptr);
  // Only the low byte of each unit is kept: U+0141 becomes 0x41, the letter A. Index 2 holds the
  // closing zero.
  auto low = GX_String::to_ascii(2, u"\u0141b");
  EXPECT_EQ(low[0], 0x41);
  EXPECT_EQ(low[2], 0);
  // Each byte is widened by itself, 0xC8 to U+00C8, without the code page that the unicode() view
  // goes through.
  auto wide = GX_String::to_unicode(1, reinterpret_cast<const unsigned char*>("\xC8"));
  EXPECT_EQ(wide[0], 0xC8);
}

TEST(GX_String, FileFormBytes) {
  EXPECT_EQ(serialized(GX_String("abc")), (Bytes{3, 0, 0, 0, 'a', 'b', 'c'}));
  EXPECT_EQ(serialized(GX_String()), (Bytes{0, 0, 0, 0}));
  // Wide text travels in the code page.
  Bytes gbk = serialized(GX_String(u"图"));
  std::string expect = zy::utf8_to_cp936("图");
  // The length in front counts code-page bytes, not UTF-16 units, so this single character is
  // announced as 2.
  ASSERT_EQ(gbk.size(), 4 + expect.size());
  EXPECT_EQ(gbk[0], expect.size());
  EXPECT_EQ(std::string(gbk.begin() + 4, gbk.end()), expect);
}

TEST(GX_String, ReadingTheFileForm) {
  {
    Mem_Reader r(Bytes{3, 0, 0, 0, 'a', 'b', 'c'});
    GX_String s("noname");
    EXPECT_EQ(s.materialize(r.io), gx_result::ok);
    EXPECT_TRUE(s == GX_String("abc"));
    EXPECT_EQ(s.length(), 3);
  }
  {
    // A length of zero reads successfully but leaves the old text in place. Reading into a string
    // that already has text therefore does not empty it.
    Mem_Reader r(Bytes{0, 0, 0, 0});
    GX_String s("noname");
    EXPECT_EQ(s.materialize(r.io), gx_result::ok);
    EXPECT_STREQ(s.ascii(), "noname");
  }
}

TEST(GX_String, DamagedLengthsAreRefusedAndKeepTheText) {
  // Read as signed little-endian numbers, the lengths are -1, 2147483647 and 10, the last with
  // only two bytes behind it.
  const Bytes cases[] = {
      {0xFF, 0xFF, 0xFF, 0xFF, 'a'},     // negative
      {0xFF, 0xFF, 0xFF, 0x7F, 'a'},     // huge
      {10, 0, 0, 0, 'a', 'b'},           // more than the data left
  };
  for (const Bytes& b : cases) {
    Mem_Reader r(b);
    GX_String s("keep");
    EXPECT_NE(s.materialize(r.io), gx_result::ok);
    EXPECT_STREQ(s.ascii(), "keep");
  }
}

}  // namespace
