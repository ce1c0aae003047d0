/*
 * Reads and writes Windows-style INI files for the profile calls. A read maps the name to a path,
 * loads the whole file, splits it into lines and answers from those; nothing is cached, so the
 * next call sees changes made elsewhere. A write does the same, edits the lines and hands the new
 * text to write_file_atomic, keeping comments, blank lines and other keys. One mutex is held from
 * load to save, so edits by two threads cannot overwrite each other. The win.ini calls are the
 * same functions with a fixed file name.
 */
#include "platform/profile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <mutex>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/codec.h"
#include "platform/paths.h"

namespace {

// Serialises every read-modify-write of a profile file within the process.
std::mutex& profile_mutex() {
  static std::mutex m;
  return m;
}

std::string_view trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// The lines of one profile file, kept as written (without their line ends).
class IniDoc {
 public:
  // The first line decides the line end for the whole file, so a file with mixed ends gets uniform
  // ones at its next write. "a\r\nb" gives the lines "a" and "b" with "\r\n"; a final newline adds
  // no empty line.
  void parse(std::string_view data) {
    lines_.clear();
    eol_ = "\n";
    bool first = true;
    size_t i = 0;
    while (i < data.size()) {
      size_t j = data.find('\n', i);
      bool has_nl = j != std::string_view::npos;
      if (!has_nl) j = data.size();
      std::string_view line = data.substr(i, j - i);
      if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
        if (first && has_nl) eol_ = "\r\n";
      }
      first = false;
      lines_.emplace_back(line);
      i = j + 1;
    }
  }

  // The last line gets a line end even if the file had none there.
  std::string serialize() const {
    std::string out;
    for (const std::string& l : lines_) {
      out += l;
      out += eol_;
    }
    return out;
  }

  // The section's name when `line` is a header.
  static std::optional<std::string_view> header(std::string_view line) {
    // "[ Main ] x" gives "Main": text after the bracket is ignored. With no ']' the rest of the
    // line is the name.
    std::string_view t = trim(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    t.remove_prefix(1);
    size_t close = t.find(']');
    if (close != std::string_view::npos) t = t.substr(0, close);
    return trim(t);
  }

  // Key and raw value when `line` is a key line.
  static bool key_line(std::string_view line, std::string_view* key, std::string_view* value) {
    std::string_view t = trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '[') return false;
    // The first '=' splits, so "a=b=c" is key "a" with value "b=c". A ';' after the value is part
    // of it.
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    *key = trim(t.substr(0, eq));
    *value = trim(t.substr(eq + 1));
    return !key->empty();
  }

  // [begin, end) of the body of the first section named `name`; begin is npos when missing.
  std::pair<size_t, size_t> section_range(std::string_view name) const {
    size_t n = lines_.size();
    for (size_t i = 0; i < n; ++i) {
      auto h = header(lines_[i]);
      if (h && zy::iequals_mbcs(*h, name)) {
        // The body runs to the next header of whatever name, or to the end of the file, and may be
        // empty. Its begin is at least 1 with the header just before it, which erase_section
        // relies on.
        size_t j = i + 1;
        while (j < n && !header(lines_[j])) ++j;
        return {i + 1, j};
      }
    }
    return {std::string::npos, 0};
  }

  std::vector<std::string> sections() const {
    std::vector<std::string> out;
    for (const std::string& l : lines_) {
      auto h = header(l);
      if (!h) continue;
      // Repeats, compared ignoring case, are listed once in their first spelling; value() and
      // keys() reach just the first such section.
      bool dup = std::any_of(out.begin(), out.end(),
                             [&](const std::string& s) { return zy::iequals_mbcs(s, *h); });
      if (!dup) out.emplace_back(*h);
    }
    return out;
  }

  std::vector<std::string> keys(std::string_view section) const {
    std::vector<std::string> out;
    auto [b, e] = section_range(section);
    if (b == std::string::npos) return out;
    for (size_t i = b; i < e; ++i) {
      std::string_view k, v;
      if (!key_line(lines_[i], &k, &v)) continue;
      bool dup = std::any_of(out.begin(), out.end(),
                             [&](const std::string& s) { return zy::iequals_mbcs(s, k); });
      if (!dup) out.emplace_back(k);
    }
    return out;
  }

  std::optional<std::string> value(std::string_view section, std::string_view key) const {
    auto [b, e] = section_range(section);
    if (b == std::string::npos) return std::nullopt;
    for (size_t i = b; i < e; ++i) {
      std::string_view k, v;
      if (key_line(lines_[i], &k, &v) && zy::iequals_mbcs(k, key)) {
        // One pair of like quotes is taken off, so 'a' gives a. The length test keeps a lone quote
        // from being matched with itself.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
          v = v.substr(1, v.size() - 2);
        return std::string(v);
      }
    }
    return std::nullopt;
  }

  // Returns true when the document changed.
  bool set(std::string_view section, std::string_view key, std::string_view value) {
    auto [b, e] = section_range(section);
    std::string line = std::string(key) + "=" + std::string(value);
    if (b == std::string::npos) {
      lines_.push_back("[" + std::string(section) + "]");
      lines_.push_back(line);
      return true;
    }
    size_t last = b;  // insert after the section's last non-blank line
    for (size_t i = b; i < e; ++i) {
      std::string_view k, v;
      if (key_line(lines_[i], &k, &v) && zy::iequals_mbcs(k, key)) {
        // Keep the key as spelled in the file.
        std::string rewritten = std::string(k) + "=" + std::string(value);
        // An equal line reports no change, so the caller can leave the file unwritten. The whole
        // line counts: setting 1 over "x = 1" rewrites it as "x=1".
        if (lines_[i] == rewritten) return false;
        lines_[i] = rewritten;
        return true;
      }
      // For "[A]", "x=1", "", "[B]" a new key goes in at index 2, ahead of the blank line that
      // sets the sections apart. Comment lines count as non-blank.
      if (!trim(lines_[i]).empty()) last = i + 1;
    }
    lines_.insert(lines_.begin() + std::ptrdiff_t(last), line);
    return true;
  }

  bool erase_key(std::string_view section, std::string_view key) {
    auto [b, e] = section_range(section);
    if (b == std::string::npos) return false;
    bool changed = false;
    // Going backwards keeps the indices still to visit valid after an erase. Duplicates of the key
    // go as well; otherwise the next one would surface as its value.
    for (size_t i = e; i-- > b;) {
      std::string_view k, v;
      if (key_line(lines_[i], &k, &v) && zy::iequals_mbcs(k, key)) {
        lines_.erase(lines_.begin() + std::ptrdiff_t(i));
        changed = true;
      }
    }
    return changed;
  }

  // Removes every section of that name with its body.
  bool erase_section(std::string_view section) {
    bool changed = false;
    for (;;) {
      // The range is looked up afresh because the last erase moved the lines behind it.
      auto [b, e] = section_range(section);
      if (b == std::string::npos) return changed;
      lines_.erase(lines_.begin() + std::ptrdiff_t(b - 1), lines_.begin() + std::ptrdiff_t(e));
      changed = true;
    }
  }

 private:
  std::vector<std::string> lines_;
  std::string eol_ = "\n";
};

// The real file a profile name refers to: existing files are found ignoring case.
std::string existing_or_given(std::string_view cp936_file) {
  std::string p = zy::profile_path(cp936_file);
  if (auto real = zy::resolve_path_nocase(p)) return *real;
  return p;
}

// `path` is set even on failure: the writer needs it to tell a missing file from an unreadable
// one, and to create it.
bool load(std::string_view cp936_file, IniDoc* doc, std::string* path) {
  *path = existing_or_given(cp936_file);
  std::string data;
  if (!zy::read_whole_file(*path, &data)) return false;
  doc->parse(data);
  return true;
}

// f(doc) over the file read under the profile lock; an empty result when it cannot be read.
template <class F>
auto read_doc(std::string_view cp936_file, F f) -> decltype(f(std::declval<const IniDoc&>())) {
  std::lock_guard lock(profile_mutex());
  IniDoc doc;
  std::string path;
  if (!load(cp936_file, &doc, &path)) return {};
  // `f` must return data of its own, not views into the lines: `doc` is gone once this returns.
  return f(doc);
}

// Copies a NUL-separated list with the Windows truncation rule.
DWORD copy_list(const std::vector<std::string>& names, char* buf, DWORD size) {
  if (!buf || size == 0) return 0;
  if (size < 2) {
    buf[0] = '\0';
    return 0;
  }
  size_t pos = 0;
  for (const std::string& n : names) {
    // With size 10 and "ab", "cde", "fgh", the first two fill 7 bytes; 7 + 4 exceeds 9, so "f"
    // goes in at 7, NULs follow at 8 and 9, and 8 is returned. One byte stays reserved for the
    // list's closing NUL.
    if (pos + n.size() + 1 > size_t(size) - 1) {
      // Cut: as much of this name as fits, then two NULs. The names before may already
      // fill the buffer up to its last byte, leaving no room at all.
      size_t room = pos < size_t(size) - 2 ? size_t(size) - 2 - pos : 0;
      std::memcpy(buf + pos, n.data(), std::min(room, n.size()));
      buf[size - 2] = '\0';
      buf[size - 1] = '\0';
      return size - 2;
    }
    std::memcpy(buf + pos, n.data(), n.size());
    pos += n.size();
    buf[pos++] = '\0';
  }
  buf[pos] = '\0';
  // An empty list must end in two NULs as well.
  if (pos == 0 && size > 1) buf[1] = '\0';
  return DWORD(pos);
}

DWORD copy_value(std::string_view v, char* buf, DWORD size) {
  if (!buf || size == 0) return 0;
  size_t n = std::min(v.size(), size_t(size) - 1);
  if (n) std::memcpy(buf, v.data(), n);
  buf[n] = '\0';
  return DWORD(n);
}

// Reads the leading digits and ignores the rest: "12px" is 12, "abc" is 0, and "-5" wraps to
// 4294967291.
UINT parse_int(std::string_view v) {
  v = trim(v);
  size_t i = 0;
  bool neg = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) neg = v[i++] == '-';
  long long n = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
    n = n * 10 + (v[i] - '0');
    if (n > 0xFFFFFFFFLL) n = 0xFFFFFFFFLL;  // saturate, never overflow
  }
  return UINT(neg ? -n : n);
}

constexpr const char* kWinIni = "win.ini";

}  // namespace

namespace zy {

std::string profile_path(std::string_view cp936_file) {
  std::string native = to_native_path(cp936_file);
  // A bare name goes to the configuration folder. The test runs after conversion, so a backslash
  // counts as a folder too: ".\a.ini" is taken from the working directory.
  if (native.find('/') == std::string::npos) return user_config_dir() + "/" + native;
  return native;
}

std::optional<std::string> profile_value(std::string_view cp936_file, std::string_view section,
                                         std::string_view key) {
  return read_doc(cp936_file, [&](const IniDoc& doc) { return doc.value(section, key); });
}

std::vector<std::string> profile_sections(std::string_view cp936_file) {
  return read_doc(cp936_file, [](const IniDoc& doc) { return doc.sections(); });
}

std::vector<std::string> profile_keys(std::string_view cp936_file, std::string_view section) {
  return read_doc(cp936_file, [&](const IniDoc& doc) { return doc.keys(section); });
}

}  // namespace zy

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* def, char* buf,
                               DWORD size, const char* file) {
  if (!buf || size == 0 || !file) return 0;
  // A null section asks for the section names, a null key for the keys of one section. `def` plays
  // no part in either; a missing file gives an empty list.
  if (!section) return copy_list(zy::profile_sections(file), buf, size);
  if (!key) return copy_list(zy::profile_keys(file, section), buf, size);
  // A key present without a value ("k=") returns an empty string, not `def`.
  if (auto v = zy::profile_value(file, section, key)) return copy_value(*v, buf, size);
  std::string_view d = def ? std::string_view(def) : std::string_view();
  while (!d.empty() && (d.back() == ' ' || d.back() == '\t')) d.remove_suffix(1);
  return copy_value(d, buf, size);
}

UINT GetPrivateProfileIntA(const char* section, const char* key, INT def, const char* file) {
  if (!section || !key || !file) return UINT(def);
  auto v = zy::profile_value(file, section, key);
  // `def` is for a missing key; a value that does not start with a number gives 0.
  return v ? parse_int(*v) : UINT(def);
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* file) {
  // These checks keep what is written readable again: header() would end the name at ']',
  // key_line() the key at '=', and a line break would start a line of its own.
  if (!section || !file || !*file || has_line_break(section) || std::strchr(section, ']'))
    return FALSE;
  if ((key && has_line_break(key)) || (value && has_line_break(value))) return FALSE;
  if (key && (trim(key).empty() || std::strchr(key, '='))) return FALSE;

  // The lock is taken here and load() called directly; going through read_doc would lock the same
  // mutex twice in one thread, which std::mutex does not allow.
  std::lock_guard lock(profile_mutex());
  IniDoc doc;
  std::string path;
  bool exists = load(file, &doc, &path);
  // A file that is there but cannot be read must not be replaced by a fresh one.
  if (!exists && ::access(path.c_str(), F_OK) == 0) return FALSE;
  bool changed;
  if (!key) changed = doc.erase_section(section);
  else if (!value) changed = doc.erase_key(section, key);
  else changed = doc.set(section, key, value);
  // Deleting something absent counts as success and creates no file.
  if (!changed) return TRUE;
  if (!exists) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty() && !zy::make_dirs(parent.string())) return FALSE;
  }
  return zy::write_file_atomic(path, doc.serialize()) ? TRUE : FALSE;
}

DWORD GetProfileStringA(const char* section, const char* key, const char* def, char* buf,
                        DWORD size) {
  return GetPrivateProfileStringA(section, key, def, buf, size, kWinIni);
}

UINT GetProfileIntA(const char* section, const char* key, INT def) {
  return GetPrivateProfileIntA(section, key, def, kWinIni);
}

BOOL WriteProfileStringA(const char* section, const char* key, const char* value) {
  return WritePrivateProfileStringA(section, key, value, kWinIni);
}
