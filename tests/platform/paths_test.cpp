/*
 * Checks path splitting, joining and lookup for names that may carry Windows separators, CP936
 * text or the wrong case. The splitting and joining tests work on strings alone, while the lookup
 * tests use a temporary folder with mixed-case files. The last test steers the temp and config
 * folders through environment variables, which are put back when their scope ends.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/codec.h"
#include "tests/platform/scoped_env.h"

namespace fs = std::filesystem;

namespace {

TEST(Paths, SplitsEitherSeparatorAndKeepsTrailBytes) {
  struct Case {
    const char* utf8;
    const char* dir;
    const char* name;
    const char* ext;
  };
  // The folder keeps its separator and the extension its dot, so the three parts joined give the
  // input again. Only the last dot after the last separator counts, and a leading dot starts a
  // name, not an extension.
  const Case cases[] = {
      {"D:\\图纸\\平面图.dwg", "D:\\图纸\\", "平面图", ".dwg"},
      {"a/b\\c.tar.gz", "a/b\\", "c.tar", ".gz"},
      {"name", "", "name", ""},
      {"dir/.hidden", "dir/", ".hidden", ""},
      {"dir.x/file", "dir.x/", "file", ""},
      {"dir/", "dir/", "", ""},
      // 癨 ends in byte 0x5C: it is no separator.
      {"癨\\昞.DWG", "癨\\", "昞", ".DWG"},
      {"癨.dwg", "", "癨", ".dwg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    // The table is UTF-8 for reading, but the 0x5C trail byte exists only after conversion to
    // CP936.
    auto cp = [](const char* u) { return zy::utf8_to_cp936(u); };
    zy::PathParts p = zy::split_path(cp(c.utf8));
    EXPECT_EQ(p.dir, cp(c.dir));
    EXPECT_EQ(p.name, cp(c.name));
    EXPECT_EQ(p.ext, cp(c.ext));
    EXPECT_EQ(zy::path_dir(cp(c.utf8)), cp(c.dir));
    EXPECT_EQ(zy::path_filename(cp(c.utf8)), cp(c.name) + cp(c.ext));
    EXPECT_EQ(zy::path_extension(cp(c.utf8)), cp(c.ext));
  }
  EXPECT_EQ(zy::to_native_path(zy::utf8_to_cp936("D:\\癨\\昞.dwg")), "D:/癨/昞.dwg");
  EXPECT_EQ(zy::from_native_path("a/图.dwg"), zy::utf8_to_cp936("a/图.dwg"));
}

TEST(Paths, ContainedJoinRefusesEscapes) {
  struct Case {
    const char* name;
    bool ok;
  };
  // Two dots matter only as a whole component, so "a..b" passes. "a\..\..\b" goes into a, back to
  // the base and then above it. "a/.." ends at the base itself and is refused too.
  const Case cases[] = {
      {"a.dwg", true},        {"sub\\a.dwg", true},  {"./a", true},      {"图纸/a..b", true},
      {"..", false},          {"../a", false},       {"a\\..\\..\\b", false},
      {"/etc/passwd", false}, {"\\x", false},        {"C:\\x", false},   {"c:x", false},
      {"", false},            {".", false},          {"a/..", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zy::is_contained_name(c.name), c.ok);
    EXPECT_EQ(zy::join_contained("/base", c.name).has_value(), c.ok);
  }
  // A slash already at the end of the base is not doubled.
  EXPECT_EQ(zy::join_contained("/base/", "sub\\a.dwg"), "/base/sub/a.dwg");
}

class PathsOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zy_paths_" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "Fonts");
    std::ofstream(dir_ / "Fonts" / "SimSun.TTC") << "x";
    std::ofstream(dir_ / "Fonts" / "图纸.DWG") << "x";
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(PathsOnDisk, FindsFilesIgnoringCase) {
  const std::string fonts = (dir_ / "Fonts").string();
  // The result is the spelling on disk, not the one asked for.
  EXPECT_EQ(zy::find_file_nocase(fonts, "simsun.ttc"), "SimSun.TTC");
  EXPECT_EQ(zy::find_file_nocase(fonts, "SimSun.TTC"), "SimSun.TTC");
  EXPECT_EQ(zy::find_file_nocase(fonts, "图纸.dwg"), "图纸.DWG");
  EXPECT_EQ(zy::find_file_nocase(fonts, "missing.ttc"), std::nullopt);
  EXPECT_EQ(zy::find_file_nocase(fonts + "/nope", "simsun.ttc"), std::nullopt);
  // The folder "fonts" is matched ignoring case as well, not just the file name.
  EXPECT_EQ(zy::resolve_path_nocase(dir_.string() + "/fonts/SIMSUN.ttc"),
            fonts + "/SimSun.TTC");
  EXPECT_EQ(zy::resolve_path_nocase(dir_.string() + "/fonts/none.ttc"), std::nullopt);
}

TEST(Paths, TempAndConfigFolders) {
  {
    // A TMPDIR that does not exist falls back to /tmp/.
    ScopedEnv tmp("TMPDIR", "/nonexistent-dir");
    EXPECT_EQ(zy::temp_dir(), "/tmp/");
    tmp.set("/tmp");
    EXPECT_EQ(zy::temp_dir(), "/tmp/");
    char buf[MAX_PATH];
    // On success the count leaves out the NUL, so "/tmp/" gives 5.
    EXPECT_EQ(GetTempPathA(MAX_PATH, buf), 5u);
    EXPECT_STREQ(buf, "/tmp/");
    EXPECT_EQ(GetTempPathA(3, buf), 6u);  // too small: the size needed, with the NUL
  }

  // XDG_CONFIG_HOME is removed first so that the user's own setting cannot affect the result.
  // ZY_CONFIG_DIR is used as it stands, while the XDG folder gets a subfolder appended.
  ScopedEnv cfg("ZY_CONFIG_DIR", "/x/cfg"), xdg("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(zy::user_config_dir(), "/x/cfg");
  cfg.set(nullptr);
  xdg.set("/x/xdg");
  EXPECT_EQ(zy::user_config_dir(), "/x/xdg/kadrel");
}

}  // namespace
