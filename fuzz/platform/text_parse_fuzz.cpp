// Text from drawings, profiles and pages goes through the code-page codec, the locale-free
// number parser and the path helpers. Every form must cope with any bytes, keep to the
// caller's buffer, and never let a contained name leave its folder.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codec.h"
#include "platform/numfmt.h"
#include "platform/paths.h"

namespace {

constexpr char kGuard = 0x5A;

void codec(const std::string& s) {
  const std::u16string wide = zy::cp936_to_utf16(s);
  (void)zy::utf16_to_cp936(wide);
  (void)zy::cp936_to_utf8(s);
  (void)zy::utf8_to_cp936(s);
  (void)zy::utf16_to_utf8(zy::utf8_to_utf16(s));
  (void)zy::is_valid_cp936(s);
  (void)zy::to_upper_mbcs(zy::to_lower_mbcs(s));
  (void)zy::stricmp_mbcs(s.c_str(), "abc\xD6\xD0");
  (void)zy::strnicmp_mbcs(s.c_str(), s.c_str() + s.size() / 2, s.size());
  (void)zy::mbcs_find(s, '\\');
  (void)zy::mbcs_rfind(s, '.');
  for (size_t pos = 0, n = 0; pos < s.size() && n <= s.size(); ++n) {
    const size_t next = zy::mbcs_next_offset(s, pos);
    if (next <= pos || next > s.size()) std::abort();
    pos = next;
  }
  // The C-string walkers stop at the first NUL, in both directions.
  const char* end = s.c_str();
  for (const char* p = s.c_str(); *p; p = zy::mbcs_next(p)) end = zy::mbcs_next(p);
  for (const char* p = end; p > s.c_str();) {
    const char* prev = zy::mbcs_prev(s.c_str(), p);
    if (prev >= p || prev < s.c_str()) std::abort();
    p = prev;
  }
  std::string copy = s;
  zy_strupr(zy_strlwr(copy.data()));

  // Buffer forms: the size asked for is enough, a smaller buffer fails, nothing is written
  // past what the caller gave.
  for (UINT cp : {CP_ACP, CP_UTF8}) {
    const int len = int(s.size());
    const int need = MultiByteToWideChar(cp, 0, s.data(), len, nullptr, 0);
    if (need < 0) std::abort();
    std::vector<char16_t> w(size_t(need) + 4, char16_t(kGuard));
    if (need > 0 && MultiByteToWideChar(cp, 0, s.data(), len, w.data(), need) != need) std::abort();
    for (size_t i = size_t(need); i < w.size(); ++i)
      if (w[i] != char16_t(kGuard)) std::abort();
    const int bytes = WideCharToMultiByte(cp, 0, w.data(), need, nullptr, 0, nullptr, nullptr);
    if (bytes < 0) std::abort();
    std::vector<char> back(size_t(bytes) + 4, kGuard);
    const int room = bytes > 1 ? bytes - 1 : bytes;
    WideCharToMultiByte(cp, 0, w.data(), need, back.data(), room, nullptr, nullptr);
    for (size_t i = size_t(room); i < back.size(); ++i)
      if (back[i] != kGuard) std::abort();
  }
}

void numbers(const std::string& s) {
  char* end = nullptr;
  const double v = zy::strtod_c(s.c_str(), &end);
  if (end < s.c_str() || end > s.c_str() + std::strlen(s.c_str())) std::abort();
  (void)zy::atof_c(s.c_str());
  double w = 0;
  if (zy::parse_double(s, &w) > s.size()) std::abort();
  for (char conv : {'g', 'f', 'E'}) (void)zy::format_double(v, int(s.size() % 40) - 1, conv);
}

void paths(const std::string& s) {
  (void)zy::normalize_separators(s);
  (void)zy::from_native_path(zy::to_native_path(s));
  const zy::PathParts parts = zy::split_path(s);
  if (parts.dir.size() + parts.name.size() + parts.ext.size() > s.size()) std::abort();
  (void)zy::path_dir(s);
  (void)zy::path_filename(s);
  (void)zy::path_extension(s);
  if (zy::is_contained_name(s)) {
    const auto joined = zy::join_contained("/base/dir", s);
    if (!joined || joined->rfind("/base/dir/", 0) != 0) std::abort();
    // No component of what was joined may climb out.
    std::string_view rest = std::string_view(*joined).substr(10);
    while (!rest.empty()) {
      const size_t slash = rest.find('/');
      if (rest.substr(0, slash) == "..") std::abort();
      rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
    }
  } else if (zy::join_contained("/base/dir", s)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string s(reinterpret_cast<const char*>(data), size);
  codec(s);
  numbers(s);
  paths(s);
  return 0;
}
