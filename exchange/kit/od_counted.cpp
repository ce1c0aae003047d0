// Counted notes: the noun agreeing with its count.

#include "exchange/kit/od_counted.h"

// Copies the text around each group and picks one form within it. For 2 and "{entity|entities}
// left out", open is 0, bar 7 and close 16, so the eight characters from 8 are taken.
std::string odCounted(size_t n, std::string_view what) {
  std::string out = std::to_string(n) + " ";
  out.reserve(out.size() + what.size());
  size_t at = 0;
  while (at < what.size()) {
    const size_t open = what.find('{', at);
    const size_t bar = open == std::string_view::npos ? open : what.find('|', open);
    const size_t close = bar == std::string_view::npos ? bar : what.find('}', bar);
    // A missing mark passes npos down to close, so an unfinished group is copied verbatim, brace
    // included.
    if (close == std::string_view::npos) {
      out += what.substr(at);
      break;
    }
    out += what.substr(at, open - at);
    out += n == 1 ? what.substr(open + 1, bar - open - 1) : what.substr(bar + 1, close - bar - 1);
    at = close + 1;
  }
  return out;
}
