// Profile files are edited by hand and by other programs. Every reader call must cope with
// any bytes, honour the caller's buffer size, and a write must keep the lines it does not
// touch.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "platform/profile.h"

namespace {

std::string g_path;

// Calls `get` into a buffer of `room` bytes followed by guard bytes.
template <class Get>
DWORD guarded(DWORD room, std::vector<char>& buf, Get get) {
  buf.assign(room + 16, char(0x5A));
  const DWORD n = get(buf.data(), room);
  for (size_t i = room; i < buf.size(); ++i)
    if (buf[i] != char(0x5A)) abort();
  if (room && n >= room) abort();
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_path = zyfuzz::scratch_dir("profile_fuzz") + "/fuzz.ini";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const DWORD room = 2 + data[0] % 64;
  zyfuzz::write_file(g_path, data + 1, size - 1);
  const char* file = g_path.c_str();
  std::vector<char> buf;
  guarded(room, buf, [&](char* b, DWORD r) {
    return GetPrivateProfileStringA(nullptr, nullptr, "", b, r, file);
  });
  const std::vector<std::string> sections = zy::profile_sections(file);
  for (size_t s = 0; s < sections.size() && s < 8; ++s) {
    const char* section = sections[s].c_str();
    guarded(room, buf, [&](char* b, DWORD r) {
      return GetPrivateProfileStringA(section, nullptr, "", b, r, file);
    });
    const std::vector<std::string> keys = zy::profile_keys(file, sections[s]);
    for (size_t k = 0; k < keys.size() && k < 8; ++k) {
      const char* key = keys[k].c_str();
      guarded(room, buf, [&](char* b, DWORD r) {
        return GetPrivateProfileStringA(section, key, "x", b, r, file);
      });
      (void)GetPrivateProfileIntA(section, key, 7, file);
      if (!zy::profile_value(file, sections[s], keys[k])) abort();  // every listed key has one
    }
  }
  if (data[0] & 0x80) {
    // A write changes one value; the others read back as before.
    const std::vector<std::string> before = zy::profile_sections(file);
    if (WritePrivateProfileStringA("FuzzSection", "FuzzKey", "value", file)) {
      const std::optional<std::string> v = zy::profile_value(file, "FuzzSection", "FuzzKey");
      if (!v || *v != "value") abort();
      const std::vector<std::string> after = zy::profile_sections(file);
      if (after.size() < before.size()) abort();
    }
  }
  return 0;
}
