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

}  // namespace zy
