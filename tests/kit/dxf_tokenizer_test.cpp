// The DXF tokenizer's groups and values: codes written every way writers write them, read
// whole or through a small window alike, and reals read to the same double as a full parse.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <span>
#include <algorithm>
#include <string>
#include <vector>

#include "exchange/kit/dxf_tokenizer.h"
#include "exchange/kit/od_error.h"
#include "tests/kit/od_error_of.h"

namespace {

struct Group {
  int code;
  std::string text;
  size_t line;
  bool operator==(const Group&) const = default;
};

std::vector<Group> groupsOf(OdDxfTokenizer& tok) {
  std::vector<Group> out;
  OdDxfGroup g;
  while (tok.next(g)) {
    out.push_back({g.code, std::string(g.text), tok.groupPosition()});
    tok.release();
  }
  return out;
}

// Reads as groupsOf() does, passing over what skimPlain() takes after each group read; the
// groups passed over are read back from their bytes, at their lines. `skimmed` counts them.
std::vector<Group> skimmingGroupsOf(OdDxfTokenizer& tok, size_t& skimmed) {
  std::vector<Group> out;
  OdDxfGroup g;
  while (tok.next(g)) {
    const size_t line = tok.groupPosition();
    out.push_back({g.code, std::string(g.text), line});
    const std::string_view bytes = tok.skimPlain();
    OdDxfTokenizer again(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    for (Group passed : groupsOf(again)) {
      passed.line += line + 1;  // after the group read, its value's line
      out.push_back(passed);
      ++skimmed;
    }
    tok.release();
  }
  return out;
}

// Reads as groupsOf() does, passing over what skimToRecord() takes after each group read,
// and checks that the passed bytes are whole groups none of which it should have stopped at,
// and that it stops at one it looks for. `passes` counts the passes that took something.
std::vector<Group> recordSkimmingGroupsOf(OdDxfTokenizer& tok, std::span<const std::string_view> names,
                                          size_t& passes) {
  auto isStop = [&](const Group& g) {
    return g.code == 0 && std::find(names.begin(), names.end(), g.text) != names.end();
  };
  std::vector<Group> out;
  OdDxfGroup g;
  while (tok.next(g)) {
    const size_t line = tok.groupPosition();
    out.push_back({g.code, std::string(g.text), line});
    const std::string_view bytes = tok.skimToRecord(names);
    if (bytes.empty()) continue;
    ++passes;
    OdDxfTokenizer again(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    for (Group passed : groupsOf(again)) {
      EXPECT_FALSE(isStop(passed)) << passed.text << " passed at line " << passed.line + line + 1;
      passed.line += line + 1;
      out.push_back(passed);
    }
    OdDxfGroup stop;
    EXPECT_TRUE(tok.next(stop) && isStop({stop.code, std::string(stop.text), 0}));
    tok.unread();
    tok.release();
  }
  return out;
}

class StringSource : public OdDxfSource {
 public:
  explicit StringSource(std::string s) : s_(std::move(s)) {}
  size_t read(char* to, size_t n) override {
    n = std::min(n, s_.size() - at_);
    std::memcpy(to, s_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string s_;
  size_t at_ = 0;
};

TEST(DxfTokenizer, CodesAsWritersWriteThemReadAlikeWholeAndInPieces) {
  const std::string text =
      "  0\r\nSECTION\r\n"  // right-aligned code, CRLF
      "2\nENTITIES\n"
      "0\n  LINE  \n"        // a padded structure word is trimmed
      " 8\n  layer one \n"   // other values keep their spaces
      "10 \n1.5\n"           // a space after the code
      "\t20\n2.5\r\n"        // a tab before it
      "-1\nname\n"           // a negative code
      "1071\n\n"             // an empty value
      "000062\n7\n"          // more digits than a code has, leading zeros
      "999\ncomment\r\n"
      "0\nEOF";              // the end marker without its line end
  const std::vector<Group> want = {
      {0, "SECTION", 1},   {2, "ENTITIES", 3}, {0, "LINE", 5},      {8, "  layer one ", 7},
      {10, "1.5", 9},      {20, "2.5", 11},    {-1, "name", 13},    {1071, "", 15},
      {62, "7", 17},       {999, "comment", 19}, {0, "EOF", 21}};
  OdDxfTokenizer whole(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  EXPECT_EQ(groupsOf(whole), want);
  // Passing over the plain groups between codes 0 and 2 loses, repeats and moves none: the
  // end of a value, a code in other forms and the window's end stop it.
  size_t skimmed = 0;
  OdDxfTokenizer skimming(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  EXPECT_EQ(skimmingGroupsOf(skimming, skimmed), want);
  EXPECT_EQ(skimmed, 3u);  // 8, then 1071 and 999
  // Windows smaller than a group cut lines everywhere.
  for (size_t window : {1u, 3u, 7u, 16u}) {
    SCOPED_TRACE(window);
    StringSource src(text);
    OdDxfTokenizer streamed(src, 1 << 20, window);
    EXPECT_EQ(groupsOf(streamed), want);
    StringSource again(text);
    OdDxfTokenizer skimmingStreamed(again, 1 << 20, window);
    EXPECT_EQ(skimmingGroupsOf(skimmingStreamed, skimmed), want);
  }

  // What no code is, and a value cut short, fail as before.
  for (const char* bad : {"x\nA\n", "1 2\nA\n", "\n\n0\nA\n", "+-1\nA\n"}) {
    SCOPED_TRACE(bad);
    OdDxfTokenizer tok(reinterpret_cast<const uint8_t*>(bad), std::strlen(bad));
    EXPECT_EQ(odErrorOf([&] { groupsOf(tok); }), eFilerError);
  }
  // A damaged group after plain ones is not passed over: reading it fails at its own line.
  const std::string damaged = "0\nLINE\n8\n0\n10\n1\n2x\nA\n";
  OdDxfTokenizer past(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size());
  OdDxfGroup g;
  ASSERT_TRUE(past.next(g));
  EXPECT_EQ(past.skimPlain().size(), 9u);  // "8\n0\n10\n1\n"
  EXPECT_EQ(odErrorOf([&] { past.next(g); }), eFilerError);
  EXPECT_EQ(past.groupPosition(), 7u);
  const std::string cut = "0\nSECTION\n8\nlay";
  OdDxfTokenizer tok(reinterpret_cast<const uint8_t*>(cut.data()), cut.size());
  EXPECT_EQ(odErrorOf([&] { groupsOf(tok); }), eUnexpectedEndOfFile);
}

// Passing over groups to the next record of some kinds, by the lines' ends alone, reads the
// same groups at the same lines as reading them one by one, and stops at every such record:
// codes of zero in every form a reader takes, the names under other codes and padded, values
// that are zeros, lines ended by CR LF; whole and through windows that cut groups.
TEST(DxfTokenizer, PassingToARecordStopsWhereReadingFindsIt) {
  static constexpr std::string_view kNames[] = {"ENDBLK", "INSERT", "EOF"};
  const char* const zeros[] = {"0", "  0", "0 ", "00", " 0\t", "-0", "000", "\t0"};
  const char* const others[] = {"10", "100", "  8", "330", "30", " 70", "1000", "20 "};
  const char* const values[] = {"0", "0.0", "ENDBLK", "INSERTS", "LINE", "", " 0", "180.0", "A0"};
  std::mt19937 rng(83);
  auto pick = [&](const auto& list) { return list[rng() % std::size(list)]; };
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    const char* eol = rng() % 4 ? "\n" : "\r\n";
    if (rng() % 6 == 0) {
      // A record: one looked for or not, its name maybe padded.
      const char* name = rng() % 3 ? pick(kNames).data() : "LINE";
      const char* pad = rng() % 5 ? "" : "  ";
      text += std::string(pick(zeros)) + eol + pad + name + pad + eol;
    } else {
      text += std::string(pick(others)) + eol + pick(values) + eol;
    }
  }
  text += "0\nEOF\n";
  OdDxfTokenizer whole(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  const std::vector<Group> want = groupsOf(whole);
  for (size_t window : {size_t(0), size_t(1), size_t(7), size_t(64), size_t(300), size_t(4096)}) {
    SCOPED_TRACE(window);
    size_t passes = 0;
    if (!window) {
      OdDxfTokenizer tok(reinterpret_cast<const uint8_t*>(text.data()), text.size());
      EXPECT_EQ(recordSkimmingGroupsOf(tok, kNames, passes), want);
    } else {
      StringSource src(text);
      OdDxfTokenizer tok(src, 1 << 24, window);
      EXPECT_EQ(recordSkimmingGroupsOf(tok, kNames, passes), want);
    }
    if (window == 0 || window >= 300) {
      EXPECT_GT(passes, 100u);
    }
  }
  // No record looked for ahead, or one not whole at hand: nothing is passed.
  for (const std::string tail : {"8\nENDBLK\n10\n1\n", "8\n0\n0\nEND", "8\n0\n0\nENDBLK"}) {
    OdDxfTokenizer tok(reinterpret_cast<const uint8_t*>(tail.data()), tail.size());
    EXPECT_TRUE(tok.skimToRecord(kNames).empty()) << tail;
  }
}

double fullParse(const std::string& s) {
  double v = 0;
  const char* b = s.data() + (s[0] == '+');
  auto [end, ec] = std::from_chars(b, s.data() + s.size(), v);
  EXPECT_TRUE(ec == std::errc() && end == s.data() + s.size()) << s;
  return v;
}

double realOf(const std::string& s, int* commas = nullptr) {
  OdDxfGroup g;
  g.code = 10;
  g.type = OdDxfType::kDouble;
  g.text = s;
  g.decimalCommas = commas;
  return g.asDouble();
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(DxfTokenizer, RealsReadToTheDoubleAFullParseGives) {
  // Plain ones and the edges of reading them at once: 2^53 and past it, 19 and 20 digits,
  // ten to the 19th places, the sign of zero; and forms only the full parse reads.
  const char* texts[] = {
      "0",   "-0.000000", "1.", ".5", "-.25", "123.456000", "0.1", "0.3", "-1234567.890123",
      "9007199254740992", "9007199254740993", "900719925474099.3", "1234567890123456789",
      "12345678901234567890", "0.1234567890123456789", "0.0000000000000000001", "1e5",
      "-2.5E-3", "+3.5", "00000000000000000001.5", "4503599627370497.5"};
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(sameBits(realOf(t), fullParse(t)));
  }
  // Random plain reals of every length, the point anywhere.
  std::mt19937_64 rng(83);
  for (int i = 0; i < 20000; ++i) {
    std::string s = rng() & 1 ? "-" : "";
    const int n = 1 + int(rng() % 19);
    const int point = int(rng() % (n + 1));
    for (int k = 0; k < n; ++k) {
      if (k == point) s += '.';
      s += char('0' + rng() % 10);
    }
    SCOPED_TRACE(s);
    ASSERT_TRUE(sameBits(realOf(s), fullParse(s)));
  }

  // Past 2^53 (17 digits, as most writers give a double): ties between two doubles, powers
  // of two and their neighbours, the smallest normal and subnormal values, 2^53 and more.
  const char* hard[] = {
      "0.16439898372402548", "-0.9999999999999999", "0.5000000000000001", "0.50000000000000000",
      "0.49999999999999994", "0.49999999999999997", "4503599627370496.5", "4503599627370497.5",
      "2251799813685248.25", "2251799813685248.75", "1125899906842624.125",
      "9007199254740993", "9007199254740993.0", "18014398509481985", "9999999999999999999",
      "1.7976931348623157", "0.0000000000000000022250738585072014", "2.2250738585072014",
      "0.0000000000000000004", "0.1000000000000000055511151231257827", "0.30000000000000004",
      "1.0000000000000002", "0.99999999999999989", "1.00000000000000011", "123456789.12345679",
      "-1234.5678901234567", "0.010000000000000000208"};
  for (const char* t : hard) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(sameBits(realOf(t), fullParse(t)));
  }
  // Doubles as a writer gives them with 17 significant digits, and 17 to 19 random digits.
  char buf[64];
  for (int i = 0; i < 20000; ++i) {
    const double d = std::ldexp(double(rng() >> 11), -int(rng() % 100));
    std::snprintf(buf, sizeof buf, "%.*f", int(rng() % 20), d);
    std::string s = buf;
    if (s.size() > 20) s.resize(20);
    if (s.back() == '.') s.pop_back();
    SCOPED_TRACE(s);
    ASSERT_TRUE(sameBits(realOf(s), fullParse(s)));
    std::string r = rng() & 1 ? "-" : "";
    const int n = 17 + int(rng() % 3);
    const int point = int(rng() % (n + 1));
    for (int k = 0; k < n; ++k) {
      if (k == point) r += '.';
      r += char((k == 0 ? '1' : '0') + rng() % (k == 0 ? 9 : 10));
    }
    SCOPED_TRACE(r);
    ASSERT_TRUE(sameBits(realOf(r), fullParse(r)));
  }

  // Malformed and non-finite values are refused; a decimal comma is read where allowed.
  for (const char* bad : {"", "-", ".", "1.2.3", "1-", "--1", "nan", "inf", "1e400", "0x10", "1,5"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(odErrorOf([&] { realOf(bad); }), eFilerError);
  }
  int commas = 0;
  EXPECT_EQ(realOf("-6,5", &commas), -6.5);
  EXPECT_EQ(commas, 1);
  EXPECT_EQ(realOf(" 2.25 "), 2.25);
}

}  // namespace
