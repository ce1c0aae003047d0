#pragma once

// Profile (INI) files with the Windows profile rules.
//
// Sections and keys match case-insensitively; a file is rewritten with its lines, their order,
// comments (';') and spelling kept, changing only the lines a write touches. Values are taken
// as written (no escaping of ':' or anything else); leading and trailing blanks are dropped
// on reading, and one pair of matching quotes around a value is removed. CRLF and LF files
// are read; a rewrite keeps the file's line ending. Every write replaces the file atomically
// (temporary file in the same folder, then rename), so a failed write leaves the old file.
//
// File names are CP936 with either separator. A bare name (no separator) lives in the user's
// configuration folder, where Windows would look in its own folder. Texts are CP936 bytes and
// pass through unchanged. All functions are thread-safe.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"
#include "platform/zyplatform_export.h"

// GetPrivateProfileStringA-shaped.
// - section and key given: the value, else `def` (null: "") without its trailing blanks;
//   truncated to size-1 characters when longer (result size-1).
// - key null: every key of the section; section null: every section name. Each name ends in
//   a NUL and the list in a second NUL; when it does not fit, the list is cut, ends in two
//   NULs and the result is size-2.
// Returns the number of characters stored, not counting the final NUL.
ZYPLATFORM_API DWORD GetPrivateProfileStringA(const char* section, const char* key,
                                              const char* def, char* buf, DWORD size,
                                              const char* file);
// GetPrivateProfileIntA-shaped: the value's leading decimal number (optional sign); `def`
// when the key is missing; 0 when the value does not start with a number.
ZYPLATFORM_API UINT GetPrivateProfileIntA(const char* section, const char* key, INT def,
                                          const char* file);
// WritePrivateProfileStringA-shaped: sets section/key to value, creating the section and the
// file when missing. A null key deletes the whole section, a null value deletes the key.
// Refuses (FALSE) a null section, and names or values that hold line breaks, since they
// would corrupt the file. FALSE also when the file cannot be written.
ZYPLATFORM_API BOOL WritePrivateProfileStringA(const char* section, const char* key,
                                               const char* value, const char* file);

// The same over the per-user "win.ini".
ZYPLATFORM_API DWORD GetProfileStringA(const char* section, const char* key, const char* def,
                                       char* buf, DWORD size);
ZYPLATFORM_API UINT GetProfileIntA(const char* section, const char* key, INT def);
ZYPLATFORM_API BOOL WriteProfileStringA(const char* section, const char* key, const char* value);

namespace zy {

// The UTF-8 file-system path a profile file name refers to.
ZYPLATFORM_API std::string profile_path(std::string_view cp936_file);

// C++ forms over the same files. The value of section/key, nullopt when missing.
ZYPLATFORM_API std::optional<std::string> profile_value(std::string_view cp936_file,
                                                        std::string_view section,
                                                        std::string_view key);
// Section names in file order (each once); key names of a section in file order.
ZYPLATFORM_API std::vector<std::string> profile_sections(std::string_view cp936_file);
ZYPLATFORM_API std::vector<std::string> profile_keys(std::string_view cp936_file,
                                                     std::string_view section);

}  // namespace zy
