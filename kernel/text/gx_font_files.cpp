#include "kernel/text/gx_font_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#include "kernel/core/db/gx_system_resource.h"
#include "platform/paths.h"

namespace {

struct Substitute {
  const char* stem;
  const char* file;
};

// Common font names of drawings and the system font each is drawn with when its file is
// missing. Every file named on the right is generated with the system.
constexpr Substitute kSubstitutes[] = {
    {"txt", "txt.shx"},         {"monotxt", "txt.shx"},      {"simplex", "simplex.shx"},
    {"romans", "romans.shx"},   {"romand", "romand.shx"},    {"romanc", "romanc.shx"},
    {"romant", "romant.shx"},   {"complex", "complex.shx"},  {"italic", "italic.shx"},
    {"italicc", "italic.shx"},  {"italict", "italic.shx"},   {"scripts", "scripts.shx"},
    {"scriptc", "scripts.shx"}, {"greeks", "greeks.shx"},    {"greekc", "greeks.shx"},
    {"gothice", "gothice.shx"}, {"gothicg", "gothice.shx"},  {"gothici", "gothice.shx"},
    {"isocp", "isocp.shx"},     {"isocp2", "isocp.shx"},     {"isocp3", "isocp.shx"},
    {"isoct", "isocp.shx"},     {"isoct2", "isocp.shx"},     {"isoct3", "isocp.shx"},
    {"iso", "isocp.shx"},       {"gbenor", "gbenor.shx"},    {"gbeitc", "gbeitc.shx"},
    {"tssdeng", "simplex.shx"}, {"ltypeshp", "ltypeshp.shx"},
    // Chinese big fonts
    {"gbcbig", "gbcbig.shx"},   {"hztxt", "gbcbig.shx"},     {"hztxto", "gbcbig.shx"},
    {"hzfs", "gbcbig.shx"},     {"hzdx", "gbcbig.shx"},      {"hzst", "gbcbig.shx"},
    {"gbhzfs", "gbcbig.shx"},   {"chineset", "gbcbig.shx"},  {"bigfont", "gbcbig.shx"},
    {"extfont", "gbcbig.shx"},  {"tssdchn", "gbcbig.shx"},   {"fs64f", "gbcbig.shx"},
    {"cadhzf", "gbcbig.shx"},   {"hzfso", "gbcbig.shx"},     {"gbhzst", "gbcbig.shx"},
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace

std::string gx_font_base_name(const char* name) {
  if (!name) return {};
  std::string base = zy::path_filename(name);
  while (!base.empty() && (base.back() == ' ' || base.back() == '\t')) base.pop_back();
  if (base.empty() || base == "." || base == "..") return {};
  return base;
}

std::string gx_font_file_path(const char* name) {
  std::string base = gx_font_base_name(name);
  if (base.empty()) return {};
  std::string dir = g_system_resource.fonts_dir();
  if (dir.empty()) return {};
  std::string native = zy::to_native_path(base);
  if (native.empty() || native.find('/') != std::string::npos) return {};
  std::optional<std::string> real = zy::find_file_nocase(dir, native);
  if (!real || *real == "." || *real == "..") return {};
  if (dir.back() != '/') dir += '/';
  std::string path = dir + *real;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return {};
  return path;
}

const char* gx_font_substitute(const char* name) {
  std::string base = gx_font_base_name(name);
  std::string_view stem(base);
  size_t dot = stem.rfind('.');
  if (dot != std::string_view::npos) stem = stem.substr(0, dot);
  for (const Substitute& s : kSubstitutes)
    if (iequal(stem, s.stem)) return s.file;
  std::string low;
  for (char c : stem) low += lower(c);
  // Names of Chinese big fonts mostly carry "big" or start with "hz".
  if (low.find("big") != std::string::npos || low.rfind("hz", 0) == 0) return "gbcbig.shx";
  return "txt.shx";
}

bool gx_font_name_is(const char* name, const char* wanted) {
  return wanted && iequal(gx_font_base_name(name), wanted);
}

bool gx_read_font_file(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  // Read-only: an installed fonts folder is not writable, and a font is never changed.
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return false;
  // Sized from the open file and read in one piece: a big font of half a megabyte read in
  // small blocks was copied again at every growth of the buffer.
  struct stat st {};
  size_t expected = 0;
  if (::fstat(::fileno(f.get()), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    expected = size_t(st.st_size);
  if (expected > kMaxFontFile) return false;
  // One byte more than expected shows a file that grew meanwhile; it is read on in blocks.
  out.resize(expected + 1);
  size_t have = std::fread(out.data(), 1, out.size(), f.get());
  while (have == out.size()) {
    if (out.size() > kMaxFontFile) {
      out.clear();
      return false;
    }
    out.resize(std::min(out.size() * 2, kMaxFontFile + 1));
    have += std::fread(out.data() + have, 1, out.size() - have, f.get());
  }
  out.resize(have);
  if (out.size() > kMaxFontFile || std::ferror(f.get())) {
    out.clear();
    return false;
  }
  return true;
}

GX_Font_File::GX_Font_File(const std::string& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  struct stat st {};
  if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      size_t(st.st_size) <= kMaxFontFile)
    size_ = size_t(st.st_size);
}

GX_Font_File::~GX_Font_File() {
  if (fd_ >= 0) ::close(fd_);
}

bool GX_Font_File::read(size_t offset, size_t count, std::vector<uint8_t>& out) const {
  out.clear();
  if (!is_open() || offset > size_ || count > size_ - offset) return false;
  out.resize(count);
  size_t have = 0;
  while (have < count) {
    const ssize_t n = ::pread(fd_, out.data() + have, count - have, off_t(offset + have));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += size_t(n);
  }
  if (have == count) return true;
  out.clear();
  return false;
}
