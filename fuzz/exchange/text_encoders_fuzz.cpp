// Drawing text crosses between the DWG side (UTF-16) and the kernel (CP936) through the
// exchange's encoders. Any text must convert, the escaped form must hold every character,
// and the buffer forms must keep to the size they are given.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "exchange/services/text_encoders.h"

namespace {

constexpr char kGuard = 0x5A;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t room = data[0] % 64;
  ++data, --size;

  // The bytes as CP936 text, and as UTF-16 units.
  const std::string ansi(reinterpret_cast<const char*>(data), size);
  std::u16string wide;
  for (size_t i = 0; i + 1 < size; i += 2) wide += char16_t(data[i] | data[i + 1] << 8);

  const std::string escaped = zydwg::wide_to_ansi_escaped(wide);
  for (char c : escaped)
    if (c == '\0' && wide.find(u'\0') == std::u16string::npos) std::abort();
  (void)zydwg::ansi_to_wide(ansi);
  (void)zydwg::ansi_to_wide(escaped);

  // Buffer forms take NUL-terminated input.
  const std::string cstr = ansi.substr(0, ansi.find('\0'));
  const std::u16string wstr = wide.substr(0, wide.find(u'\0'));
  std::vector<char> out(room + 8, kGuard);
  const bool ok = zydwg::wide_to_ansi_escaped(out.data(), room, wstr.c_str());
  for (size_t i = room; i < out.size(); ++i)
    if (out[i] != kGuard) std::abort();
  if (room && (!ok ? out[0] != '\0' : std::memchr(out.data(), 0, room) == nullptr)) std::abort();
  std::vector<char16_t> wout(room + 8, char16_t(kGuard));
  const bool wok = zydwg::ansi_to_wide(wout.data(), room, cstr.c_str());
  for (size_t i = room; i < wout.size(); ++i)
    if (wout[i] != char16_t(kGuard)) std::abort();
  if (room && !wok && wout[0] != u'\0') std::abort();
  return 0;
}
