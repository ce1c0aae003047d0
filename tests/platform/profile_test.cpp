/*
 * Checks the Windows INI calls on real files: lookups, edits that leave the other bytes alone,
 * refused input, truncated results and integers. Before each test the fixture writes the same
 * hand-styled file and keeps its text for comparison. Reads through get() go through the calls
 * under test, while read() fetches the raw bytes without them, so a write is judged by what is
 * really on disk. The last test uses the calls that take no file name and find win.ini through the
 * environment.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/codec.h"
#include "tests/platform/scoped_env.h"

namespace fs = std::filesystem;

namespace {

class Profile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zy_profile_" + std::to_string(::getpid()));
    // Clears what an interrupted run with the same process id may have left behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    file_ = (dir_ / "kadrel.ini").string();
    // As a Windows editor leaves it: CRLF, blanks around '=', quotes, a comment.
    text_ = "; written by hand\r\n"
            "[Windows]\r\n"
            "device=HP LaserJet,winspool,Ne00:\r\n"
            "Load = \r\n"
            "\r\n"
            "[Paths]\r\n"
            "Support = \"C:\\Program Files\\Kadrel\\support\"  \r\n"
            "Fonts=" + zy::utf8_to_cp936("D:\\字体\\") + "\r\n"
            "; the portal\r\n"
            "Url=http://example.com:8080/a?b=c\r\n";
    write(text_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The temporary stream closes at the end of the statement, so the file is complete before the
  // next call reads it. Earlier content is replaced, not appended to.
  void write(const std::string& s) { std::ofstream(file_, std::ios::binary) << s; }
  std::string read() {
    std::ifstream in(file_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string get(const char* sec, const char* key, const char* def = "") {
    char buf[256];
    DWORD n = GetPrivateProfileStringA(sec, key, def, buf, sizeof buf, file_.c_str());
    // The returned count leaves out the NUL. Checking it here covers each lookup made through this
    // helper.
    EXPECT_EQ(n, std::strlen(buf));
    return std::string(buf, n);
  }

  fs::path dir_;
  std::string file_;
  std::string text_;
};

TEST_F(Profile, ReadsAHandWrittenWindowsFile) {
  struct Case {
    const char* sec;
    const char* key;
    std::string expect;
  };
  // "load" exists with an empty value and gives "", not the default, which is for a missing key or
  // section. The quotes around the support path are dropped along with the blanks after them. The
  // URL keeps its own '=' because the line splits at the first one.
  const Case cases[] = {
      {"windows", "DEVICE", "HP LaserJet,winspool,Ne00:"},
      {"Windows", "load", ""},
      {"PATHS", "support", "C:\\Program Files\\Kadrel\\support"},
      {"Paths", "Fonts", zy::utf8_to_cp936("D:\\字体\\")},
      {"Paths", "Url", "http://example.com:8080/a?b=c"},
      {"Paths", "missing", "dflt"},
      {"Nowhere", "device", "dflt"},
  };
  for (const Case& c : cases) EXPECT_EQ(get(c.sec, c.key, "dflt"), c.expect) << c.key;
  // The default loses its trailing blanks; a null default reads as "".
  EXPECT_EQ(get("x", "y", "a b  "), "a b");
  EXPECT_EQ(get("x", "y", nullptr), "");
  char buf[8] = "junk";
  // A file that does not exist acts like a missing key: the default is copied and its length
  // returned.
  EXPECT_EQ(GetPrivateProfileStringA("x", "y", "d", buf, 8, (dir_ / "none.ini").c_str()), 1u);
  EXPECT_STREQ(buf, "d");
}

TEST_F(Profile, WritingKeepsOrderTextAndLineEnds) {
  // The key is asked for as "url" but keeps its spelling "Url" in the file, and only the value
  // changes.
  ASSERT_TRUE(WritePrivateProfileStringA("PATHS", "url", "ftp://h:21/x", file_.c_str()));
  // A new key goes after the last entry of its section, before the blank line that separates it
  // from the next section.
  ASSERT_TRUE(WritePrivateProfileStringA("windows", "Spooler", "yes", file_.c_str()));
  // Neither ':' in the key nor '=' and ';' in the value need escaping, since the first '=' ends
  // the key.
  ASSERT_TRUE(WritePrivateProfileStringA("New", "a:b", "c=d;e", file_.c_str()));
  EXPECT_EQ(read(),
            "; written by hand\r\n"
            "[Windows]\r\n"
            "device=HP LaserJet,winspool,Ne00:\r\n"
            "Load = \r\n"
            "Spooler=yes\r\n"
            "\r\n"
            "[Paths]\r\n"
            "Support = \"C:\\Program Files\\Kadrel\\support\"  \r\n"
            "Fonts=" + zy::utf8_to_cp936("D:\\字体\\") + "\r\n"
            "; the portal\r\n"
            "Url=ftp://h:21/x\r\n"
            "[New]\r\n"
            "a:b=c=d;e\r\n");
  EXPECT_EQ(get("new", "A:B"), "c=d;e");

  // Null value deletes the key, null key the section; deleting what is absent is fine.
  ASSERT_TRUE(WritePrivateProfileStringA("Windows", "device", nullptr, file_.c_str()));
  // The comment inside [Paths] goes with the section. The blank line above its header belongs to
  // [Windows] and stays.
  ASSERT_TRUE(WritePrivateProfileStringA("paths", nullptr, nullptr, file_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("gone", nullptr, nullptr, file_.c_str()));
  EXPECT_EQ(read(),
            "; written by hand\r\n"
            "[Windows]\r\n"
            "Load = \r\n"
            "Spooler=yes\r\n"
            "\r\n"
            "[New]\r\n"
            "a:b=c=d;e\r\n");
}

TEST_F(Profile, CreatesFilesAndRefusesWhatWouldCorruptThem) {
  // The folder "sub" does not exist yet, so the write has to create it. A new file gets plain LF
  // ends, whereas the existing CRLF file above kept its own.
  const std::string fresh = (dir_ / "sub" / "Fresh.ini").string();
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "v", fresh.c_str()));
  std::string data;
  ASSERT_TRUE(zy::read_whole_file(fresh, &data));
  EXPECT_EQ(data, "[S]\nk=v\n");
  // A caller's size cap: a file up to it reads, a larger one (or an endless device) fails
  // and leaves the output alone.
  ASSERT_TRUE(zy::read_whole_file(fresh, &data, data.size()));
  EXPECT_FALSE(zy::read_whole_file(fresh, &data, data.size() - 1));
  // This device never reaches an end, so only the cap stops the read.
  EXPECT_FALSE(zy::read_whole_file("/dev/zero", &data, 1 << 20));
  EXPECT_EQ(data, "[S]\nk=v\n");
  // Another spelling of the same file finds it.
  EXPECT_EQ(GetPrivateProfileIntA("s", "K", 5, (dir_ / "SUB" / "fresh.INI").c_str()), 0u);

  // Each refused argument would change the file's structure or has no place in it. A line break
  // would start a new line, and ']' would close the header early. Key "k=j" with value "v" would
  // read back as key "k" with value "j=v".
  EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", file_.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "two\nlines", file_.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringA("S\r\n[X]", "k", "v", file_.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringA("S]", "k", "v", file_.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k=j", "v", file_.c_str()));
  // The refused writes must not touch the file at all, so the raw bytes are compared.
  EXPECT_EQ(read(), text_);
  // The folder is a file: the write fails and says so.
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", (fs::path(file_) / "x.ini").c_str()));
  EXPECT_EQ(read(), text_);
}

TEST_F(Profile, EnumerationAndTruncation) {
  char buf[64];
  DWORD n = GetPrivateProfileStringA(nullptr, nullptr, nullptr, buf, sizeof buf, file_.c_str());
  // Each name ends in a NUL and one more closes the list. The count leaves out the closing one: 8
  // + 6 = 14 here, so n + 1 takes it in.
  EXPECT_EQ(std::string(buf, n + 1), std::string("Windows\0Paths\0\0", 15));
  n = GetPrivateProfileStringA("paths", nullptr, nullptr, buf, sizeof buf, file_.c_str());
  EXPECT_EQ(std::string(buf, n + 1), std::string("Support\0Fonts\0Url\0\0", 19));
  n = GetPrivateProfileStringA("none", nullptr, "dflt", buf, sizeof buf, file_.c_str());
  // The key list of a missing section is empty, and the default given does not stand in for it.
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(buf[0], '\0');

  // A list that does not fit is cut and ends in two NULs: size-2.
  n = GetPrivateProfileStringA(nullptr, nullptr, nullptr, buf, 11, file_.c_str());
  // Of 11 bytes, two go to the closing NULs, leaving 9: "Windows", its NUL and the "P" of "Paths".
  EXPECT_EQ(n, 9u);
  EXPECT_EQ(std::string(buf, 11), std::string("Windows\0P\0\0", 11));
  // A value that does not fit is cut: size-1.
  n = GetPrivateProfileStringA("windows", "device", nullptr, buf, 6, file_.c_str());
  EXPECT_EQ(n, 5u);
  EXPECT_STREQ(buf, "HP La");
  // With no room even for the NUL, the count is 0.
  EXPECT_EQ(GetPrivateProfileStringA("windows", "device", nullptr, buf, 0, file_.c_str()), 0u);
}

TEST_F(Profile, Integers) {
  write("[N]\na=42\nb= -7 \nc=12abc\nd=abc\ne=99999999999\nf=\n");
  struct Case {
    const char* key;
    UINT expect;
  };
  // The default 3 is returned only for the missing key "zz". Text that is no number gives 0, and
  // digits count up to the first other character, so "12abc" is 12. -7 wraps to 4294967289, and a
  // number too large stops at the highest 32-bit value.
  const Case cases[] = {{"a", 42},          {"b", UINT(-7)}, {"c", 12}, {"d", 0},
                        {"e", 0xFFFFFFFFu}, {"f", 0},        {"zz", 3}};
  for (const Case& c : cases)
    EXPECT_EQ(GetPrivateProfileIntA("n", c.key, 3, file_.c_str()), c.expect) << c.key;
}

TEST_F(Profile, WinIniLivesInTheUserConfigFolder) {
  // The folder is deliberately not created: the first read has to manage without it and the write
  // has to make it.
  const std::string cfg = (dir_ / "cfg").string();
  ScopedEnv env("ZY_CONFIG_DIR", cfg.c_str());
  char buf[80];
  // The 3 is the length of the default ",,,", as there is no win.ini yet.
  EXPECT_EQ(GetProfileStringA("windows", "device", ",,,", buf, sizeof buf), 3u);
  EXPECT_STREQ(buf, ",,,");
  ASSERT_TRUE(WriteProfileStringA("windows", "device", "PDF,drv,FILE:"));
  EXPECT_EQ(GetProfileStringA("Windows", "Device", ",,,", buf, sizeof buf), 13u);
  EXPECT_STREQ(buf, "PDF,drv,FILE:");
  EXPECT_TRUE(fs::exists(cfg + "/win.ini"));
  EXPECT_EQ(GetProfileIntA("windows", "none", 9), 9u);
}

}  // namespace
