// Files the platform layer reads can be written by anyone: damaged or hostile content must
// give a clean result and never reach past the caller's buffers or the process's stack.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/profile.h"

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

}  // namespace
