/*
 * Exercises module loading under Windows names against a real shared object whose path the build
 * passes in as a macro. Name lookup is tested by itself first, because the load calls take the
 * same kinds of name. The main test then follows one module from load through exports, shared
 * state and reported paths to the matching frees. The last test covers names and files that must
 * give null.
 */
#include "platform/loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/codec.h"
#include "platform/win_errors.h"

namespace fs = std::filesystem;

namespace {

using AddFn = int (*)(int, int);
using CountFn = int (*)();

// An export comes back untyped; going through a plain function pointer makes the cast to its
// real type explicit.
template <typename Fn>
Fn proc_as(FARPROC p) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(p));
}

const fs::path kModule = ZY_TEST_MODULE_PATH;  // .../zy_test_module.so

TEST(Loader, WindowsNamesMapToTheSharedObject) {
  const std::string dir = kModule.parent_path().string();
  struct Case {
    std::string name;
    bool found;
  };
  const Case cases[] = {
      {dir + "/zy_test_module.dll", true},
      {dir + "/ZY_TEST_MODULE.DLL", true},
      {dir + "/zy_test_module.ocx", true},
      {dir + "/zy_test_module.so", true},
      {"ZY_Test_Module.dll", true},  // bare name: beside the program
      {dir + "/missing.dll", false},
      {dir + "/zy_test_module", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each name runs twice, once as written and once with backslashes, and both must give the same
    // file. A name without an extension is not found even though the module is there.
    std::string backslashed = c.name;
    for (char& ch : backslashed)
      if (ch == '/') ch = '\\';
    for (const std::string& n : {c.name, backslashed}) {
      std::string file = zy::find_module_file(n);
      if (c.found) EXPECT_EQ(fs::path(file), kModule);
      else EXPECT_EQ(file, "");
    }
  }
}

TEST(Loader, LoadsCallsAndFrees) {
  std::string name = kModule.parent_path().string() + "/Zy_Test_Module.DLL";
  HMODULE m = LoadLibraryA(name.c_str());
  ASSERT_NE(m, nullptr) << zy::loader_error();
  auto add = proc_as<AddFn>(GetProcAddress(m, "zy_test_add"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 40), 42);
  EXPECT_EQ(GetProcAddress(m, "no_such_export"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
  // A pointer value this small is how Windows callers pass an export's ordinal. It has to be
  // refused before anything reads it as a string.
  EXPECT_EQ(GetProcAddress(m, reinterpret_cast<const char*>(uintptr_t(1))), nullptr);

  // A second load is the same module, with the same state.
  HMODULE m2 = LoadLibraryA(name.c_str());
  ASSERT_NE(m2, nullptr);
  auto c1 = proc_as<CountFn>(GetProcAddress(m, "zy_test_count"));
  auto c2 = proc_as<CountFn>(GetProcAddress(m2, "zy_test_count"));
  // Called in a statement of its own so that it surely runs before c2. The check is relative
  // because the module's counter need not start at zero here.
  const int first = c1();
  EXPECT_EQ(c2(), first + 1);

  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(m, path, MAX_PATH);
  ASSERT_GT(n, 0u);
  // Both sides are made canonical, so a symbolic link in the build path does not fail the
  // comparison.
  EXPECT_EQ(fs::canonical(std::string(path, n)), fs::canonical(kModule));
  char small[4];
  // Four bytes hold three characters and the NUL, and the return value is then the buffer size,
  // not the length needed.
  EXPECT_EQ(GetModuleFileNameA(m, small, sizeof small), 4u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(small[3], '\0');
  EXPECT_GT(GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
  EXPECT_EQ(fs::path(path).filename(), "platform_tests");

  // The folder of a library found from an address inside it.
  EXPECT_EQ(zy::module_dir_of(reinterpret_cast<const void*>(add)),
            fs::canonical(kModule.parent_path()).string() + "/");
  EXPECT_EQ(zy::module_path_of(nullptr), "");

  // Two loads need two frees. The function pointers taken above must not be called after this.
  EXPECT_TRUE(FreeLibrary(m2));
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST(Loader, MissingAndBrokenFilesGiveNull) {
  EXPECT_EQ(LoadLibraryA("/nonexistent/x.dll"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_EQ(LoadLibraryA(""), nullptr);

  fs::path junk = fs::temp_directory_path() / ("zy_junk_" + std::to_string(::getpid()) + ".so");
  std::ofstream(junk) << "not a shared object";
  // The file on disk ends in .so but is asked for as .dll, so the lookup succeeds and the contents
  // are what fails. That is why the error differs from the one for a missing file.
  std::string dll = (junk.parent_path() / junk.stem()).string() + ".dll";
  EXPECT_EQ(LoadLibraryA(dll.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_EXE_FORMAT));
  EXPECT_NE(zy::loader_error(), "");
  fs::remove(junk);
}

}  // namespace
