/*
 * Checks the shared services under zybase: folder lookup, application title and last-error state,
 * the hatch pattern table, and reading family names out of font files. Folder tests steer the code
 * through environment variables, so each puts an EnvVar guard in place before its first lookup and
 * lets the destructor restore the old setting. Hatch tests feed text straight to load_text, or
 * write a pattern file and reach it through load or through the support folder on a first
 * find_htype. The title, the environment and g_font_manage are process-wide, so a test that
 * changes one has to put it back for the tests that follow.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>

#include "platform/codec.h"
#include "zybase/zy_font_manage.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_hatch.h"

namespace {

// Sets an environment variable for one scope.
class EnvVar {
public:
  // A null value unsets the variable. The old text is copied into old_ before the change, because
  // the pointer from getenv may stop being valid once setenv or unsetenv runs.
  EnvVar(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~EnvVar() {
    if (had_) setenv(name_, old_.c_str(), 1); else unsetenv(name_);
  }

private:
  // Kept as a bare pointer and used again in the destructor, so the name must outlive the guard;
  // string literals do.
  const char* name_;
  // Tells a variable that was unset from one that was set to an empty string, which old_ alone
  // could not.
  bool had_ = false;
  std::string old_;
};

// The guards a to e are destroyed in reverse order. Thus d first returns ZY_SUPPORT_DIR to unset,
// the state b had created, and then b brings back the value from before the test.
TEST(Directories, FollowTheLibraryUnlessOverridden) {
  EnvVar a("ZY_SYSTEM_DIR", nullptr), b("ZY_SUPPORT_DIR", nullptr), c("ZY_FONTS_DIR", nullptr);
  const std::string sys = get_system_dir();
  ASSERT_FALSE(sys.empty());
  EXPECT_EQ(sys.back(), '/');
  // <prefix>/lib/ -> <prefix>/share/kadrel/...
  std::string prefix = sys.substr(0, sys.size() - 1);
  // With "/usr/lib/" the line above leaves "/usr/lib" and this cut leaves "/usr". Had the final
  // slash stayed, rfind would have found that one and removed nothing but the separator.
  prefix = prefix.substr(0, prefix.rfind('/'));
  EXPECT_EQ(get_support_dir(), prefix + "/share/kadrel/support/");
  EXPECT_EQ(get_fonts_dir(), prefix + "/share/kadrel/fonts/");

  EnvVar d("ZY_SUPPORT_DIR", "/opt/x/support");
  EnvVar e("ZY_FONTS_DIR", "/opt/x/fonts/");
  EXPECT_EQ(get_support_dir(), "/opt/x/support/");  // separator added
  EXPECT_EQ(get_fonts_dir(), "/opt/x/fonts/");
  char buf[128];
  ASSERT_TRUE(get_support_dir(buf));
  EXPECT_STREQ(buf, "/opt/x/support/");
}

TEST(Directories, BufferFormsNeverOverrunOrCut) {
  // One slash, 200 letters and one slash make 202 characters, or 203 bytes with the terminator:
  // too long for buf and well within the 300 bytes of big.
  const std::string long_dir = "/" + std::string(200, 'd') + "/";
  EnvVar a("ZY_SYSTEM_DIR", long_dir.c_str());
  char buf[128];
  // Filled with a visible character so that the empty string expected below can only come from the
  // refused call writing a terminator.
  std::memset(buf, 'x', sizeof buf);
  EXPECT_FALSE(get_system_dir(buf));  // 202 bytes do not fit the 128 a plug-in reserves
  EXPECT_STREQ(buf, "");
  char big[300];
  EXPECT_TRUE(get_system_dir(big, sizeof big));
  EXPECT_EQ(std::string(big), long_dir);
  // A non-ASCII folder comes back as code-page-936 text.
  EnvVar b("ZY_FONTS_DIR", "/opt/字体");
  ASSERT_TRUE(get_fonts_dir(big, sizeof big));
  EXPECT_EQ(std::string(big), zy::utf8_to_cp936("/opt/字体/"));
  EXPECT_FALSE(get_fonts_dir(nullptr, 10));
}

// The title is shared by the whole process. The first check needs it untouched, and the last
// set_app_title puts it back so that a repeated run still passes.
TEST(Globals, TitleLastErrorAndVersionTexts) {
  EXPECT_STREQ(get_app_title(), "Kadrel");
  set_app_title("Viewer");
  set_app_wnd_title();
  set_dlg_title(nullptr);
  set_app_title(nullptr);  // ignored
  EXPECT_STREQ(get_app_title(), "Viewer");
  set_app_title("Kadrel");

  set_last_error_msg("disk full");
  EXPECT_STREQ(get_last_error_msg(), "disk full");
  std::string seen_by_other;
  // The lambda writes seen_by_other by reference, so join must come before the read. This thread
  // still holds "disk full" at that moment, which makes the empty result meaningful.
  std::thread([&] { seen_by_other = get_last_error_msg(); }).join();
  EXPECT_EQ(seen_by_other, "");  // per thread
  set_last_error_msg(nullptr);
  EXPECT_STREQ(get_last_error_msg(), "");

  EXPECT_GT(std::strlen(get_version_info()), 0u);
  EXPECT_GT(get_version_no(), 0);
  EXPECT_GT(std::strlen(get_base_ver()), 0u);
  char ver[128];
  ASSERT_TRUE(get_full_ver(ver));
  EXPECT_NE(std::strstr(ver, get_base_ver()), nullptr);
  // Too small for the version text and its terminator; the call must refuse rather than hand back
  // a shortened version.
  char tiny[3];
  EXPECT_FALSE(get_full_ver(tiny, sizeof tiny));
  EXPECT_STREQ(g_language.get_text("开发版本"), "开发版本");
  EXPECT_STREQ(g_language.get_text(nullptr), "");
  EXPECT_TRUE(g_y_dir);
  EXPECT_FALSE(g_is_rubbering);
  EXPECT_TRUE(g_opening_drawing_list.is_empty());
}

TEST(HatchTable, ParsesDefensively) {
  Zy_Hatch_Type_List list;
  list.load_text(
      "; comment\r\n"
      "0, 0,0, 0,1\n"                     // before any pattern: ignored
      "*Net , Grid ; trailing comment\r\n"
      "0, 0,0, 0,.125\n"
      " 90 , 0 , 0 , 0 , .125 , .1 , -.05 \n"
      "45, 0,0, 0\n"                      // too few numbers
      "45, 0,0, 0,x\n"                    // not a number
      "45, 0,0,,0,1\n"                    // empty field
      "\n"
      "*, nameless\n"
      "0,0,0,0,1\n"                       // belongs to no pattern
      "*EMPTY\n");
  // Net and EMPTY remain. The entry without a name is not stored, yet it still ends Net: the row
  // under it must not be added there, which the line count of 2 below confirms.
  ASSERT_EQ(list.count(), 2);
  // Lookup ignores case, while name() keeps the spelling of the file.
  const Zy_Hacthtype* net = list.find_htype("NET");
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(net->name(), "Net");
  EXPECT_EQ(net->description(), "Grid");
  ASSERT_EQ(net->line_count(), 2);
  // Blanks around the fields go, but the digits stay as written: ".125" does not become "0.125".
  EXPECT_STREQ(net->line(0), "0,0,0,0,.125");
  EXPECT_STREQ(net->line(1), "90,0,0,0,.125,.1,-.05");
  EXPECT_EQ(net->line(2), nullptr);
  EXPECT_EQ(list.find_htype("empty")->line_count(), 0);
  EXPECT_EQ(list.find_htype("GRID"), nullptr);
  EXPECT_EQ(list.find_htype(nullptr), nullptr);
}

// Oversized input is handled in two ways. Too many rows or patterns are cut off at the cap (300
// rows give 256), while a row that is itself too long or has too many numbers is dropped whole.
TEST(HatchTable, CapsHostileFiles) {
  std::string text = "*MANY\n";
  for (int i = 0; i < 300; ++i) text += "0,0,0,0,1\n";
  // Without its 5000 trailing blanks this row would be valid, so the length limit has to count the
  // raw line, before trimming.
  text += "*LONG\n0,0,0,0,1" + std::string(5000, ' ') + "\n";
  text += "*DASHES\n0,0,0,0,1";
  for (int i = 0; i < 65; ++i) text += ",1";
  text += "\n";
  // With the three patterns above, 5003 names are offered and 4096 kept. Those three must come
  // first in the text, or the cap would remove them and the lookups below would return null.
  for (int i = 0; i < 5000; ++i) text += "*P" + std::to_string(i) + "\n";
  Zy_Hatch_Type_List list;
  list.load_text(text);
  EXPECT_EQ(list.count(), 4096);
  EXPECT_EQ(list.find_htype("MANY")->line_count(), 256);
  EXPECT_EQ(list.find_htype("LONG")->line_count(), 0);
  EXPECT_EQ(list.find_htype("DASHES")->line_count(), 0);
  // A failed load also empties the table, so nothing from the earlier text survives.
  EXPECT_FALSE(list.load("/nonexistent/vantor.pat"));
  EXPECT_EQ(list.count(), 0);
}

TEST(HatchTable, RefusesPatternFilesAboveEightMegabytes) {
  const std::string path = ::testing::TempDir() + "zy_hatch_big.pat";
  std::string text = "*A\n0,0,0,0,1\n";
  // 8 << 20 is 8388608 bytes. The padding follows the newline of the data row, so pattern A stays
  // readable.
  text.resize(8u << 20, ' ');
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  Zy_Hatch_Type_List list;
  EXPECT_TRUE(list.load(path));  // exactly at the limit
  EXPECT_NE(list.find_htype("A"), nullptr);
  {
    // Appends a single byte, giving 8388609, the smallest size that must be refused. The table
    // still holds A from the previous load, so the count of 0 shows that a refusal clears it.
    FILE* f = std::fopen(path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fputc(' ', f);
    std::fclose(f);
  }
  EXPECT_FALSE(list.load(path));
  EXPECT_EQ(list.count(), 0);
  std::remove(path.c_str());
}

// No load call appears here: the first find_htype has to read the file, so the variable must
// already be set by then.
TEST(HatchTable, LoadsShippedPatternsLazilyFromSupportFolder) {
  EnvVar env("ZY_SUPPORT_DIR", ZY_TEST_SOURCE_DIR "/support");
  Zy_Hatch_Type_List list;
  const char* names[] = {"SOLID", "ANGLE", "ANSI31", "ANSI32", "ANSI33", "ANSI34", "ANSI35",
                         "ANSI36", "ANSI37", "ANSI38", "AR-B816", "BRICK", "CROSS", "DASH",
                         "DOTS", "EARTH", "GRASS", "HEX", "HONEY", "LINE", "NET", "NET3",
                         "SQUARE", "STARS", "STEEL", "SWAMP", "TRIANG", "ZIGZAG"};
  for (const char* n : names) {
    const Zy_Hacthtype* t = list.find_htype(n);
    ASSERT_NE(t, nullptr) << n;
    EXPECT_GT(t->line_count(), 0) << n;
  }
  EXPECT_EQ(list.find_htype("ansi31")->line(0), std::string("45,0,0,0,.125"));
  EXPECT_EQ(list.find_htype("brick")->line_count(), 3);
  // Every pattern of the shipped file made it through the parser with all its lines.
  for (int i = 0; i < list.count(); ++i) EXPECT_GT(list.at(i)->line_count(), 0) << list.at(i)->name();
}

// A read's hatches on its worker and a frame's on the window thread ask the table at once,
// the first time: it is loaded once, and no pattern either takes is freed under it.
TEST(HatchTable, FirstLookupsFromTwoThreadsLoadOnce) {
  const std::string dir = ::testing::TempDir() + "zy_hatch_threads/";
  std::filesystem::create_directories(dir);
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "*P" + std::to_string(i) + ", pattern\n0,0,0,0,1\n45,0,0,0,.5,.25,-.25\n";
  {
    FILE* f = std::fopen((dir + "vantor.pat").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // Set before a thread starts and left alone until both are done, since changing the environment
  // while another thread reads it is a data race.
  EnvVar env("ZY_SUPPORT_DIR", dir.c_str());
  for (int round = 0; round < 20; ++round) {
    // A new table for each round, as the race exists only on the first lookup.
    Zy_Hatch_Type_List list;
    // Holds both threads until each has arrived, so that their first lookups overlap as closely as
    // possible.
    std::latch start(2);
    auto look = [&list, &start](std::string& seen) {
      start.arrive_and_wait();
      // P2999 is the last pattern in the file, so a thread that saw a half-filled table would miss
      // it. A miss adds nothing to the string, and the comparison below then fails.
      for (const char* name : {"P2999", "p0", "P1500"}) {
        const Zy_Hacthtype* t = list.find_htype(name);
        if (t) seen += t->name() + ":" + t->description() + ":" + t->line(1) + ";";
      }
    };
    std::string mine, theirs;
    // std::thread copies its arguments; std::ref makes the worker write into theirs itself, which
    // may be read only after join.
    std::thread other(look, std::ref(theirs));
    look(mine);
    other.join();
    EXPECT_EQ(mine, "P2999:pattern:45,0,0,0,.5,.25,-.25;P0:pattern:45,0,0,0,.5,.25,-.25;"
                    "P1500:pattern:45,0,0,0,.5,.25,-.25;") << round;
    EXPECT_EQ(theirs, mine) << round;
    EXPECT_EQ(list.count(), 3000);
  }
  std::filesystem::remove_all(dir);
}

TEST(FontManage, FamilyNameOfFontFiles) {
  char buf[64];
  const char* dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const char* wqy = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
  // Opening the file only asks whether this font is installed; on a machine without it the block
  // is skipped.
  if (FILE* f = std::fopen(dejavu, "rb")) {
    std::fclose(f);
    ASSERT_TRUE(g_font_manage.get_fontname_by_filename(dejavu, buf, sizeof buf));
    EXPECT_STREQ(buf, "DejaVu Sans");
  }
  if (FILE* f = std::fopen(wqy, "rb")) {
    std::fclose(f);
    ASSERT_TRUE(g_font_manage.get_fontname_by_filename(wqy, buf, sizeof buf));
    EXPECT_EQ(std::string(buf), zy::utf8_to_cp936("文泉驿正黑"));
    // Cut at a character boundary: 2 double-byte characters and the terminator.
    char small[6];
    // Two characters take 4 bytes and the terminator a fifth. The sixth byte could hold just half
    // of the next character, so it stays unused.
    ASSERT_TRUE(g_font_manage.get_fontname_by_filename(wqy, small, sizeof small));
    EXPECT_EQ(std::string(small), zy::utf8_to_cp936("文泉"));
  }
  EXPECT_FALSE(g_font_manage.get_fontname_by_filename(ZY_TEST_SOURCE_DIR "/support/vantor.pat",
                                                      buf, sizeof buf));
  EXPECT_STREQ(buf, "");
  EXPECT_FALSE(g_font_manage.get_fontname_by_filename("/nonexistent.ttf", buf, sizeof buf));
  EXPECT_FALSE(g_font_manage.get_fontname_by_filename(nullptr, buf, sizeof buf));
}

TEST(FontManage, DefaultTrueTypeFileIsAReadableFont) {
  // Starts out naming a font that is not there, so success together with a readable family name
  // below means the call put a different path in the buffer.
  char path[260] = "C:\\Windows\\Fonts\\missing.ttf";
  ASSERT_TRUE(get_default_ttf_fname(path, sizeof path));
  char family[64];
  EXPECT_TRUE(g_font_manage.get_fontname_by_filename(path, family, sizeof family)) << path;
  // "abc" and its terminator fill all 4 bytes. Unlike get_system_dir, which empties the buffer
  // when the text does not fit, this call must leave it as it was.
  char tiny[4] = "abc";
  EXPECT_FALSE(get_default_ttf_fname(tiny, sizeof tiny));
  EXPECT_STREQ(tiny, "abc");  // unchanged when the path does not fit
}

}  // namespace
