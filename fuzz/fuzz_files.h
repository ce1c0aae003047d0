#pragma once

// Harnesses whose reader takes a path write each input to a scratch file of their own.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace zyfuzz {

// What the scratch helpers made, removed when the process ends (replays run on every test run).
inline std::vector<std::string>& scratch_paths() {
  static std::vector<std::string>* paths = [] {
    std::atexit([] {
      std::error_code ec;
      for (const std::string& p : scratch_paths()) std::filesystem::remove_all(p, ec);
    });
    return new std::vector<std::string>;
  }();
  return *paths;
}

// A new empty file, or folder, under /tmp named after `tag`; aborts when none can be made.
inline std::string scratch_file(const char* tag) {
  std::string tmpl = std::string("/tmp/zy_") + tag + "_XXXXXX";
  const int fd = mkstemp(tmpl.data());
  if (fd < 0) std::abort();
  close(fd);
  scratch_paths().push_back(tmpl);
  return tmpl;
}

inline std::string scratch_dir(const char* tag) {
  std::string tmpl = std::string("/tmp/zy_") + tag + "_XXXXXX";
  if (!mkdtemp(tmpl.data())) std::abort();
  scratch_paths().push_back(tmpl);
  return tmpl;
}

// Replaces the file's contents with the bytes; aborts when it cannot.
inline void write_file(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

}  // namespace zyfuzz
