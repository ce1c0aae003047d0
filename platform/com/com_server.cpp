/*
 * Writes class and type library descriptions as keys under HKEY_CLASSES_ROOT, removes them again,
 * and follows them back to a live object. Creation runs from ProgID to class id, from class id to
 * the InprocServer32 path, and from the loaded module's DllGetClassObject to a factory that makes
 * the object. Both directions build their paths from guid_to_string, so its text form must stay
 * the same while registered keys exist. No state is cached here: the registry is the only link
 * between registering and creating.
 */
#include "platform/com/com_server.h"

#include <cstdio>

#include "platform/codec.h"
#include "platform/loader.h"
#include "platform/registry.h"

namespace zy::com {

namespace {

constexpr GUID make_guid(uint32_t a, uint16_t b, uint16_t c, uint8_t d0, uint8_t d1, uint8_t d2,
                         uint8_t d3, uint8_t d4, uint8_t d5, uint8_t d6, uint8_t d7) {
  return GUID{a, b, c, {d0, d1, d2, d3, d4, d5, d6, d7}};
}

// Gives -1 for a character that is no hex digit; guid_from_string tests both halves of a byte for
// it before combining them.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string class_key(const CLSID& clsid) { return "CLSID\\" + guid_to_string(clsid); }

bool set(std::string_view path, std::string_view name, std::string_view value) {
  return reg_set_string(HKEY_CLASSES_ROOT, path, name, value);
}

// Deletes every subkey of root\path but `keep`, and the key's own values.
void clear_key_except(const std::string& path, std::string_view keep) {
  // A key that cannot be opened ends the work quietly, so unregistering an absent class is no
  // error.
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return;
  // Names are gathered first and deleted afterwards, because deleting during an enumeration by
  // index would shift the remaining entries and skip some.
  std::vector<std::string> subkeys;
  char name[256];
  for (DWORD i = 0; RegEnumKeyA(key, i, name, sizeof name) == ERROR_SUCCESS; ++i)
    if (!iequals_mbcs(name, keep)) subkeys.emplace_back(name);
  for (const std::string& s : subkeys) RegDeleteTreeA(key, s.c_str());
  std::vector<std::string> values;
  for (DWORD i = 0;; ++i) {
    // The length is both input and output: the call replaces the buffer size with the name's
    // length, so it must be reset for each value.
    DWORD len = sizeof name;
    if (RegEnumValueA(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    values.emplace_back(name, len);
  }
  for (const std::string& v : values) RegDeleteValueA(key, v.c_str());
  RegCloseKey(key);
  // An emptied key goes too (RegDeleteKeyA refuses one that still has subkeys).
  RegDeleteKeyA(HKEY_CLASSES_ROOT, path.c_str());
}

}  // namespace

const IID IID_IUnknown = make_guid(0x00000000, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
const IID IID_IDispatch = make_guid(0x00020400, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
const IID IID_IClassFactory = make_guid(0x00000001, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
const GUID CATID_SafeForScripting =
    make_guid(0x7DD95801, 0x9882, 0x11CF, 0x9F, 0xA9, 0x00, 0xAA, 0x00, 0x6C, 0x42, 0xC4);
const GUID CATID_SafeForInitializing =
    make_guid(0x7DD95802, 0x9882, 0x11CF, 0x9F, 0xA9, 0x00, 0xAA, 0x00, 0x6C, 0x42, 0xC4);

std::string guid_to_string(const GUID& g) {
  // The text takes 38 characters (32 digits, 4 hyphens, 2 braces) and a NUL, so 39 of the 40 bytes
  // are used.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                unsigned(g.Data1), unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

std::optional<GUID> guid_from_string(std::string_view s) {
  // Braces are dropped only as a pair; with just one of them the text has 37 characters and fails
  // the length test below.
  if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
  if (s.size() != 36) return std::nullopt;
  uint8_t bytes[16];
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    // The hyphens of the 8-4-4-4-12 layout. Each group has an even number of digits, so a pair
    // read at i and i + 1 never straddles a hyphen or runs past the end, and the 32 digits fill
    // exactly 16 bytes.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (s[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    const int hi = hex_value(s[i]), lo = hex_value(s[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[n++] = uint8_t(hi * 16 + lo);
    i += 2;
  }
  GUID g;
  // The bytes are in text order, highest first; shifting them together gives the same value on any
  // host byte order. "00020400" is read as 00 02 04 00 and becomes 0x00020400.
  g.Data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
            bytes[3];
  g.Data2 = uint16_t(bytes[4] << 8 | bytes[5]);
  g.Data3 = uint16_t(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
  return g;
}

Object::~Object() = default;
ClassFactory::~ClassFactory() = default;

// The writes are chained with &&, so the first refused one skips all that follow; keys written
// before it stay in place.
HRESULT register_class(const ClassRegistration& reg) {
  const std::string key = class_key(reg.clsid);
  bool ok = set(key, "", reg.type_name);
  ok = ok && set(key + "\\InprocServer32", "", reg.server);
  ok = ok && set(key + "\\InprocServer32", "ThreadingModel", reg.threading);
  // The link goes both ways: the class key names the ProgID, and the ProgID's CLSID subkey, which
  // clsid_from_progid reads, names the class.
  if (!reg.progid.empty()) {
    ok = ok && set(key + "\\ProgID", "", reg.progid);
    ok = ok && set(reg.progid, "", reg.type_name);
    ok = ok && set(reg.progid + "\\CLSID", "", guid_to_string(reg.clsid));
  }
  if (reg.typelib) {
    ok = ok && set(key + "\\TypeLib", "", guid_to_string(*reg.typelib));
    ok = ok && set(key + "\\Version", "", reg.version);
  }
  if (reg.control) {
    ok = ok && set(key + "\\Control", "", "");
    ok = ok && set(key + "\\Insertable", "", "");
    ok = ok && set(key + "\\MiscStatus", "", "0");
    ok = ok && set(key + "\\MiscStatus\\1", "", std::to_string(reg.misc_status));
    // File and bitmap number share one value: server "a.so" with bitmap 101 gives "a.so, 101".
    ok = ok && set(key + "\\ToolboxBitmap32", "",
                   reg.server + ", " + std::to_string(reg.toolbox_bitmap));
  }
  return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT unregister_class(const CLSID& clsid, std::string_view progid) {
  // The class key itself disappears as well unless the kept categories are still below it.
  clear_key_except(class_key(clsid), "Implemented Categories");
  if (!progid.empty()) RegDeleteTreeA(HKEY_CLASSES_ROOT, std::string(progid).c_str());
  return S_OK;
}

HRESULT register_categories(const CLSID& clsid, const std::vector<GUID>& cats) {
  // Here the write comes before "&& ok", so a refused category does not stop the later ones but
  // still makes the result E_FAIL.
  bool ok = true;
  for (const GUID& cat : cats)
    ok = set(class_key(clsid) + "\\Implemented Categories\\" + guid_to_string(cat), "", "") && ok;
  return ok ? S_OK : E_FAIL;
}

HRESULT register_typelib(const TypeLibRegistration& reg) {
  const std::string key = "TypeLib\\" + guid_to_string(reg.libid) + "\\" + reg.version;
  char lcid[16];
  // The locale id is written in hex without leading zeros: 1033 becomes "409", and the default 0
  // becomes "0".
  std::snprintf(lcid, sizeof lcid, "%x", unsigned(reg.lcid));
  bool ok = set(key, "", reg.help);
  ok = ok && set(key + "\\" + lcid + "\\linux", "", reg.server);
  ok = ok && set(key + "\\FLAGS", "", "0");
  // Each interface key points back to its library by id and version, so both must match the key
  // written above.
  for (const auto& [iid, name] : reg.interfaces) {
    const std::string ikey = "Interface\\" + guid_to_string(iid);
    ok = ok && set(ikey, "", name);
    ok = ok && set(ikey + "\\TypeLib", "", guid_to_string(reg.libid));
    ok = ok && set(ikey + "\\TypeLib", "Version", reg.version);
  }
  return ok ? S_OK : SELFREG_E_TYPELIB;
}

HRESULT unregister_typelib(const TypeLibRegistration& reg) {
  const std::string lib = "TypeLib\\" + guid_to_string(reg.libid);
  // The version's tree must go first, since the library key below can be removed only once it has
  // no subkeys.
  RegDeleteTreeA(HKEY_CLASSES_ROOT, (lib + "\\" + reg.version).c_str());
  RegDeleteKeyA(HKEY_CLASSES_ROOT, lib.c_str());  // only when no other version is left
  for (const auto& entry : reg.interfaces) {
    const std::string ikey = "Interface\\" + guid_to_string(entry.first);
    RegDeleteTreeA(HKEY_CLASSES_ROOT, ikey.c_str());
  }
  return S_OK;
}

std::optional<CLSID> clsid_from_progid(std::string_view progid) {
  if (progid.empty()) return std::nullopt;
  auto text = reg_get_string(HKEY_CLASSES_ROOT, std::string(progid) + "\\CLSID", "");
  if (!text) return std::nullopt;
  // Malformed id text gives nullopt too, so callers see it as an unregistered ProgID.
  return guid_from_string(*text);
}

HRESULT create_instance(const CLSID& clsid, const IID& iid, std::unique_ptr<Object>& out) {
  auto server = reg_get_string(HKEY_CLASSES_ROOT, class_key(clsid) + "\\InprocServer32", "");
  if (!server || server->empty()) return REGDB_E_CLASSNOTREG;
  // Servers stay loaded, as in-process servers do until the host frees unused ones.
  HMODULE module = LoadLibraryA(server->c_str());
  if (!module) return CLASS_E_CLASSNOTAVAILABLE;
  auto get = reinterpret_cast<DllGetClassObjectFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")));
  if (!get) return CLASS_E_CLASSNOTAVAILABLE;
  void* raw = nullptr;
  // A server that reports success but hands out no factory counts as not serving the class; this
  // keeps a null pointer from reaching the cast below.
  if (HRESULT hr = get(&clsid, &IID_IClassFactory, &raw); FAILED(hr) || !raw)
    return FAILED(hr) ? hr : CLASS_E_CLASSNOTAVAILABLE;
  // The cast from void* adjusts no address, so the server must have stored a ClassFactory* and not
  // a pointer to its derived type. The factory is only borrowed; the caller owns just the object
  // in `out`.
  return static_cast<ClassFactory*>(raw)->create_instance(iid, out);
}

HRESULT create_instance(std::string_view progid, const IID& iid, std::unique_ptr<Object>& out) {
  const auto clsid = clsid_from_progid(progid);
  if (!clsid) return REGDB_E_CLASSNOTREG;
  return create_instance(*clsid, iid, out);
}

}  // namespace zy::com
