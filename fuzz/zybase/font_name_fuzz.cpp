// Font files come from the fonts folder and from drawings' own folders; reading a face name
// must refuse what is no font and never write past the caller's buffer.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_files.h"
#include "zybase/zy_font_manage.h"

// fontconfig keeps its parsed configuration for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = zyfuzz::scratch_file("font_name_fuzz");
  zyfuzz::write_file(path, data, size);
  // A small buffer with guard bytes behind it.
  char buf[48];
  std::memset(buf, 0x5A, sizeof buf);
  const size_t room = 8 + (size ? data[0] % 24 : 0);
  g_font_manage.get_fontname_by_filename(path.c_str(), buf, room);
  for (size_t i = room; i < sizeof buf; ++i)
    if (buf[i] != 0x5A) abort();
  if (std::memchr(buf, 0, room) == nullptr) abort();
  return 0;
}
