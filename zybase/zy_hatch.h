#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "zybase/zybase_export.h"

// One hatch pattern of the pattern table (the kernel's pattern definitions copy it in under
// this name): name, description and definition lines. A
// definition line is the text "angle, origin x, origin y, offset along, offset across[,
// dash lengths...]" with the numbers separated by ",".
class ZYBASE_API Zy_Hacthtype {
public:
  const std::string& name() const { return name_; }
  const std::string& description() const { return description_; }
  const std::vector<std::string>& lines() const { return lines_; }
  int line_count() const { return static_cast<int>(lines_.size()); }
  // The i-th definition line, null when i is out of range.
  const char* line(int i) const;

private:
  friend class Zy_Hatch_Type_List;
  std::string name_;
  std::string description_;
  std::vector<std::string> lines_;
};

// The table of hatch patterns by name. It is empty until first asked; then it reads
// "vantor.pat" from the support folder once (a missing or unreadable file leaves it empty).
// Owns its patterns. Threads share it (a read's hatches on a worker, a frame's on the window
// thread): the pointers it hands out stay valid as long as the table, also past a later load.
//
// File format: a line "*NAME, description" starts a pattern; each following line of at least
// five numbers (at most 64 dash lengths after them) is one definition line; ';' starts a
// comment; blank lines and lines that are not all numbers are skipped. Limits guard against
// hostile files: at most 4096 patterns, 256 lines per pattern, 4096 characters per line and
// 8 MB per file.
class ZYBASE_API Zy_Hatch_Type_List {
public:
  // The first pattern whose name equals name without case (double-byte aware), or null.
  const Zy_Hacthtype* find_htype(const char* name);
  int count();
  // The i-th pattern in file order, null when out of range.
  const Zy_Hacthtype* at(int i);
  // Replaces the table with the patterns of a file (file-system path) or of a text; false
  // when the file cannot be read or is too large (the table is then empty).
  bool load(const std::string& path);
  void load_text(std::string_view text);

private:
  void ensure_loaded();
  // Puts `parsed` in place; the patterns it replaces are kept, since another thread may hold them.
  void install(std::vector<std::unique_ptr<Zy_Hacthtype>> parsed);

  // Held over the first load: a second thread waits for it rather than loading again.
  std::mutex load_mutex_;
  std::mutex mutex_;
  bool loaded_ = false;
  std::vector<std::unique_ptr<Zy_Hacthtype>> types_;
  std::vector<std::unique_ptr<Zy_Hacthtype>> replaced_;
};

ZYBASE_API extern Zy_Hatch_Type_List g_hatch_type_list;
