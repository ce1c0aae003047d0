/*
 * Checks the Windows registry calls and the shorter zy:: helpers against a store kept in a file in
 * the config folder. The fixture points that folder at a temporary one for each test. Tests write
 * through handles or helpers, then call reload() so that what they read next comes from the file
 * and not from memory. Other tests cover buffer sizes and error codes, enumeration and deletion, a
 * damaged file, and writes from several threads.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "platform/codec.h"
#include "tests/platform/scoped_env.h"

namespace fs = std::filesystem;

namespace {

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zy_registry_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    // Held in an optional so that the variable is set here and restored in TearDown, before the
    // folder is removed.
    env_.emplace("ZY_CONFIG_DIR", (dir_ / "a").string().c_str());
  }
  void TearDown() override {
    env_.reset();
    fs::remove_all(dir_);
  }
  // Sets the variable directly. env_ still holds the value from before the test, so its reset
  // undoes these changes too.
  static void use(const std::string& dir) { ::setenv("ZY_CONFIG_DIR", dir.c_str(), 1); }
  // Makes the store read its file again, as a new process would.
  void reload() {
    use((dir_ / "elsewhere").string());
    // The flush must come between the two switches, as it is the call that makes the store notice
    // the other folder. Without it the store would see the same folder before and after.
    RegFlushKey(HKEY_CURRENT_USER);
    use((dir_ / "a").string());
  }

  fs::path dir_;
  std::optional<ScopedEnv> env_;
};

TEST_F(Registry, ValuesPersistAndMatchIgnoringCase) {
  const std::string sub = zy::utf8_to_cp936("software\\Vuelix浏览控件");
  const std::string text = zy::utf8_to_cp936("浏览控件");
  const std::string odd = zy::utf8_to_cp936("癨\\昞");  // 癨 ends in byte 0x5C
  HKEY h = nullptr;
  DWORD disp = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &h, &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, DWORD(REG_CREATED_NEW_KEY));
  // A null name stands for the key's default value. The size passed for a string includes its NUL.
  ASSERT_EQ(RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           DWORD(text.size() + 1)),
            ERROR_SUCCESS);
  const DWORD one = 1;
  ASSERT_EQ(RegSetValueExA(h, "Close", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
            ERROR_SUCCESS);
  // The bytes and the name below hold what a text file could trip over: a NUL, a line feed, a
  // backslash, '%', '=' and '@'.
  const BYTE bin[] = {0, 1, 0x5C, 0xFF, '\n', '%'};
  ASSERT_EQ(RegSetValueExA(h, "odd name = %@\\", 0, REG_BINARY, bin, sizeof bin), ERROR_SUCCESS);
  // Not NUL-terminated by the caller: stored with its NUL.
  ASSERT_EQ(RegSetValueExA(h, "s", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3),
            ERROR_SUCCESS);
  HKEY o = nullptr;
  // This creates two levels, 癨 and 昞 below it. Splitting at each 0x5C byte would cut the first
  // character in half.
  ASSERT_EQ(RegCreateKeyA(h, odd.c_str(), &o), ERROR_SUCCESS);
  RegCloseKey(o);
  ASSERT_EQ(RegCloseKey(h), ERROR_SUCCESS);

  reload();
  // The upper-case path must open the key read from the file. The disposition shows that, since a
  // create call would otherwise quietly make a new key.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, zy::to_upper_mbcs(sub).c_str(), 0, nullptr, 0,
                            KEY_READ, nullptr, &h, &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, DWORD(REG_OPENED_EXISTING_KEY));
  RegCloseKey(h);
  // A leading backslash is accepted. The 9 skips "software\" so that the upper-case spelling can
  // replace it.
  EXPECT_EQ(zy::reg_get_string(HKEY_LOCAL_MACHINE, "\\SOFTWARE\\" + sub.substr(9), ""), text);
  EXPECT_EQ(zy::reg_get_dword(HKEY_LOCAL_MACHINE, sub, "CLOSE"), 1u);
  EXPECT_EQ(zy::reg_get_string(HKEY_LOCAL_MACHINE, sub, "S"), "abc");
  EXPECT_EQ(zy::reg_get_string(HKEY_LOCAL_MACHINE, sub, "Close"), std::nullopt);  // wrong type
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, sub.c_str(), 0, KEY_READ, &h), ERROR_SUCCESS);
  BYTE got[16];
  // The size goes in as the room available and comes back as the bytes stored.
  DWORD type = 0, size = sizeof got;
  ASSERT_EQ(RegQueryValueExA(h, "ODD NAME = %@\\", nullptr, &type, got, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got), size),
            std::string(reinterpret_cast<const char*>(bin), sizeof bin));
  char name[32];
  DWORD len = sizeof name;
  ASSERT_EQ(RegEnumKeyExA(h, 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::string(name, len), odd.substr(0, 2));  // one key "癨", not split at its 0x5C
  RegCloseKey(h);
  // Other roots are apart.
  EXPECT_EQ(zy::reg_get_dword(HKEY_CURRENT_USER, sub, "Close"), std::nullopt);
}

TEST_F(Registry, SizeRulesAndErrors) {
  ASSERT_TRUE(zy::reg_set_string(HKEY_CURRENT_USER, "k", "v", "hello"));
  HKEY h = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "K", 0, KEY_READ, &h), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  // With no buffer the call reports just type and size: five letters and the NUL make 6.
  EXPECT_EQ(RegQueryValueExA(h, "v", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(type, REG_SZ);
  char buf[8];
  size = 3;
  EXPECT_EQ(RegQueryValueExA(h, "v", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size),
            ERROR_MORE_DATA);
  // After a buffer that is too small, the size again tells what is needed, so the caller can retry
  // with it.
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(RegQueryValueExA(h, "none", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // No default value was set on this key, and this call reports that as an error, unlike the older
  // form below.
  EXPECT_EQ(RegQueryValueExA(h, "", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  const DWORD d = 7;
  // A REG_DWORD has to be four bytes, so two are refused.
  EXPECT_EQ(RegSetValueExA(h, "d", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&d), 2),
            ERROR_INVALID_PARAMETER);
  // The old default-value form reads "" for a key without one, with the size rules.
  LONG lsize = sizeof buf;
  EXPECT_EQ(RegQueryValueA(HKEY_CURRENT_USER, "k", buf, &lsize), ERROR_SUCCESS);
  // An empty string still counts its NUL.
  EXPECT_EQ(lsize, 1);
  EXPECT_STREQ(buf, "");
  ASSERT_TRUE(zy::reg_set_string(HKEY_CLASSES_ROOT, ".htm", "", "htmlfile"));
  lsize = 4;
  EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, ".htm", buf, &lsize), ERROR_MORE_DATA);
  // "htmlfile" has eight characters, nine with the NUL, which is the size of the second buffer.
  EXPECT_EQ(lsize, 9);
  lsize = sizeof buf + 1;
  char big[9];
  lsize = sizeof big;
  EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, ".htm", big, &lsize), ERROR_SUCCESS);
  EXPECT_STREQ(big, "htmlfile");

  HKEY missing = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "k\\nope", 0, KEY_READ, &missing),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
  // Closing twice is reported as an error, and so is any use of the handle after the close.
  EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueExA(h, "v", nullptr, &type, nullptr, &size), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, EnumerationAndDeletion) {
  // Setting a value creates the missing keys on its path, so "deep" comes into being as the parent
  // of "er".
  for (const char* k : {"Fonts\\Arial", "Fonts\\Arial Black", "Fonts\\deep\\er"})
    ASSERT_TRUE(zy::reg_set_string(HKEY_LOCAL_MACHINE, k, "", "x"));
  ASSERT_TRUE(zy::reg_set_string(HKEY_LOCAL_MACHINE, "Fonts", "Arial (TrueType)", "arial.ttf"));
  ASSERT_TRUE(zy::reg_set_string(HKEY_LOCAL_MACHINE, "Fonts", "Arial Black (TrueType)",
                                 "ariblk.ttf"));
  HKEY h = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "fonts", 0, KEY_ALL_ACCESS, &h), ERROR_SUCCESS);
  std::vector<std::string> keys;
  char name[260];
  for (DWORD i = 0;; ++i) {
    // Reset on each round, because the call overwrites it with the length of the name it returned.
    DWORD len = sizeof name;
    LSTATUS r = RegEnumKeyExA(h, i, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, ERROR_SUCCESS);
    keys.emplace_back(name, len);
  }
  // Only direct children are listed, so "er" does not appear.
  EXPECT_EQ(keys, (std::vector<std::string>{"Arial", "Arial Black", "deep"}));
  DWORD len = 5;
  // "Arial Black" needs 12 characters with its NUL, more than the 5 offered.
  EXPECT_EQ(RegEnumKeyExA(h, 1, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  std::vector<std::pair<std::string, std::string>> values;
  for (DWORD i = 0;; ++i) {
    char data[260];
    DWORD nlen = sizeof name, dsize = sizeof data, type = 0;
    LSTATUS r = RegEnumValueA(h, i, name, &nlen, nullptr, &type,
                              reinterpret_cast<BYTE*>(data), &dsize);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, ERROR_SUCCESS);
    values.emplace_back(std::string(name, nlen), std::string(data));
  }
  // The "x" values were set on the subkeys, so "Fonts" itself has no default value to list.
  EXPECT_EQ(values, (std::vector<std::pair<std::string, std::string>>{
                        {"Arial (TrueType)", "arial.ttf"},
                        {"Arial Black (TrueType)", "ariblk.ttf"}}));
  char data[4];
  DWORD nlen = sizeof name, dsize = sizeof data;
  EXPECT_EQ(RegEnumValueA(h, 0, name, &nlen, nullptr, nullptr, reinterpret_cast<BYTE*>(data),
                          &dsize),
            ERROR_MORE_DATA);
  // The size needed for "arial.ttf" with its NUL.
  EXPECT_EQ(dsize, 10u);

  EXPECT_EQ(RegDeleteValueA(h, "arial (truetype)"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(h, "arial (truetype)"), ERROR_FILE_NOT_FOUND);
  HKEY deep = nullptr;
  // Opened before its parent is deleted, so that the handle outlives the key.
  ASSERT_EQ(RegOpenKeyExA(h, "deep\\er", 0, KEY_READ, &deep), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(h, "deep"), ERROR_ACCESS_DENIED);  // has a subkey
  EXPECT_EQ(RegDeleteKeyA(h, "arial"), ERROR_SUCCESS);
  // Unlike the plain delete, this takes the subkeys along.
  EXPECT_EQ(RegDeleteTreeA(h, "DEEP"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeA(h, "deep"), ERROR_FILE_NOT_FOUND);
  // A handle to a deleted key fails cleanly.
  EXPECT_EQ(zy::reg_set_dword(HKEY_LOCAL_MACHINE, "x", "y", 1), true);
  const DWORD v = 1;
  // The write through the old handle must fail and not bring the key back. The handle itself still
  // has to be closed.
  EXPECT_EQ(RegSetValueExA(deep, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4),
            ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(deep), ERROR_SUCCESS);
  RegCloseKey(h);
  reload();
  EXPECT_EQ(zy::reg_get_string(HKEY_LOCAL_MACHINE, "Fonts", "Arial Black (TrueType)"),
            "ariblk.ttf");
  // Deleting "arial" must match the whole name: "Arial Black" starts the same way and has to
  // survive.
  EXPECT_EQ(zy::reg_get_string(HKEY_LOCAL_MACHINE, "Fonts\\Arial Black", ""), "x");
  EXPECT_EQ(zy::reg_get_string(HKEY_LOCAL_MACHINE, "Fonts\\Arial", ""), std::nullopt);
  EXPECT_EQ(zy::reg_get_string(HKEY_LOCAL_MACHINE, "Fonts", "Arial (TrueType)"), std::nullopt);
}

TEST_F(Registry, DamagedStoreIsKeptAsideAndReadAsFarAsPossible) {
  // SetUp only names this folder, so it must be created before the file can be written.
  fs::create_directories(dir_ / "a");
  // The first key and value are good, and the bytes 01 00 00 00 read low byte first give 1. The
  // next line lacks its type and data, and the last names an unknown root.
  std::ofstream(dir_ / "a" / "registry.dat", std::ios::binary)
      << "ZYREG 1\nkey HKCU\\good\nval v 4 01000000\nval broken\nkey HKXX\\bad\n";
  // The file was written without the store's knowledge, so it has to be read afresh.
  reload();
  EXPECT_EQ(zy::reg_get_dword(HKEY_CURRENT_USER, "good", "v"), 1u);
  EXPECT_TRUE(fs::exists(dir_ / "a" / "registry.dat.bad"));
}

TEST_F(Registry, ThreadsDoNotLoseWrites) {
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([t] {
      // Each thread writes 25 values under its own key, but all four share one store. A thread
      // saving an outdated copy would drop values written by the others.
      for (DWORD i = 0; i < 25; ++i)
        zy::reg_set_dword(HKEY_CURRENT_USER, "t" + std::to_string(t), "v" + std::to_string(i), i);
    });
  // All threads must have ended before reload(), which changes the environment while they might
  // still be reading it.
  for (auto& t : ts) t.join();
  reload();
  // The writers do not check their own results, so a failed or lost write shows up here as a
  // missing value among the 100.
  for (int t = 0; t < 4; ++t)
    for (DWORD i = 0; i < 25; ++i)
      EXPECT_EQ(zy::reg_get_dword(HKEY_CURRENT_USER, "t" + std::to_string(t),
                                  "v" + std::to_string(i)),
                i);
}

}  // namespace
