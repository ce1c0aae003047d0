/*
 * Implements registry-shaped calls over four in-memory key trees that are saved as one text file.
 * A public call locks the single Store, lets it load the file if needed, turns the handle into a
 * Key by walking names from a root, and then reads or changes that Key. Changes end in save(),
 * which writes all four trees out again, so the cost of a write grows with the whole store.
 * Handles hold paths instead of pointers, which lets them outlive deletions and reloads. The zy
 * helpers at the end are built on the public calls, so they take the lock once per call and not
 * across a whole sequence.
 */
#include "platform/registry.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/codec.h"
#include "platform/paths.h"

namespace {

constexpr int kRootCount = 4;
// The order must match the HKEY_* constants, because root_index() yields the position in this
// table: HKEY_LOCAL_MACHINE is 0x80000002, gives 2 and is saved as "HKLM".
const char* const kRootTokens[kRootCount] = {"HKCR", "HKCU", "HKLM", "HKU"};
// parse() compares this with the whole first line, so changing it makes existing store files count
// as damaged.
constexpr const char* kHeader = "ZYREG 1";
// Names and values beyond these sizes are refused rather than stored.
constexpr size_t kMaxNameBytes = 16383;
constexpr size_t kMaxDataBytes = 16 * 1024 * 1024;
// Keys nest at most this deep, with names at most this long (the registry's own limits).
// Saving walks the tree recursively and writes every key's full path, so a damaged store
// must not bring deeper or longer ones in.
constexpr size_t kMaxKeyDepth = 512;
constexpr size_t kMaxKeyNameBytes = 255;

// The data holds raw bytes; for string types set through RegSetValueExA that includes the
// terminating NUL, so sizes reported to callers count it.
struct Value {
  std::string name;
  DWORD type = REG_NONE;
  std::string data;
};

// The order of both vectors is the order of enumeration and of the saved file. Names are unique
// without regard to case only because code that adds an entry looks it up first.
struct Key {
  std::string name;
  std::vector<Value> values;
  // Each Key sits on the heap, so pointers returned by sub() and add_sub() stay valid when this
  // vector grows.
  std::vector<std::unique_ptr<Key>> subs;

  Key* sub(std::string_view n) const {
    for (const auto& k : subs)
      if (zy::iequals_mbcs(k->name, n)) return k.get();
    return nullptr;
  }
  // Does not check for duplicates; call sub() first, as parse_key() and open_or_create() do.
  Key* add_sub(std::string n) {
    subs.push_back(std::make_unique<Key>());
    subs.back()->name = std::move(n);
    return subs.back().get();
  }
  // The result points into the vector itself and is good only until a value is added or erased.
  Value* value(std::string_view n) {
    for (Value& v : values)
      if (zy::iequals_mbcs(v.name, n)) return &v;
    return nullptr;
  }
};

// A handle's target: an index into the roots and the key names leading down from there. An empty
// path is the root itself.
struct OpenKey {
  int root = 0;
  std::vector<std::string> path;
};

// Returns 0 to 3 for the predefined roots and -1 for anything else, which resolve() then looks up
// among the opened handles.
int root_index(HKEY h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if (v >= 0x80000000u && v < 0x80000000u + kRootCount) return int(v - 0x80000000u);
  return -1;
}

// Splits a subkey path at '\\' characters (never at a trail byte), dropping empty parts.
std::vector<std::string> split_subkey(const char* sub_key) {
  std::vector<std::string> out;
  if (!sub_key) return out;
  std::string_view s(sub_key);
  size_t start = 0;
  // Stepping by whole characters matters because a CP936 trail byte can equal '\\'. The loop runs
  // up to s.size() itself so that the last part is stored too.
  for (size_t i = 0; i <= s.size(); i = zy::mbcs_next_offset(s, i)) {
    if (i == s.size() || s[i] == '\\') {
      // A part is kept only when it is not empty, so "\\A\\\\B" written in C source gives just "A"
      // and "B".
      if (i > start) out.emplace_back(s.substr(start, i - start));
      start = i + 1;
      if (i == s.size()) break;
    }
  }
  return out;
}

// These bytes would confuse the file format: blanks separate fields, line breaks end lines, '\\'
// separates path parts, '%' starts an escape and '@' alone means an empty name. Bytes from 0x80 up
// are stored as they are.
bool needs_escape(unsigned char c) {
  return c <= 0x20 || c == 0x7F || c == '%' || c == '\\' || c == '@';
}

// An empty name becomes "@", while a name that really is "@" becomes "%40", so the two stay
// distinct. "My App" becomes "My%20App".
std::string escape(std::string_view s) {
  if (s.empty()) return "@";
  std::string out;
  for (unsigned char c : s) {
    if (needs_escape(c)) {
      // Room for '%', two hex digits and the NUL.
      char b[4];
      std::snprintf(b, sizeof b, "%%%02X", c);
      out += b;
    } else {
      out += char(c);
    }
  }
  return out;
}

int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reverses escape(). Returns false on a '%' without two hex digits after it; *out may then hold a
// partial name and should not be used.
bool unescape(std::string_view s, std::string* out) {
  out->clear();
  if (s == "@") return true;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out->push_back(s[i]);
      continue;
    }
    // Both digits must lie inside the string: "%4" has size 2 and fails here, "%41" has size 3 and
    // passes.
    if (i + 2 >= s.size()) return false;
    int h = hexval(s[i + 1]), l = hexval(s[i + 2]);
    if (h < 0 || l < 0) return false;
    out->push_back(char(h * 16 + l));
    i += 2;
  }
  return true;
}

std::string to_hex(std::string_view d) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(d.size() * 2);
  for (unsigned char c : d) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Reads what write_key() stores for data, where "-" stands for no bytes. An odd digit count or a
// character that is not hex fails.
bool from_hex(std::string_view h, std::string* out) {
  if (h == "-") {
    out->clear();
    return true;
  }
  if (h.size() % 2) return false;
  out->resize(h.size() / 2);
  for (size_t i = 0; i < h.size(); i += 2) {
    int a = hexval(h[i]), b = hexval(h[i + 1]);
    if (a < 0 || b < 0) return false;
    (*out)[i / 2] = char(a * 16 + b);
  }
  return true;
}

bool is_string_type(DWORD t) { return t == REG_SZ || t == REG_EXPAND_SZ || t == REG_MULTI_SZ; }

// Owns the key trees, the open handles and the file they are saved to. The class does not lock by
// itself: callers hold the mutex and call ensure_loaded() before resolve() or save().
class Store {
 public:
  std::mutex mutex;

  // Reads the file again when the configuration folder moved. Caller holds the mutex.
  void ensure_loaded() {
    // The path is computed afresh on each call, which is how a changed configuration folder is
    // noticed.
    std::string path = zy::registry_file_path();
    if (loaded_ && path == path_) return;
    // Old trees are dropped first, or keys from the previous folder would mix with the new ones.
    // Handles stay: they are paths and resolve against the newly read trees.
    for (Key& r : roots_) r = Key();
    path_ = path;
    // Set before reading, so a file that cannot be read or parsed is not tried again on each call.
    loaded_ = true;
    std::string data;
    if (!zy::read_whole_file(path_, &data)) return;
    if (!parse(data)) {
      // Keep the unreadable original next to the store before it is ever rewritten.
      std::string bad = path_ + ".bad";
      zy::write_file_atomic(bad, data);
      std::fprintf(stderr, "registry store %s is damaged; a copy is kept as %s\n",
                   path_.c_str(), bad.c_str());
    }
  }

  // Writes all roots, even empty ones, to path_, which ensure_loaded() has set. The folder is
  // created first because it may not exist at the first write.
  LSTATUS save() {
    std::string out = std::string(kHeader) + "\n";
    for (int r = 0; r < kRootCount; ++r) write_key(roots_[r], kRootTokens[r], &out);
    std::string dir = zy::user_config_dir();
    if (!zy::make_dirs(dir) || !zy::write_file_atomic(path_, out)) return ERROR_CANTWRITE;
    return ERROR_SUCCESS;
  }

  // The key a handle stands for; *err tells why when null.
  Key* resolve(HKEY h, LSTATUS* err, OpenKey* where = nullptr) {
    // Roots are recognised by value and need no table entry, so they work without being opened.
    int r = root_index(h);
    if (r >= 0) {
      if (where) *where = OpenKey{r, {}};
      return &roots_[r];
    }
    auto it = handles_.find(reinterpret_cast<uintptr_t>(h));
    if (it == handles_.end()) {
      *err = ERROR_INVALID_HANDLE;
      return nullptr;
    }
    Key* k = &roots_[it->second.root];
    // Walking by name on each use means a deleted key is found missing instead of being reached
    // through a stale pointer. If a key with the same path is created later, the handle works
    // again.
    for (const std::string& n : it->second.path) {
      k = k->sub(n);
      if (!k) {
        *err = ERROR_KEY_DELETED;
        return nullptr;
      }
    }
    if (where) *where = it->second;
    return k;
  }

  HKEY new_handle(OpenKey where) {
    uintptr_t id = next_id_;
    next_id_ += 8;
    handles_[id] = std::move(where);
    return reinterpret_cast<HKEY>(id);
  }

  // Closing a root succeeds and does nothing; closing another handle twice returns false the
  // second time.
  bool close(HKEY h) {
    if (root_index(h) >= 0) return true;
    return handles_.erase(reinterpret_cast<uintptr_t>(h)) > 0;
  }

 private:
  // Writes a key line, then that key's values, then its subkeys. parse() attaches values to the
  // latest key line, so values must come before any subkey. A default REG_SZ value "ab" is written
  // as "val @ 1 616200".
  static void write_key(const Key& k, const std::string& path, std::string* out) {
    *out += "key " + path + "\n";
    for (const Value& v : k.values)
      *out += "val " + escape(v.name) + " " + std::to_string(v.type) + " " +
              (v.data.empty() ? std::string("-") : to_hex(v.data)) + "\n";
    for (const auto& s : k.subs) write_key(*s, path + "\\" + escape(s->name), out);
  }

  // Returns false when some line could not be read; what could be read is kept.
  bool parse(std::string_view data) {
    bool ok = true;
    // The key that following value lines belong to. After an unreadable key line it is null, so
    // that key's values are skipped instead of landing in the key before it.
    Key* cur = nullptr;
    size_t i = 0;
    bool first = true;
    while (i < data.size()) {
      size_t j = data.find('\n', i);
      if (j == std::string_view::npos) j = data.size();
      std::string_view line = data.substr(i, j - i);
      i = j + 1;
      if (first) {
        first = false;
        // With a wrong header nothing is read, so the store starts out empty.
        if (line != kHeader) return false;
        continue;
      }
      if (line.empty()) continue;
      if (line.substr(0, 4) == "key ") {
        cur = parse_key(line.substr(4));
        if (!cur) ok = false;
      } else if (line.substr(0, 4) == "val " && cur) {
        if (!parse_value(line.substr(4), cur)) ok = false;
      } else {
        ok = false;
      }
    }
    return ok;
  }

  // Finds or creates the key for a saved path; a path listed twice leads to the same Key. Null
  // means the path was refused, though parents created before the bad part remain.
  Key* parse_key(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t s = 0;
    for (size_t p = 0; p <= path.size(); ++p) {
      // A plain byte search is enough here, unlike in split_subkey(), because escape() has turned
      // each '\\' inside a name into "%5C".
      if (p == path.size() || path[p] == '\\') {
        parts.push_back(path.substr(s, p - s));
        s = p + 1;
      }
    }
    int r = -1;
    for (int k = 0; k < kRootCount; ++k)
      if (parts[0] == kRootTokens[k]) r = k;
    // The root token is not counted: a path of 513 parts is 512 deep and still accepted.
    if (r < 0 || parts.size() - 1 > kMaxKeyDepth) return nullptr;
    Key* k = &roots_[r];
    for (size_t n = 1; n < parts.size(); ++n) {
      std::string name;
      if (!unescape(parts[n], &name) || name.empty() || name.size() > kMaxKeyNameBytes)
        return nullptr;
      Key* next = k->sub(name);
      k = next ? next : k->add_sub(std::move(name));
    }
    return k;
  }

  // Expects the escaped name, the decimal type and the hex data, separated by single spaces. The
  // value is built completely before the key is touched, so a bad line changes nothing.
  static bool parse_value(std::string_view rest, Key* k) {
    size_t a = rest.find(' ');
    if (a == std::string_view::npos) return false;
    size_t b = rest.find(' ', a + 1);
    if (b == std::string_view::npos) return false;
    Value v;
    if (!unescape(rest.substr(0, a), &v.name)) return false;
    std::string_view type = rest.substr(a + 1, b - a - 1);
    // Ten digits are enough for any 32-bit number and cannot overflow the 64-bit sum. They can
    // still reach 9999999999, hence the range check after the loop.
    if (type.empty() || type.size() > 10) return false;
    unsigned long long t = 0;
    for (char c : type) {
      if (c < '0' || c > '9') return false;
      t = t * 10 + unsigned(c - '0');
    }
    if (t > 0xFFFFFFFFull) return false;
    v.type = DWORD(t);
    if (!from_hex(rest.substr(b + 1), &v.data)) return false;
    // When a name occurs twice, the later line wins but keeps the earlier position.
    if (Value* old = k->value(v.name)) *old = std::move(v);
    else k->values.push_back(std::move(v));
    return true;
  }

  Key roots_[kRootCount];
  std::string path_;
  bool loaded_ = false;
  std::map<uintptr_t, OpenKey> handles_;
  uintptr_t next_id_ = 0x10000;
};

// Created on first use; the language makes that initialisation thread-safe.
Store& store() {
  static Store s;
  return s;
}

// Copies `v` into a name buffer of `*len` characters (including the NUL).
LSTATUS copy_name(std::string_view v, char* name, DWORD* len) {
  if (!name || !len) return ERROR_INVALID_PARAMETER;
  // The NUL needs room too: "abc" fits when *len is 4, and *len then becomes 3. When the name does
  // not fit, *len is left unchanged.
  if (v.size() + 1 > *len) return ERROR_MORE_DATA;
  std::memcpy(name, v.data(), v.size());
  name[v.size()] = '\0';
  *len = DWORD(v.size());
  return ERROR_SUCCESS;
}

// The type is reported even when the data does not fit. With data null only the size is given, and
// with size null as well this is a query for the type alone.
LSTATUS copy_data(const Value& v, DWORD* type, BYTE* data, DWORD* size) {
  if (type) *type = v.type;
  if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  DWORD need = DWORD(v.data.size());
  if (data) {
    if (*size < need) {
      *size = need;
      return ERROR_MORE_DATA;
    }
    if (need) std::memcpy(data, v.data.data(), need);
  }
  *size = need;
  return ERROR_SUCCESS;
}

// Runs f(store, key) under the store's lock once `key` resolves; the lookup's error otherwise.
template <class F>
LSTATUS with_key(HKEY key, F&& f) {
  // The mutex is not recursive, so f must not call any of the public Reg functions; that would
  // lock it a second time.
  Store& s = store();
  std::lock_guard lock(s.mutex);
  s.ensure_loaded();
  LSTATUS err = ERROR_SUCCESS;
  Key* k = s.resolve(key, &err);
  if (!k) return err;
  return f(s, *k);
}

// Walks down from `key` one part at a time and hands out a new handle for the final key. With
// `create`, missing parents are created as well, and one save covers them all.
LSTATUS open_or_create(HKEY key, const char* sub_key, bool create, PHKEY result,
                       DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::vector<std::string> parts = split_subkey(sub_key);
  for (const std::string& p : parts)
    if (p.size() > kMaxKeyNameBytes) return ERROR_INVALID_PARAMETER;
  Store& s = store();
  std::lock_guard lock(s.mutex);
  s.ensure_loaded();
  LSTATUS err = ERROR_SUCCESS;
  OpenKey where;
  Key* k = s.resolve(key, &err, &where);
  if (!k) return err;
  // Checked before the walk so that a refused path creates nothing: a handle 510 deep plus 3 parts
  // makes 513 and is refused.
  if (where.path.size() + parts.size() > kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
  bool created = false;
  for (const std::string& p : parts) {
    Key* next = k->sub(p);
    if (!next) {
      if (!create) return ERROR_FILE_NOT_FOUND;
      next = k->add_sub(p);
      created = true;
    }
    where.path.push_back(next->name);
    k = next;
  }
  if (created) {
    LSTATUS w = s.save();
    if (w != ERROR_SUCCESS) return w;
  }
  // Reported as new when any part of the path had to be created; since a new parent has no
  // subkeys, the last part is then new too.
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = s.new_handle(std::move(where));
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegCreateKeyExA(HKEY key, const char* sub_key, DWORD, char*, DWORD, REGSAM, void*,
                        PHKEY result, DWORD* disposition) {
  return open_or_create(key, sub_key, true, result, disposition);
}

LSTATUS RegCreateKeyA(HKEY key, const char* sub_key, PHKEY result) {
  return open_or_create(key, sub_key, true, result, nullptr);
}

LSTATUS RegOpenKeyExA(HKEY key, const char* sub_key, DWORD, REGSAM, PHKEY result) {
  return open_or_create(key, sub_key, false, result, nullptr);
}

LSTATUS RegOpenKeyA(HKEY key, const char* sub_key, PHKEY result) {
  return open_or_create(key, sub_key, false, result, nullptr);
}

// Goes to the store directly instead of through with_key(), so a handle whose key has been deleted
// can still be closed.
LSTATUS RegCloseKey(HKEY key) {
  Store& s = store();
  std::lock_guard lock(s.mutex);
  return s.close(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// The handle must resolve, but the whole store is written, not just this key.
LSTATUS RegFlushKey(HKEY key) {
  return with_key(key, [](Store& s, Key&) { return s.save(); });
}

// Arguments are checked and the value is built before the lock is taken, so refused input leaves
// the store as it was.
LSTATUS RegSetValueExA(HKEY key, const char* name, DWORD, DWORD type, const BYTE* data,
                       DWORD size) {
  if (size && !data) return ERROR_INVALID_PARAMETER;
  if (type == REG_DWORD && size != 4) return ERROR_INVALID_PARAMETER;
  if (size > kMaxDataBytes) return ERROR_INVALID_PARAMETER;
  std::string_view n = name ? std::string_view(name) : std::string_view();
  if (n.size() > kMaxNameBytes) return ERROR_INVALID_PARAMETER;
  Value v;
  v.name = std::string(n);
  v.type = type;
  v.data.assign(reinterpret_cast<const char*>(data), size);
  // Empty string data becomes a single NUL, and "abc" passed with size 3 is stored as 4 bytes.
  if (is_string_type(type) && (v.data.empty() || v.data.back() != '\0')) v.data.push_back('\0');
  return with_key(key, [&](Store& s, Key& k) {
    if (Value* old = k.value(n)) {
      // Only the type and data are replaced, so the name keeps the spelling it was first stored
      // with.
      old->type = v.type;
      old->data = std::move(v.data);
    } else {
      k.values.push_back(std::move(v));
    }
    return s.save();
  });
}

LSTATUS RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* size) {
  if (reserved) return ERROR_INVALID_PARAMETER;
  return with_key(key, [&](Store&, Key& k) {
    const Value* v = k.value(name ? name : "");
    if (!v) return ERROR_FILE_NOT_FOUND;
    return copy_data(*v, type, data, size);
  });
}

// Opens a temporary handle, asks for the size, then fetches the bytes. Everything after the open
// leads to the one RegCloseKey() below before any return.
LSTATUS RegQueryValueA(HKEY key, const char* sub_key, char* data, LONG* size) {
  HKEY h = nullptr;
  LSTATUS r = RegOpenKeyExA(key, sub_key, 0, KEY_QUERY_VALUE, &h);
  if (r != ERROR_SUCCESS) return r;
  DWORD type = 0, n = 0;
  std::string value;
  r = RegQueryValueExA(h, "", nullptr, &type, nullptr, &n);
  if (r == ERROR_SUCCESS) {
    value.resize(n);
    r = RegQueryValueExA(h, "", nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &n);
    // Uses the size the second call reported, because the lock is released between the two
    // queries.
    value.resize(n);
    if (r == ERROR_SUCCESS && !is_string_type(type)) r = ERROR_INVALID_PARAMETER;
  } else if (r == ERROR_FILE_NOT_FOUND) {
    r = ERROR_SUCCESS;  // a key without a default value reads as ""
  }
  RegCloseKey(h);
  if (r != ERROR_SUCCESS) return r;
  // A key without a default value ends up as one NUL here, so the size needed is 1, not 0.
  if (value.empty() || value.back() != '\0') value.push_back('\0');
  if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  LONG need = LONG(value.size());
  if (data) {
    if (*size < need) {
      *size = need;
      return ERROR_MORE_DATA;
    }
    std::memcpy(data, value.data(), value.size());
  }
  *size = need;
  return ERROR_SUCCESS;
}

LSTATUS RegDeleteValueA(HKEY key, const char* name) {
  return with_key(key, [&](Store& s, Key& k) {
    std::string_view n = name ? name : "";
    for (auto it = k.values.begin(); it != k.values.end(); ++it) {
      if (zy::iequals_mbcs(it->name, n)) {
        // The erase invalidates the iterator, so the function must return here. One match is
        // enough because names are unique.
        k.values.erase(it);
        return s.save();
      }
    }
    return ERROR_FILE_NOT_FOUND;
  });
}

namespace {

// Shared by the two delete calls. Open handles to removed keys are left in the table; resolve()
// reports them as deleted when they are next used.
LSTATUS delete_key(HKEY key, const char* sub_key, bool tree) {
  std::vector<std::string> parts = split_subkey(sub_key);
  return with_key(key, [&](Store& s, Key& top) {
    if (parts.empty()) {
      if (!tree) return ERROR_INVALID_PARAMETER;  // a key cannot delete itself this way
      top.subs.clear();
      top.values.clear();
      return s.save();
    }
    Key* parent = &top;
    // Stops one part short of the end, because the last key must be erased from its parent's list.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      parent = parent->sub(parts[i]);
      if (!parent) return ERROR_FILE_NOT_FOUND;
    }
    for (auto it = parent->subs.begin(); it != parent->subs.end(); ++it) {
      if (!zy::iequals_mbcs((*it)->name, parts.back())) continue;
      // Only subkeys block a plain delete; values are removed along with the key.
      if (!tree && !(*it)->subs.empty()) return ERROR_ACCESS_DENIED;
      parent->subs.erase(it);
      return s.save();
    }
    return ERROR_FILE_NOT_FOUND;
  });
}

}  // namespace

LSTATUS RegDeleteKeyA(HKEY key, const char* sub_key) {
  // Paths made only of separators, such as "\\", count as empty here, so this call cannot reach
  // the branch that clears `key` itself.
  if (!sub_key || split_subkey(sub_key).empty()) return ERROR_INVALID_PARAMETER;
  return delete_key(key, sub_key, false);
}

LSTATUS RegDeleteTreeA(HKEY key, const char* sub_key) { return delete_key(key, sub_key, true); }

// Indexes follow the current order of the subkeys. Deleting number 0 moves number 1 into its
// place, so a loop that deletes while enumerating must not advance the index.
LSTATUS RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* name_len, DWORD* reserved,
                      char* class_name, DWORD* class_len, FILETIME*) {
  return with_key(key, [&](Store&, Key& k) {
    if (index >= k.subs.size()) return ERROR_NO_MORE_ITEMS;
    LSTATUS r = copy_name(k.subs[index]->name, name, name_len);
    if (r == ERROR_SUCCESS && class_name && class_len && *class_len > 0) {
      class_name[0] = '\0';
      *class_len = 0;
    }
    return r;
  });
}

LSTATUS RegEnumKeyA(HKEY key, DWORD index, char* name, DWORD name_size) {
  // A local copy takes the returned length, as this form does not report it to the caller.
  DWORD len = name_size;
  return RegEnumKeyExA(key, index, name, &len, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* name_len, DWORD* reserved,
                      DWORD* type, BYTE* data, DWORD* size) {
  return with_key(key, [&](Store&, Key& k) {
    if (index >= k.values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& v = k.values[index];
    // The data size is checked before the name is copied. Otherwise *name_len would already hold
    // the name's length, and a caller retrying with a larger data buffer would have lost its name
    // capacity.
    if (data && size && *size < v.data.size()) {
      *size = DWORD(v.data.size());
      return ERROR_MORE_DATA;
    }
    LSTATUS r = copy_name(v.name, name, name_len);
    if (r != ERROR_SUCCESS) return r;
    return copy_data(v, type, data, size);
  });
}

namespace zy {

std::string registry_file_path() { return user_config_dir() + "/registry.dat"; }

namespace {

// Gets the size first and the bytes second. A missing key, a missing value and any other error all
// give nullopt.
std::optional<std::string> query_raw(HKEY root, std::string_view path, std::string_view name,
                                     DWORD* type) {
  // The views need not end in a NUL, which the calls below require.
  std::string p(path), n(name);
  HKEY h = nullptr;
  if (RegOpenKeyExA(root, p.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return std::nullopt;
  DWORD size = 0;
  std::optional<std::string> out;
  if (RegQueryValueExA(h, n.c_str(), nullptr, type, nullptr, &size) == ERROR_SUCCESS) {
    std::string data(size, '\0');
    if (RegQueryValueExA(h, n.c_str(), nullptr, type, reinterpret_cast<BYTE*>(data.data()),
                         &size) == ERROR_SUCCESS) {
      data.resize(size);
      out = std::move(data);
    }
  }
  RegCloseKey(h);
  return out;
}

// Creates the key path when needed. If it was missing, the store is saved twice: once for the keys
// and once for the value.
bool set_raw(HKEY root, std::string_view path, std::string_view name, DWORD type,
             std::string_view data) {
  std::string p(path), n(name);
  HKEY h = nullptr;
  if (RegCreateKeyExA(root, p.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) !=
      ERROR_SUCCESS)
    return false;
  LSTATUS r = RegSetValueExA(h, n.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                             DWORD(data.size()));
  RegCloseKey(h);
  return r == ERROR_SUCCESS;
}

}  // namespace

std::optional<std::string> reg_get_string(HKEY root, std::string_view path,
                                          std::string_view name) {
  DWORD type = 0;
  auto d = query_raw(root, path, name, &type);
  if (!d || !is_string_type(type)) return std::nullopt;
  // Cuts at the first NUL, which drops the stored terminator. For REG_MULTI_SZ only the first
  // string is returned: "ab", NUL, "cd" gives "ab".
  if (size_t z = d->find('\0'); z != std::string::npos) d->resize(z);
  return d;
}

std::optional<DWORD> reg_get_dword(HKEY root, std::string_view path, std::string_view name) {
  DWORD type = 0;
  auto d = query_raw(root, path, name, &type);
  // The size is checked as well as the type, since parse_value() accepts REG_DWORD data of any
  // length from a file.
  if (!d || type != REG_DWORD || d->size() != 4) return std::nullopt;
  DWORD v;
  std::memcpy(&v, d->data(), 4);
  return v;
}

bool reg_set_string(HKEY root, std::string_view path, std::string_view name,
                    std::string_view value) {
  std::string data(value);
  data.push_back('\0');
  return set_raw(root, path, name, REG_SZ, data);
}

// The four bytes are stored in the machine's own order, which reg_get_dword() reads back the same
// way.
bool reg_set_dword(HKEY root, std::string_view path, std::string_view name, DWORD value) {
  char b[4];
  std::memcpy(b, &value, 4);
  return set_raw(root, path, name, REG_DWORD, std::string_view(b, 4));
}

}  // namespace zy
