/*
 * Splits, converts and resolves paths on two sides: CP936 bytes as stored, and UTF-8 names on
 * disk. The functions for stored paths step by whole characters through mbcs_next_offset, so they
 * must be given CP936 text; to_native_path crosses over to the disk side. There a path is first
 * tried as spelled, then looked up folder by folder ignoring case. The rest checks relative names
 * before joining them and picks the temporary and configuration folders from the environment.
 */
#include "platform/paths.h"

#include <QString>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/codec.h"

namespace fs = std::filesystem;

namespace zy {

namespace {

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Offset just after the last separator that is a character of its own (0 when none).
size_t name_start(std::string_view path) {
  size_t start = 0;
  // In CP936 the bytes 0x95 0x5C are one character; going byte by byte would take its second half
  // for a backslash.
  for (size_t i = 0; i < path.size(); i = mbcs_next_offset(path, i))
    if (is_sep(path[i])) start = i + 1;
  return start;
}

// Offset of the extension's dot within the last component, or npos.
size_t ext_start(std::string_view path, size_t from) {
  size_t dot = std::string_view::npos;
  for (size_t i = from; i < path.size(); i = mbcs_next_offset(path, i))
    if (path[i] == '.' && i > from) dot = i;
  return dot;
}

bool same_name_nocase(std::string_view a, const QString& b) {
  return QString::fromUtf8(a.data(), qsizetype(a.size())).compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

std::string normalize_separators(std::string_view path) {
  std::string out(path);
  for (size_t i = 0; i < out.size(); i = mbcs_next_offset(out, i))
    if (out[i] == '\\') out[i] = '/';
  return out;
}

std::string to_native_path(std::string_view cp936_path) {
  // Separators are changed first, while the bytes are still CP936; the character stepping would go
  // wrong on UTF-8.
  return cp936_to_utf8(normalize_separators(cp936_path));
}

std::string from_native_path(std::string_view native_path) { return utf8_to_cp936(native_path); }

PathParts split_path(std::string_view path) {
  size_t ns = name_start(path);
  size_t dot = ext_start(path, ns);
  // The three parts joined give back `path`. "D:\p\a.b.dwg" has its name at 5 and its last dot at
  // 8, so it splits into "D:\p\", "a.b" and ".dwg".
  PathParts p;
  p.dir = std::string(path.substr(0, ns));
  if (dot == std::string_view::npos) {
    p.name = std::string(path.substr(ns));
  } else {
    p.name = std::string(path.substr(ns, dot - ns));
    p.ext = std::string(path.substr(dot));
  }
  return p;
}

std::string path_dir(std::string_view path) { return std::string(path.substr(0, name_start(path))); }

std::string path_filename(std::string_view path) { return std::string(path.substr(name_start(path))); }

std::string path_extension(std::string_view path) {
  size_t dot = ext_start(path, name_start(path));
  return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::optional<std::string> find_file_nocase(const std::string& dir, std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  std::error_code ec;
  fs::path d = dir.empty() ? fs::path(".") : fs::path(dir);
  // If "A.txt" and "a.txt" both exist, the exact spelling decides; without this test the winner
  // would depend on directory order.
  if (fs::exists(d / std::string(name), ec)) return std::string(name);
  const QString want = QString::fromUtf8(name.data(), qsizetype(name.size()));
  fs::directory_iterator it(d, ec);
  if (ec) return std::nullopt;
  for (const fs::directory_entry& e : it) {
    std::string real = e.path().filename().string();
    if (same_name_nocase(real, want)) return real;
  }
  return std::nullopt;
}

std::optional<std::string> resolve_path_nocase(std::string_view path) {
  std::error_code ec;
  if (path.empty()) return std::nullopt;
  if (fs::exists(fs::path(std::string(path)), ec)) return std::string(path);
  std::string cur = path.front() == '/' ? "/" : "";
  size_t i = path.front() == '/' ? 1 : 0;
  // With "/data/plug" on disk, "/Data/PLUG" grows `cur` from "/" to "/data" to "/data/plug". Empty
  // parts from "//" are dropped. The last part moves `i` past size(), which ends the loop.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view comp = path.substr(i, j - i);
    if (!comp.empty()) {
      std::string real(comp);
      if (comp != "." && comp != "..") {
        auto found = find_file_nocase(cur.empty() ? "." : cur, comp);
        if (!found) return std::nullopt;
        real = *found;
      }
      if (!cur.empty() && cur.back() != '/') cur += '/';
      cur += real;
    }
    i = j + 1;
  }
  if (!path.empty() && path.back() == '/' && (cur.empty() || cur.back() != '/')) cur += '/';
  return cur;
}

bool is_contained_name(std::string_view name) {
  if (name.empty() || is_sep(name.front())) return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // drive letter
  size_t i = 0;
  bool any = false;
  while (i <= name.size()) {
    size_t j = i;
    while (j < name.size() && !is_sep(name[j])) ++j;
    std::string_view comp = name.substr(i, j - i);
    // "a/../b" is refused too, although it would end up inside the folder.
    if (comp == "..") return false;
    // Something besides "." must remain: "./" names the folder itself and is refused.
    if (!comp.empty() && comp != ".") any = true;
    i = j + 1;
  }
  return any;
}

std::optional<std::string> join_contained(std::string_view base, std::string_view name) {
  if (!is_contained_name(name)) return std::nullopt;
  std::string out(base);
  if (!out.empty() && out.back() != '/') out += '/';
  for (char c : name) out += c == '\\' ? '/' : c;
  return out;
}

std::string temp_dir() {
  std::string dir;
  const char* env = std::getenv("TMPDIR");
  std::error_code ec;
  if (env && *env && fs::is_directory(env, ec)) dir = env;
  else dir = "/tmp";
  // `dir` is not empty on either branch, so back() is valid.
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string user_config_dir() {
  if (const char* o = std::getenv("ZY_CONFIG_DIR"); o && *o) return o;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x && x[0] == '/')
    return std::string(x) + "/kadrel";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : temp_dir().c_str()) + "/.config/kadrel";
}

bool make_dirs(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // create_directories returns false for a folder that already exists, so success is judged by
  // what is there afterwards.
  return fs::is_directory(dir, ec);
}

}  // namespace zy

DWORD GetTempPathA(DWORD size, char* buf) {
  std::string t = zy::from_native_path(zy::temp_dir());
  // For "/tmp/" a size of 6 writes the path and returns 5, while a size of 5 returns 6. A null
  // `buf` also gets the size needed.
  if (t.size() + 1 > size || !buf) return DWORD(t.size() + 1);
  std::memcpy(buf, t.c_str(), t.size() + 1);
  return DWORD(t.size());
}
