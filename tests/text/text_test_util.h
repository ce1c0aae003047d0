#pragma once

// Helpers of the text tests: strokes as plain vectors, shapes from byte lists, a fonts folder
// of the test's own, and the generated fonts.

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/core/db/gx_system_resource.h"
#include "tests/support/temp_dir.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_void_list.h"
#include "zybase/zy_globals.h"

using Stroke = std::vector<Zy_Pt>;

// Takes the Zy_Pt_List strokes out of `l` (deleting them) as vectors.
inline std::vector<Stroke> take_strokes(Zy_Void_List& l) {
  std::vector<Stroke> out;
  for (Zy_Void_Node* n = l.head(); n; n = n->next()) {
    auto* s = static_cast<Zy_Pt_List*>(n->data());
    out.push_back(s->to_vector());
    delete s;
  }
  l.emptyYourself();
  return out;
}

inline std::string bytes_text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// What a shell command prints; false when it cannot run, fails or prints nothing (the peer
// scripts run under /usr/bin/python3 with python3-ezdxf).
inline bool command_output(const std::string& cmd, std::string& text) {
  text.clear();
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, got);
  return pclose(p) == 0 && !text.empty();
}

// Points the kernel resources at a fonts folder of the test's own for its lifetime.
class Fonts_Dir {
 public:
  Fonts_Dir() {
    const char* old = getenv("ZY_FONTS_DIR");
    had_ = old != nullptr;
    if (old) old_ = old;
    setenv("ZY_FONTS_DIR", (dir_.path() + "/").c_str(), 1);
    g_system_resource.init_dir();
    g_system_resource.free();
  }
  ~Fonts_Dir() {
    if (had_)
      setenv("ZY_FONTS_DIR", old_.c_str(), 1);
    else
      unsetenv("ZY_FONTS_DIR");
    g_system_resource.free();
    g_system_resource.init_dir();
  }
  Fonts_Dir(const Fonts_Dir&) = delete;
  Fonts_Dir& operator=(const Fonts_Dir&) = delete;

  const Temp_Dir& dir() const { return dir_; }
  std::string write(const std::string& name, const std::string& bytes) const {
    return dir_.write(name, bytes);
  }

 private:
  Temp_Dir dir_;
  bool had_ = false;
  std::string old_;
};

// The generated fallback fonts (in the build's fonts folder), or "" when they were not made.
inline std::string generated_font(const std::string& name) {
  std::string path = get_fonts_dir() + name;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  std::fclose(f);
  return path;
}
