/*
 * Parses hatch pattern text into a table and answers lookups by name or index. Each lookup first
 * runs ensure_loaded, which reads the support file if nothing has been installed yet, and then
 * searches under mutex_. Parsing builds a separate list without holding mutex_, and install swaps
 * it in, so other threads see the old table or the new one, never a half-filled one.
 */
#include "zybase/zy_hatch.h"

#include <cmath>

#include "platform/atomic_file.h"
#include "platform/codec.h"
#include "platform/numfmt.h"
#include "zybase/zy_globals.h"

Zy_Hatch_Type_List g_hatch_type_list;

namespace {

constexpr size_t kMaxPatterns = 4096;
constexpr size_t kMaxLinesPerPattern = 256;
constexpr size_t kMaxLineLength = 4096;
constexpr size_t kMaxDashes = 64;
constexpr size_t kMaxFileSize = 8 << 20;

std::string_view trim(std::string_view s) {
  const char* ws = " \t\r\n\f\v";
  const size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// The fields of a definition line joined by ",", or "" when the line is no definition.
std::string definition(std::string_view line) {
  std::string out;
  size_t fields = 0;
  while (true) {
    const size_t comma = line.find(',');
    const std::string_view f = trim(line.substr(0, comma));
    double v = 0.0;
    if (f.empty() || zy::parse_double(f, &v) != f.size() || !std::isfinite(v)) return {};
    // Five leading numbers plus 64 dashes allow 69 fields; the 70th rejects the line.
    if (++fields > 5 + kMaxDashes) return {};
    if (!out.empty()) out += ',';
    out.append(f);
    if (comma == std::string_view::npos) break;
    line.remove_prefix(comma + 1);
  }
  return fields >= 5 ? out : std::string();
}

}  // namespace

const char* Zy_Hacthtype::line(int i) const {
  return (i >= 0 && i < line_count()) ? lines_[static_cast<size_t>(i)].c_str() : nullptr;
}

void Zy_Hatch_Type_List::load_text(std::string_view text) {
  std::vector<std::unique_ptr<Zy_Hacthtype>> parsed;
  Zy_Hacthtype* current = nullptr;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    // Measured before the comment and blanks are cut off, so a long comment counts towards the
    // limit.
    if (line.size() > kMaxLineLength) continue;
    line = trim(line.substr(0, line.find(';')));
    if (line.empty()) continue;
    if (line.front() == '*') {
      // Cleared before the header is checked, so the lines below a refused header are dropped and
      // not added to the previous pattern.
      current = nullptr;
      if (parsed.size() >= kMaxPatterns) continue;
      line.remove_prefix(1);
      const size_t comma = line.find(',');
      const std::string_view name = trim(line.substr(0, comma));
      if (name.empty()) continue;
      auto t = std::make_unique<Zy_Hacthtype>();
      t->name_ = std::string(name);
      if (comma != std::string_view::npos)
        t->description_ = std::string(trim(line.substr(comma + 1)));
      // Points at the heap object, which stays put when its unique_ptr moves into the vector or
      // the vector grows.
      current = t.get();
      parsed.push_back(std::move(t));
      continue;
    }
    if (!current || current->lines_.size() >= kMaxLinesPerPattern) continue;
    std::string def = definition(line);
    if (!def.empty()) current->lines_.push_back(std::move(def));
  }
  install(std::move(parsed));
}

void Zy_Hatch_Type_List::install(std::vector<std::unique_ptr<Zy_Hacthtype>> parsed) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Set for an empty table as well, so a failed load is not tried again at each lookup.
  loaded_ = true;
  for (auto& t : types_) replaced_.push_back(std::move(t));
  types_ = std::move(parsed);
}

bool Zy_Hatch_Type_List::load(const std::string& path) {
  std::string text;
  if (!zy::read_whole_file(path, &text, kMaxFileSize)) {
    install({});
    return false;
  }
  load_text(text);
  return true;
}

void Zy_Hatch_Type_List::ensure_loaded() {
  // Lock order is load_mutex_, then mutex_. The inner block must release mutex_ before load runs,
  // because install locks it again and std::mutex is not recursive.
  std::lock_guard<std::mutex> first(load_mutex_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (loaded_) return;
  }
  load(get_support_dir() + "vantor.pat");
}

const Zy_Hacthtype* Zy_Hatch_Type_List::find_htype(const char* name) {
  if (!name) return nullptr;
  ensure_loaded();
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& t : types_)
    if (zy::iequals_mbcs(t->name(), name)) return t.get();
  return nullptr;
}

int Zy_Hatch_Type_List::count() {
  ensure_loaded();
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(types_.size());
}

const Zy_Hacthtype* Zy_Hatch_Type_List::at(int i) {
  ensure_loaded();
  // Another thread may load between count() and at(), so an index taken from count() can still
  // give null here.
  std::lock_guard<std::mutex> lock(mutex_);
  return (i >= 0 && i < static_cast<int>(types_.size())) ? types_[static_cast<size_t>(i)].get()
                                                          : nullptr;
}
