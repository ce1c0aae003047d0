#include "font_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace zy::fonts {
namespace {

struct MatchCase {
  const char* face;  // UTF-8 here; passed to the engine as CP936
  std::string extra_bytes;
  int weight;
  uint8_t pitch;
  const char* family;
  bool exact;
};

TEST(FaceMatch, ResolvesWindowsFacesThroughTheAliasTableAndFontconfig) {
  const MatchCase cases[] = {
      {"宋体", "", 400, 0, "WenQuanYi Zen Hei", true},
      {"SimSun", "", 400, 0, "WenQuanYi Zen Hei", true},
      {"simsun.ttc", "", 0, 0, "WenQuanYi Zen Hei", true},
      {"黑体", "", 400, 0, "WenQuanYi Zen Hei", true},
      {"楷体_GB2312", "", 400, 0, "WenQuanYi Zen Hei", true},
      {"仿宋_GB2312", "", 400, 0, "WenQuanYi Zen Hei", true},
      {"隶书", "", 400, 0, "WenQuanYi Zen Hei", true},
      // A fixed pitch asks for the mono sibling; the new SimSun is fixed pitch by nature.
      {"宋体", "", 400, 1, "WenQuanYi Zen Hei Mono", true},
      {"新宋体", "", 400, 0, "WenQuanYi Zen Hei Mono", true},
      {"Arial", "", 400, 0, "Liberation Sans", true},
      {"ARIAL", "", 400, 0, "Liberation Sans", true},
      {"MS Sans Serif", "", 400, 0, "Liberation Sans", true},
      {"Times New Roman", "", 400, 0, "Liberation Serif", true},
      {"Courier New", "", 400, 0, "Liberation Mono", true},
      // Names without an alias go to fontconfig, still without regard to case.
      {"DejaVu Sans", "", 400, 0, "DejaVu Sans", true},
      {"dejavu serif", "", 400, 0, "DejaVu Serif", true},
      // What a LOGFONT cannot hold is ignored: text after a NUL, a lead byte without trail.
      {"宋体", std::string("\0Arial", 6), 400, 0, "WenQuanYi Zen Hei", true},
      {"宋体", "\xB0", 400, 0, "WenQuanYi Zen Hei", true},
      {" Arial ", "", 400, 0, "Liberation Sans", true},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(std::string(c.face) + " pitch " + std::to_string(c.pitch));
    const std::string name = zy::utf8_to_cp936(c.face) + c.extra_bytes;
    const FaceMatch m = match_face(name, c.weight, false, c.pitch);
    EXPECT_EQ(m.family, c.family);
    EXPECT_EQ(m.exact, c.exact);
    EXPECT_FALSE(m.file.empty());
  }
}

TEST(FaceMatch, UnknownOrEmptyFaceFallsBackToAnInstalledFaceAndSaysSo) {
  for (const char* face : {"No Such Face 123", "", "楷体 不存在"}) {
    SCOPED_TRACE(face);
    const FaceMatch m = match_face(zy::utf8_to_cp936(face), 400, false);
    EXPECT_FALSE(m.exact);
    EXPECT_FALSE(m.file.empty());
    // Text here is Chinese: the fallback must be able to show it.
    EXPECT_EQ(m.family, "WenQuanYi Zen Hei");
  }
}

TEST(FaceMatch, WeightAndSlantPickTheMatchingFileOfAFamily) {
  const FaceMatch regular = match_face("Arial", 400, false);
  const FaceMatch bold = match_face("Arial", 700, false);
  const FaceMatch italic = match_face("Arial", 400, true);
  EXPECT_NE(regular.file, bold.file);
  EXPECT_NE(regular.file, italic.file);
  EXPECT_NE(bold.file.find("Bold"), std::string::npos) << bold.file;
  EXPECT_NE(italic.file.find("Italic"), std::string::npos) << italic.file;
  EXPECT_TRUE(bold.exact);
  // The collection holds three faces; the mono sibling is a different index of the same file.
  const FaceMatch cjk = match_face(zy::utf8_to_cp936("宋体"), 400, false);
  const FaceMatch mono = match_face(zy::utf8_to_cp936("宋体"), 400, false, 1);
  EXPECT_EQ(cjk.file, mono.file);
  EXPECT_NE(cjk.index, mono.index);
}

}  // namespace
}  // namespace zy::fonts
