#pragma once

// ZIP containers of DWF packages, in memory, through minizip. Writing appends the archive to
// a prefix (the package's version header) so that its offsets count from the file's start.
// Reading takes untrusted bytes: entries are bounded in count and size (DwfReadLimits), names that
// could reach outside the package are refused, and no entry is inflated past its cap.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "exchange/kit/dwf/dwf_limits.h"

// Deflates each (name, content) into a ZIP after `prefix`. Raises eFileWriteError when the
// library fails.
std::string odZipWrite(const std::string& prefix,
                       const std::vector<std::pair<std::string, std::string>>& entries);

// True when an entry name stays inside the package: relative, no "..", no backslash, no
// drive, no control characters.
bool odZipSafeName(const std::string& name);

// The bytes minizip reads through (position kept between its calls).
struct OdZipSpan {
  const uint8_t* data;
  size_t size;
  uint64_t pos;
};

class OdZipReader {
 public:
  // Reads the central directory. A damaged archive raises eInvalidDrawingFile; more entries
  // than DwfReadLimits::kMaxEntries raise eOutOfMemory.
  OdZipReader(const uint8_t* data, size_t size);
  ~OdZipReader();
  OdZipReader(const OdZipReader&) = delete;
  OdZipReader& operator=(const OdZipReader&) = delete;

  // Entry names in directory order (unsafe names are left out).
  const std::vector<std::string>& names() const { return names_; }
  bool has(const std::string& name) const;
  // The inflated content of `name`. Raises eFileNotFound when absent, eInvalidDrawingFile
  // when damaged or encrypted, eOutOfMemory past the caps.
  std::vector<uint8_t> read(const std::string& name);

 private:
  void readDirectory();
  OdZipSpan src_;
  void* zip_ = nullptr;
  std::vector<std::string> names_;
  std::unordered_set<std::string> index_;  // names_, for lookups
  size_t total_ = 0;
};
