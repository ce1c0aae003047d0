#pragma once

// A file-backed registry store with the shape of the Windows registry calls.
//
// Four roots (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE and HKEY_USERS) hold
// keys; a key holds subkeys and values (default value: empty name). Key and value names are
// CP936 and match case-insensitively; subkey paths use '\\' (leading and doubled separators
// are ignored). Values are REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD or REG_BINARY bytes.
// Keys nest at most 512 deep and key names hold at most 255 bytes; deeper or longer ones are
// refused (ERROR_INVALID_PARAMETER), and skipped when a damaged store file holds them.
//
// The store lives in "registry.dat" in the user's configuration folder (zy::user_config_dir,
// so ZY_CONFIG_DIR redirects it for tests) and is rewritten atomically after every change.
// Whenever that folder changes, the store is read again from the new place. Every access
// rights value is accepted. Thread-safe; not meant for several processes at once.
//
// Handles: an opened key is a handle that names its path; after the key is deleted, calls on
// it return ERROR_KEY_DELETED. Unknown handles return ERROR_INVALID_HANDLE.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win_errors.h"
#include "platform/win_types.h"
#include "platform/zyplatform_export.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;
struct FILETIME;  // last-write times are not kept; pass null

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t(0x80000000));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t(0x80000001));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t(0x80000002));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(uintptr_t(0x80000003));

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens (creating as needed) key\sub_key. `disposition` tells whether it was new.
ZYPLATFORM_API LSTATUS RegCreateKeyExA(HKEY key, const char* sub_key, DWORD reserved,
                                       char* class_name, DWORD options, REGSAM sam,
                                       void* security, PHKEY result, DWORD* disposition);
ZYPLATFORM_API LSTATUS RegCreateKeyA(HKEY key, const char* sub_key, PHKEY result);
// Opens an existing key\sub_key (null or "" opens `key` itself again).
ZYPLATFORM_API LSTATUS RegOpenKeyExA(HKEY key, const char* sub_key, DWORD options, REGSAM sam,
                                     PHKEY result);
ZYPLATFORM_API LSTATUS RegOpenKeyA(HKEY key, const char* sub_key, PHKEY result);
ZYPLATFORM_API LSTATUS RegCloseKey(HKEY key);
// Writes the store now (it is written after every change anyway).
ZYPLATFORM_API LSTATUS RegFlushKey(HKEY key);

// Sets a value (name null or "" = the default value). REG_SZ-type data gets a terminating NUL
// when it lacks one; REG_DWORD data must be 4 bytes.
ZYPLATFORM_API LSTATUS RegSetValueExA(HKEY key, const char* name, DWORD reserved, DWORD type,
                                      const BYTE* data, DWORD size);
// Reads a value. With data null, *size receives the size needed; a too small *size gives
// ERROR_MORE_DATA with *size set to the size needed. A missing value: ERROR_FILE_NOT_FOUND.
ZYPLATFORM_API LSTATUS RegQueryValueExA(HKEY key, const char* name, DWORD* reserved,
                                        DWORD* type, BYTE* data, DWORD* size);
// The default value of key\sub_key as a string ("" when the key has none); size in bytes
// including the NUL, the same size rules.
ZYPLATFORM_API LSTATUS RegQueryValueA(HKEY key, const char* sub_key, char* data, LONG* size);
ZYPLATFORM_API LSTATUS RegDeleteValueA(HKEY key, const char* name);
// Deletes key\sub_key when it has no subkeys (ERROR_ACCESS_DENIED otherwise, as Windows NT).
ZYPLATFORM_API LSTATUS RegDeleteKeyA(HKEY key, const char* sub_key);
// Deletes key\sub_key with everything below it (null or "": everything below `key`, which
// itself stays).
ZYPLATFORM_API LSTATUS RegDeleteTreeA(HKEY key, const char* sub_key);
// The name of the index-th subkey. *name_len: room in characters including the NUL; on
// success the length without it. ERROR_NO_MORE_ITEMS past the end, ERROR_MORE_DATA when
// the name does not fit.
ZYPLATFORM_API LSTATUS RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* name_len,
                                     DWORD* reserved, char* class_name, DWORD* class_len,
                                     FILETIME* last_write);
ZYPLATFORM_API LSTATUS RegEnumKeyA(HKEY key, DWORD index, char* name, DWORD name_size);
// The index-th value: name as in RegEnumKeyExA, type and data as in RegQueryValueExA.
ZYPLATFORM_API LSTATUS RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* name_len,
                                     DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);

namespace zy {

// The file the store is kept in.
ZYPLATFORM_API std::string registry_file_path();

// Convenience forms: root\path value `name` ("" = default). Setters create the key.
ZYPLATFORM_API std::optional<std::string> reg_get_string(HKEY root, std::string_view path,
                                                         std::string_view name);
ZYPLATFORM_API std::optional<DWORD> reg_get_dword(HKEY root, std::string_view path,
                                                  std::string_view name);
ZYPLATFORM_API bool reg_set_string(HKEY root, std::string_view path, std::string_view name,
                                   std::string_view value);
ZYPLATFORM_API bool reg_set_dword(HKEY root, std::string_view path, std::string_view name,
                                  DWORD value);

}  // namespace zy
