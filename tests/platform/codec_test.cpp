#include "platform/codec.h"
#include "platform/code_points.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Round trips through every conversion path. The GBK-only characters (丄, 乤, 癨, 昞) lie
// outside GB2312; € is the single byte 0x80 in code page 936.
TEST(Codec, RoundTripsThroughEveryForm) {
  struct Case {
    const char* utf8;
    const char* cp936_hex;
  };
  const Case cases[] = {
      {"", ""},
      {"abc.DWG", "6162632e445747"},
      {"tab\there\x7f", "74616209686572657f"},
      {"plan 1\xe5\xb9\xb3", "706c616e2031c6bd"},
      {"中文名称", "d6d0cec4c3fbb3c6"},
      {"丄乤癨昞", "81418161b05c955c"},
      {"€", "80"},
      {"D:\\图纸\\平面图.dwg", "443a5ccdbcd6bd5cc6bdc3e6cdbc2e647767"},
  };
  auto hex = [](const std::string& s) {
    std::string h;
    char b[3];
    for (unsigned char c : s) {
      std::snprintf(b, sizeof b, "%02x", c);
      h += b;
    }
    return h;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    const std::string expect_hex = c.cp936_hex;

    std::string m = zy::utf8_to_cp936(c.utf8);
    EXPECT_EQ(hex(m), expect_hex);
    EXPECT_EQ(zy::cp936_to_utf8(m), c.utf8);
    std::u16string w = zy::cp936_to_utf16(m);
    EXPECT_EQ(zy::utf16_to_utf8(w), c.utf8);
    EXPECT_EQ(zy::utf16_to_cp936(w), m);
    EXPECT_EQ(zy::cp936_from_qstr(zy::qstr_from_cp936(m)), m);
    EXPECT_EQ(zy::qstr_from_cp936(m), QString::fromUtf8(c.utf8));
    EXPECT_TRUE(zy::is_valid_cp936(m));
  }
}

TEST(Codec, InvalidInputIsReplacedNeverLost) {
  struct Case {
    std::string cp936;
    std::u16string expect;
  };
  const Case decode[] = {
      {"\xff", u"\uFFFD"},
      {"a\xff" "b", u"a\uFFFDb"},
      // A lead byte with a trail outside the valid range: the lead alone is replaced and the
      // following byte is read as itself.
      {"\x81\x20x", u"\uFFFD x"},
      // Truncated at the end.
      {"ab\xd6", u"ab\uFFFD"},
  };
  for (const Case& c : decode) {
    EXPECT_EQ(zy::cp936_to_utf16(c.cp936), c.expect);
    EXPECT_FALSE(zy::is_valid_cp936(c.cp936));
  }
  // Characters code page 936 cannot hold, and lone surrogates, become '?': one per character.
  EXPECT_EQ(zy::utf8_to_cp936("a😀b𠀀c"), "a?b?c");
  EXPECT_EQ(zy::utf16_to_cp936(std::u16string(u"x") + char16_t(0xD800) + u"y"), "x?y");
  EXPECT_EQ(zy::utf16_to_cp936(std::u16string(u"x") + char16_t(0xDC00)), "x?");
  // Bad UTF-8 decodes to replacement characters and encodes on as '?'.
  EXPECT_EQ(zy::utf8_to_cp936("a\xc3("), "a?(");
}

TEST(Codec, WindowsShapedConversions) {
  const std::string m = zy::utf8_to_cp936("图纸A");  // 5 bytes
  // -1 includes the terminator; a zero-sized buffer asks for the size.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, m.c_str(), -1, nullptr, 0), 4);
  char16_t w[8];
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, m.c_str(), -1, w, 8), 4);
  EXPECT_EQ(std::u16string(w), u"图纸A");
  EXPECT_EQ(MultiByteToWideChar(936, 0, m.data(), int(m.size()), w, 8), 3);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, m.c_str(), -1, w, 3), 0);  // too small
  EXPECT_EQ(MultiByteToWideChar(1252, 0, m.c_str(), -1, w, 8), 0);    // unknown code page
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "a\xff", 2, w, 8), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a\xff", 2, w, 8), 2);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xe5\x9b\xbe", 3, w, 8), 1);
  EXPECT_EQ(w[0], u'图');

  char out[16];
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"图纸A", -1, nullptr, 0, nullptr, nullptr), 6);
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, u"图纸A", -1, out, 16, nullptr, nullptr), 6);
  EXPECT_EQ(std::string(out), m);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"图纸A", -1, out, 5, nullptr, nullptr), 0);
  BOOL used = FALSE;
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a\U0001F600", 3, out, 16, "#", &used), 2);
  EXPECT_EQ(std::string(out, 2), "a#");
  EXPECT_TRUE(used);
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, u"ab", 2, out, 16, nullptr, &used), 2);
  EXPECT_FALSE(used);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"图", 1, out, 16, nullptr, nullptr), 3);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"图", 1, out, 16, "?", nullptr), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, 1, w, 8), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a", -2, w, 8), 0);
}

// 丄 is 0x81 'A' and 乤 is 0x81 'a': a fold of the trail byte would make them equal.
TEST(Codec, CaseInsensitiveCompareNeverFoldsTrailBytes) {
  const std::string up = zy::utf8_to_cp936("图丄.DWG");
  const std::string lo = zy::utf8_to_cp936("图乤.dwg");
  ASSERT_EQ(up[3], 'A');
  ASSERT_EQ(lo[3], 'a');
  EXPECT_NE(zy::stricmp_mbcs(up.c_str(), lo.c_str()), 0);
  EXPECT_FALSE(zy::iequals_mbcs(up, lo));
  EXPECT_EQ(zy::strnicmp_mbcs(up.c_str(), lo.c_str(), 2), 0);
  EXPECT_NE(zy::strnicmp_mbcs(up.c_str(), lo.c_str(), 4), 0);

  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"abc", "ABC", 0}, {"abc", "abd", -1}, {"ab", "abc", -1}, {"", "", 0},
      {"B", "a", 1},     {"_", "a", -1},  // compared lower-cased, as _stricmp
      {"图纸.DWG", "图纸.dwg", 0},        {"图", "纸", -1},
  };
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const Case& c : cases) {
    std::string a = zy::utf8_to_cp936(c.a), b = zy::utf8_to_cp936(c.b);
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(sign(zy::stricmp_mbcs(a.c_str(), b.c_str())), c.sign);
    EXPECT_EQ(sign(zy::stricmp_mbcs(b.c_str(), a.c_str())), -c.sign);
    EXPECT_EQ(zy::iequals_mbcs(a, b), c.sign == 0);
  }
}

TEST(Codec, CasingAndSteppingKeepDoubleByteCharacters) {
  const std::string mixed = zy::utf8_to_cp936("Ab丄乤Zz");
  EXPECT_EQ(zy::to_lower_mbcs(mixed), zy::utf8_to_cp936("ab丄乤zz"));
  EXPECT_EQ(zy::to_upper_mbcs(mixed), zy::utf8_to_cp936("AB丄乤ZZ"));
  std::string buf = mixed;
  EXPECT_EQ(std::string(zy_strlwr(buf.data())), zy::utf8_to_cp936("ab丄乤zz"));
  EXPECT_EQ(std::string(zy_strupr(buf.data())), zy::utf8_to_cp936("AB丄乤ZZ"));

  // '\\' (0x5C) is the trail byte of 癨: neither a separator nor a place to step into.
  const std::string path = zy::utf8_to_cp936("癨\\昞");  // b0 5c 5c 95 5c
  ASSERT_EQ(path.size(), 5u);
  EXPECT_EQ(zy::mbcs_find(path, '\\'), 2u);
  EXPECT_EQ(zy::mbcs_rfind(path, '\\'), 2u);
  const char* p = path.c_str();
  std::vector<size_t> starts;
  for (const char* q = p; *q; q = zy::mbcs_next(q)) starts.push_back(size_t(q - p));
  EXPECT_EQ(starts, (std::vector<size_t>{0, 2, 3}));
  EXPECT_EQ(zy::mbcs_prev(p, p + 5) - p, 3);
  EXPECT_EQ(zy::mbcs_prev(p, p + 3) - p, 2);
  EXPECT_EQ(zy::mbcs_prev(p, p + 2) - p, 0);
  EXPECT_EQ(zy::mbcs_prev(p, p), p);
  // A lead byte just before the terminator steps one byte, not past the end.
  const char lone[] = "a\x81";
  EXPECT_EQ(zy::mbcs_next(lone + 1), lone + 2);
  EXPECT_EQ(zy::mbcs_next(lone + 2), lone + 2);
}

// One character is one code point: the euro sign is the single byte 0x80, never a lead
// byte, and a character beyond U+FFFF is one escape (its two halves' escapes read as one).
TEST(Codec, CharactersAndEscapesAreWholeCodePoints) {
  const struct {
    std::string s;
    size_t pos;
    char32_t cp;
    size_t len;
  } chars[] = {
      {"a\x80" "b", 1, 0x20AC, 1}, {"a\x80", 1, 0x20AC, 1}, {"\xD6\xD0", 0, 0x4E2D, 2},
      {"\xD6\x80", 0, 0x8B24, 2},  // 0x80 as a trail byte stays one
      {"A\xD6", 1, 0, 1},           // a lead byte that ends the text
      {"\xFF", 0, 0, 1},           {"z", 0, 'z', 1},
  };
  for (const auto& c : chars) {
    size_t len = 99;
    EXPECT_EQ(zy::cp936_char_at(c.s, c.pos, &len), c.cp) << c.s;
    EXPECT_EQ(len, c.len) << c.s;
  }
  // Stored files keep the byte: the euro sign converts to and from 0x80.
  EXPECT_EQ(zy::utf8_to_cp936("\u20AC"), "\x80");
  EXPECT_EQ(zy::cp936_to_utf8("1\x80" "2"), "1\u20AC" "2");

  const struct {
    std::string s;
    char32_t cp;
    size_t len;
  } escapes[] = {
      {"\\U+20AC!", 0x20AC, 7},
      {"\\u+0001f600", 0x1F600, 11},
      {"\\U+D83D\\U+DE00x", 0x1F600, 14},  // the halves as older text wrote them
      {"\\U+D83Dx", 0xD83D, 7},              // a lone half stays a unit
      {"\\U+0041BEEF", 0x41, 7},             // 0041 names no plane: four digits and text
      {"\\U+0011FFFF", 0x11, 7},
      {"\\U+12", 0, 0},
      {"\\X+20AC", 0, 0},
  };
  for (const auto& e : escapes) {
    char32_t cp = 0;
    EXPECT_EQ(zy::unicode_escape_at(e.s.c_str(), 0, &cp), e.len) << e.s;
    if (e.len) {
      EXPECT_EQ(cp, e.cp) << e.s;
    }
  }
  std::string out;
  zy::append_unicode_escape(out, 0x2205);
  zy::append_unicode_escape(out, 0x1F600);
  EXPECT_EQ(out, "\\U+2205\\U+0001F600");
  std::u16string wide;
  zy::append_unicode_escape(wide, 0x10FFFF);
  EXPECT_EQ(wide, u"\\U+0010FFFF");
}

TEST(Codec, ConvertsFromManyThreads) {
  const std::string m = zy::utf8_to_cp936("中文名称丄乤");
  std::vector<std::thread> ts;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([&] {
      for (int i = 0; i < 500; ++i)
        if (zy::utf16_to_cp936(zy::cp936_to_utf16(m)) != m) ++failures;
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
