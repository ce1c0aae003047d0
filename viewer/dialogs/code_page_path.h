#pragma once

// Code_Page_Path: how a reader that takes code-page-936 paths (the kernel's file layer, the
// exchange plug-in's imports and thumbnails) reaches a file the file system names in UTF-8.
// A path that CP936 holds exactly is only converted. Any other (names with ä, ñ, ø, ß ...)
// is reached through a symbolic link to the file, in a private temporary folder (mode 0700)
// and named with what CP936 holds of the file's name; link and folder go with the object.
// The file itself is never copied, renamed or written.

#include <string>

#include "viewer/vuelix_export.h"

namespace vuelix {

class VUELIX_API Code_Page_Path {
 public:
  // `native`: a file-system path (UTF-8).
  explicit Code_Page_Path(const std::string& native);
  ~Code_Page_Path();
  Code_Page_Path(const Code_Page_Path&) = delete;
  Code_Page_Path& operator=(const Code_Page_Path&) = delete;

  // The CP936 path to hand to the reader; empty when no link could be made.
  const std::string& path() const { return path_; }
  // Whether the path is a link of this object's.
  bool linked() const { return !dir_.empty(); }

 private:
  std::string path_;
  std::string dir_;   // the private folder (UTF-8), empty without a link
  std::string link_;  // the link in it (UTF-8)
};

// Whether CP936 holds `native` (UTF-8) exactly.
VUELIX_API bool cp936_holds(const std::string& native);

}  // namespace vuelix
