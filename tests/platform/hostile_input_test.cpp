// Files the platform layer reads can be written by anyone: damaged or hostile content must
// give a clean result and never reach past the caller's buffers or the process's stack.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "platform/registry.h"
#include "tests/platform/scoped_env.h"

namespace fs = std::filesystem;

namespace {

class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zy_hostile_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  fs::path dir_;
};

// A name list cut short stays inside the buffer, even when the names before the cut fill it
// up to its last byte.
TEST_F(HostileInput, ProfileNameListsNeverOverrunTheBuffer) {
  const std::string file = write("names.ini", "[Ab]\nk1=1\nk2=2\n[Cd]\n[Efg]\n");
  struct Case {
    const char* section;  // null: the section names
    DWORD size;
    DWORD result;
    std::string stored;  // the bytes up to the result, then the two NULs
  };
  const Case cases[] = {
      {nullptr, 4, 2, std::string("Ab\0\0", 4)},   // "Ab\0" fills all but the last byte
      {nullptr, 6, 4, std::string("Ab\0C\0\0", 6)},  // as much of "Cd" as fits
      {nullptr, 7, 5, std::string("Ab\0Cd\0\0", 7)},  // "Ab\0Cd\0" fills all but the last
      {nullptr, 3, 1, std::string("A\0\0", 3)},
      {"Ab", 4, 2, std::string("k1\0\0", 4)},
      {"Ab", 2, 0, std::string("\0\0", 2)},
  };
  for (const Case& c : cases) {
    std::vector<char> buf(c.size + 8, 'Z');
    const DWORD n = GetPrivateProfileStringA(c.section, nullptr, "", buf.data(), c.size,
                                             file.c_str());
    SCOPED_TRACE(std::string(c.section ? c.section : "(sections)") + " size " +
                 std::to_string(c.size));
    EXPECT_EQ(n, c.result);
    EXPECT_EQ(std::string(buf.data(), c.size), c.stored);
    EXPECT_EQ(std::string(buf.data() + c.size, 8), std::string(8, 'Z'));
  }
}

// Keys nest at most 512 deep and key names hold at most 255 bytes, in the store file as
// through the calls: saving walks the tree recursively, and a damaged file once brought a
// key 100000 deep that overflowed the stack on the next save.
TEST_F(HostileInput, RegistryKeysKeepToTheirDepthAndNameLimits) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "\\a";
  const std::string at_limit = "\\" + std::string(255, 'n');
  write("registry.dat", "ZYREG 1\nkey HKCU" + deep + "\nval x 4 01000000\n" +
                            "key HKCU\\Long" + at_limit + "\n" +
                            "key HKCU\\Long\\" + std::string(256, 'n') + "\n" +
                            "key HKCU\\Fine\nval v 4 02000000\n");
  ScopedEnv env("ZY_CONFIG_DIR", dir_.string().c_str());

  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Fine", &key), ERROR_SUCCESS);
  DWORD v = 0, size = sizeof v;
  EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(v, 2u);
  // A change saves the store: the refused lines are not in it, the rest is.
  const DWORD three = 3;
  EXPECT_EQ(RegSetValueExA(key, "w", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&three), 4),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, ("Long" + at_limit).c_str(), &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "a", &key), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(fs::exists(dir_ / "registry.dat.bad"));  // the damaged original is kept

  // The calls keep the same limits.
  std::string path512, path513;
  for (int i = 0; i < 512; ++i) path512 += "d\\";
  path513 = path512 + "d";
  EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, path512.c_str(), &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, path513.c_str(), &key), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, std::string(256, 'k').c_str(), &key),
            ERROR_INVALID_PARAMETER);
}

}  // namespace
