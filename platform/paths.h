#pragma once

// Path helpers. Stored data (drawings, profiles, pages) carries Windows paths in code page
// 936 with either separator; the file system here takes UTF-8 with '/'. The "mbcs" helpers
// work on CP936 bytes and never mistake a trail byte 0x5C for a separator; the "native"
// helpers work on UTF-8 file-system paths.

#include <optional>
#include <string>
#include <string_view>

#include "platform/win_types.h"
#include "platform/zyplatform_export.h"

namespace zy {

// ---- CP936 paths as stored ----

// Every '\\' that is a character of its own becomes '/'.
ZYPLATFORM_API std::string normalize_separators(std::string_view path);

// A CP936 path with either separator as a UTF-8 file-system path with '/'.
ZYPLATFORM_API std::string to_native_path(std::string_view cp936_path);
// A UTF-8 file-system path as CP936 bytes (characters without a mapping become '?').
ZYPLATFORM_API std::string from_native_path(std::string_view native_path);

// _splitpath-like parts of a path with either separator: `dir` keeps its trailing separator
// (as written), `name` has no extension, `ext` starts with '.' or is empty. A leading dot of
// a name (".hidden") is part of the name, not an extension.
struct PathParts {
  std::string dir;
  std::string name;
  std::string ext;
};
ZYPLATFORM_API PathParts split_path(std::string_view path);
// The folder part with its trailing separator ("" when there is none).
ZYPLATFORM_API std::string path_dir(std::string_view path);
// The last component, with extension.
ZYPLATFORM_API std::string path_filename(std::string_view path);
// The extension with its dot, or "".
ZYPLATFORM_API std::string path_extension(std::string_view path);

// ---- File-system paths (UTF-8) ----

// The entry of `dir` whose name equals `name` ignoring case (exact match first), as the real
// name on disk; nullopt when there is none.
ZYPLATFORM_API std::optional<std::string> find_file_nocase(const std::string& dir,
                                                           std::string_view name);
// Resolves every component of `path` below the first existing prefix case-insensitively;
// returns the real path, or nullopt when some component does not exist.
ZYPLATFORM_API std::optional<std::string> resolve_path_nocase(std::string_view path);

// True when `name` (either separator) is relative and none of its components is "..": it
// cannot leave the folder it is joined to. Drive letters ("C:") and empty names are refused.
ZYPLATFORM_API bool is_contained_name(std::string_view name);
// `base` + '/' + `name` with '/' separators, or nullopt when `name` is not contained.
ZYPLATFORM_API std::optional<std::string> join_contained(std::string_view base,
                                                         std::string_view name);

// The folder for temporary files ($TMPDIR or /tmp), with a trailing '/'.
ZYPLATFORM_API std::string temp_dir();
// The user's configuration folder for this system, with no trailing '/': $ZY_CONFIG_DIR when
// set (tests), else $XDG_CONFIG_HOME/kadrel, else ~/.config/kadrel. Not created here.
ZYPLATFORM_API std::string user_config_dir();
// Creates `dir` and its parents; false on failure.
ZYPLATFORM_API bool make_dirs(const std::string& dir);

}  // namespace zy

// GetTempPathA-shaped: writes the temporary folder (CP936, trailing separator) to `buf`.
// Returns its length without the NUL, or when `size` is too small the size needed including
// the NUL (nothing written); 0 on failure.
ZYPLATFORM_API DWORD GetTempPathA(DWORD size, char* buf);
