#pragma once

// Whole-file reads and atomic replacement for small files the platform layer keeps
// (profiles, the registry store).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/zyplatform_export.h"

namespace zy {

// Reads the whole file into `*out`. False when it cannot be opened or read, or when it holds
// more than `max_bytes` (reading stops there, so an endless device cannot exhaust memory);
// `*out` is left alone then.
ZYPLATFORM_API bool read_whole_file(const std::string& path, std::string* out,
                                    size_t max_bytes = SIZE_MAX);

// Writes `data` to a temporary file in the same folder, flushes it to disk, and renames it
// over `path`; an existing file keeps its permission bits. On any failure the temporary file
// is removed, `path` is left as it was, and the result is false.
ZYPLATFORM_API bool write_file_atomic(const std::string& path, std::string_view data);

// The same replacement for writers that produce the file piece by piece. open_replacement
// creates a new file beside `path` (which must not be a folder), with the permission bits of
// the file it will replace (a new file gets the usual 0666 less the umask), and returns its
// descriptor with its name in `*temp_path`, or -1. The writer flushes it to disk and closes it,
// then calls finish_replacement: with `ok` it renames the temporary file over `path`; without,
// or when the rename fails, it removes the temporary file. True when `path` now holds it.
ZYPLATFORM_API int open_replacement(const std::string& path, std::string* temp_path);
ZYPLATFORM_API bool finish_replacement(const std::string& temp_path, const std::string& path,
                                       bool ok);

}  // namespace zy
