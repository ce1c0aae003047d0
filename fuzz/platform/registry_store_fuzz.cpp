// The registry store file lives in the user's folder, where anything may damage it. Reading
// must keep what it can, and walking, reading and changing the keys must stay safe.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "platform/registry.h"

namespace {

std::string g_dirs[2];
int g_turn = 0;

void walk(HKEY key, int depth) {
  if (depth > 6) return;
  for (DWORD i = 0; i < 16; ++i) {
    char name[64];
    DWORD len = sizeof name;
    DWORD type = 0;
    BYTE value[32];
    DWORD vsize = sizeof value;
    const LSTATUS r = RegEnumValueA(key, i, name, &len, nullptr, &type, value, &vsize);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r == ERROR_SUCCESS && vsize > sizeof value) abort();
  }
  for (DWORD i = 0; i < 16; ++i) {
    char name[300];
    DWORD len = sizeof name;
    const LSTATUS r = RegEnumKeyExA(key, i, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r != ERROR_SUCCESS) continue;
    HKEY sub = nullptr;
    if (RegOpenKeyExA(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
    walk(sub, depth + 1);
    RegCloseKey(sub);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (std::string& d : g_dirs) d = zyfuzz::scratch_dir("registry_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The store is read again whenever its folder changes: alternate between two.
  const std::string& dir = g_dirs[g_turn ^= 1];
  const std::string file = dir + "/registry.dat";
  zyfuzz::write_file(file, data + 1, size - 1);
  setenv("ZY_CONFIG_DIR", dir.c_str(), 1);
  for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS})
    walk(root, 0);
  if (data[0] & 1) {
    // A change rewrites the store; what was read must write out and read back.
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) == ERROR_SUCCESS) {
      const DWORD v = data[0];
      RegSetValueExA(key, "n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
      RegCloseKey(key);
    }
  }
  unlink((file + ".bad").c_str());
  return 0;
}
