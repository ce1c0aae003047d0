/*
 * Checks that number formatting and parsing keep the decimal point while the process locale uses a
 * comma. The fixture switches the whole process to such a locale and back, and skips its tests
 * where none is installed. The formatting test first proves that plain snprintf prints a comma, so
 * it cannot pass just because the switch had no effect. The round trip test runs without the
 * fixture.
 */
#include "platform/numfmt.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <clocale>
#include <cmath>
#include <string>

namespace {

// Switches the process to a locale with a decimal comma, as Qt or a host may do, and back.
class CommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    // A null locale only queries. The result is copied because later setlocale calls may overwrite
    // the returned text.
    old_ = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
      if (std::setlocale(LC_ALL, name)) {
        if (std::localeconv()->decimal_point[0] == ',') return;
      }
    }
    // The loop may have left a locale without a decimal comma in effect.
    std::setlocale(LC_ALL, old_.c_str());
    GTEST_SKIP() << "no locale with a decimal comma on this machine";
  }
  void TearDown() override { std::setlocale(LC_ALL, old_.c_str()); }
  std::string old_;
};

TEST_F(CommaLocale, FormattingIgnoresTheLocale) {
  char host[64];
  std::snprintf(host, sizeof host, "%.3f", 1.5);
  ASSERT_STREQ(host, "1,500") << "the test locale is not in effect";

  struct Case {
    double v;
    int prec;
    char conv;
    const char* expect;
  };
  // With 'g' the precision counts significant digits, so 1e20 turns exponential at 11. A negative
  // precision means the default of six decimals.
  const Case cases[] = {
      {1.5, 11, 'g', "1.5"},
      {1.0 / 3.0, 11, 'g', "0.33333333333"},
      {-1234567.891, 11, 'g', "-1234567.891"},
      {1e20, 11, 'g', "1e+20"},
      {1.25e-7, 11, 'g', "1.25e-07"},
      {0.0, 11, 'g', "0"},
      {2.5, 3, 'f', "2.500"},
      {2.5, 2, 'e', "2.50e+00"},
      {2.5, -1, 'f', "2.500000"},
      {INFINITY, 6, 'g', "inf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(zy::format_double(c.v, c.prec, c.conv), c.expect) << c.expect;

  // 0.125 is exact in binary, a true tie, and rounds to the even digit: 0.12.
  EXPECT_EQ(zy::format_c("%s=%.2f;%d", "x", 0.125, 7), "x=0.12;7");
  char buf[8];
  EXPECT_EQ(zy::snprintf_c(buf, sizeof buf, "%.4f", 3.14159), 6);
  EXPECT_STREQ(buf, "3.1416");
  EXPECT_EQ(zy::snprintf_c(buf, 4, "%.4f", 3.14159), 6);  // truncated, needed length returned
  EXPECT_STREQ(buf, "3.1");
  // Longer than any internal buffer.
  EXPECT_EQ(zy::format_double(1e300, 2, 'f').size(), 301u + 3u);
}

TEST_F(CommaLocale, ParsingIgnoresTheLocale) {
  struct Case {
    const char* text;
    double value;
    size_t used;
  };
  // The used count includes leading blanks: two plus the seven characters of "-2.25e2" make 9.
  const Case cases[] = {
      {"1.5", 1.5, 3},        {"  -2.25e2xyz", -225.0, 9}, {"+.5", 0.5, 3},
      {"1,5", 1.0, 1},        {"abc", 0.0, 0},             {"", 0.0, 0},
      {"12.", 12.0, 3},       {"0x10", 16.0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting at -1 shows that the output is set to 0 even when nothing is parsed.
    double v = -1;
    EXPECT_EQ(zy::parse_double(c.text, &v), c.used);
    EXPECT_EQ(v, c.value);
    char* end = nullptr;
    EXPECT_EQ(zy::strtod_c(c.text, &end), c.value);
    EXPECT_EQ(size_t(end - c.text), c.used);
    EXPECT_EQ(zy::atof_c(c.text), c.value);
  }
  // A counted view stops at its end, not at the terminator.
  double v = 0;
  EXPECT_EQ(zy::parse_double(std::string_view("3.75", 3), &v), 3u);
  EXPECT_EQ(v, 3.7);
  EXPECT_EQ(zy::atof_c(nullptr), 0.0);
}

// Round trip at full precision: what %.17g writes, the parser reads back bit for bit.
TEST(NumFmt, SeventeenDigitsRoundTrip) {
  // 5e-324 is the smallest positive double, where lost precision would show as zero or a
  // neighbour.
  for (double d : {0.1, 1.0 / 3.0, 123456.789e-300, -9.87654321e+300, 5e-324}) {
    double back = 0;
    std::string s = zy::format_double(d, 17);
    ASSERT_EQ(zy::parse_double(s, &back), s.size());
    EXPECT_EQ(back, d) << s;
  }
}

}  // namespace
