/*
 * Splits a column description at semicolons into entries and each entry at its first two commas,
 * falling back to defaults for numbers that are absent or unreadable.
 */
#include "viewer/dialogs/list_columns.h"

#include <charconv>

namespace vuelix {
namespace {

constexpr int kDefaultWidth = 100;
constexpr int kFormatCentre = 1;
constexpr int kFormatRight = 2;

// Reads the leading number and ignores what follows it: " 80px" gives 80. Empty, non-numeric or
// out-of-range text gives the fallback.
int to_int(std::string_view s, int fallback) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  int v = fallback;
  const std::from_chars_result r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() ? v : fallback;
}

}  // namespace

std::vector<List_Column> parse_column_spec(std::string_view spec) {
  std::vector<List_Column> out;
  while (!spec.empty()) {
    const size_t semi = spec.find(';');
    std::string_view entry = spec.substr(0, semi);
    spec = semi == std::string_view::npos ? std::string_view() : spec.substr(semi + 1);
    if (entry.empty()) continue;
    List_Column c;
    const size_t c1 = entry.find(',');
    c.name.assign(entry.substr(0, c1));
    if (c1 != std::string_view::npos) {
      std::string_view rest = entry.substr(c1 + 1);
      const size_t c2 = rest.find(',');
      // An empty width field still leaves the format readable: "Name,,2" gives width 100, aligned
      // right.
      c.width = to_int(rest.substr(0, c2), kDefaultWidth);
      if (c2 != std::string_view::npos) {
        const int format = to_int(rest.substr(c2 + 1), 0);
        c.align = format == kFormatCentre  ? Qt::AlignHCenter
                  : format == kFormatRight ? Qt::AlignRight
                                           : Qt::AlignLeft;
      }
    }
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace vuelix
