/*
 * Reads a cell text once into a key holding the kinds of value it can stand for, then orders rows
 * by comparing keys. cell_key() fills the key from the three parsers, compare_cell_keys() picks
 * the first kind both keys share, and sorted_order() merges row indexes with that comparison,
 * leaving the keys in place.
 */
#include "viewer/dialogs/list_cell_order.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <charconv>
#include <cmath>

#include "platform/codec.h"

namespace vuelix {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool parse_hex(std::string_view s, uint64_t& out) {
  if (s.empty()) return false;
  uint64_t v = 0;
  for (char c : s) {
    const int d = hex_digit(c);
    if (d < 0) return false;
    // Above UINT64_MAX >> 4 another shift would drop high bits, so the value sticks at the
    // maximum: 1 followed by 16 zeros saturates, while 1f gives 1 * 16 + 15 = 31.
    v = v > (UINT64_MAX >> 4) ? UINT64_MAX : (v << 4) | uint64_t(d);
  }
  out = v;
  return true;
}

bool parse_decimal(std::string_view s, double& out) {
  if (!s.empty() && s.back() == '%') s.remove_suffix(1);
  if (s.empty()) return false;
  double v = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be consumed, so 12abc fails. from_chars also accepts inf and nan, and a
  // NaN would compare equal to any number.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool parse_date(std::string_view s, int64_t& out) {
  // A date has at least a separator and a digit; this keeps plain words off the parser.
  if (s.size() < 3 || s.size() > 64) return false;
  const QString text = zy::qstr_from_cp936(s).trimmed();
  const QLocale locale = QLocale::system();
  QDateTime when;
  for (QLocale::FormatType f : {QLocale::ShortFormat, QLocale::LongFormat}) {
    if (when.isValid()) break;
    when = locale.toDateTime(text, f);
    if (!when.isValid()) {
      const QDate d = locale.toDate(text, f);
      if (d.isValid()) when = d.startOfDay(Qt::UTC);
    }
  }
  if (!when.isValid()) when = QDateTime::fromString(text, Qt::ISODate);
  if (!when.isValid()) {
    const QDate d = QDate::fromString(text, Qt::ISODate);
    if (d.isValid()) when = d.startOfDay(Qt::UTC);
  }
  if (!when.isValid()) return false;
  // This keeps the clock reading and changes only its zone, so a local date-time and a bare date,
  // taken as midnight UTC, share one scale.
  when.setTimeSpec(Qt::UTC);
  out = when.toMSecsSinceEpoch();
  return true;
}

template <class T>
int three_way(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// A text can be both kinds of number: 1e2 is hex 482 and decimal 100, and the other key decides
// which value counts.
Cell_Key cell_key(std::string_view text) {
  Cell_Key k;
  k.text.assign(text);
  k.is_hex = parse_hex(text, k.hex);
  k.is_decimal = parse_decimal(text, k.decimal);
  // A number is never taken for a date: the number rules come first for any pair of numbers,
  // and a number against a date falls to the bytes either way.
  if (!k.is_hex && !k.is_decimal) k.is_date = parse_date(text, k.date_ms);
  return k;
}

int compare_cell_keys(const Cell_Key& a, const Cell_Key& b) {
  if (a.is_hex && b.is_hex) return three_way(a.hex, b.hex);
  if (a.is_decimal && b.is_decimal) return three_way(a.decimal, b.decimal);
  if (a.is_date && b.is_date) return three_way(a.date_ms, b.date_ms);
  const size_t n = std::min(a.text.size(), b.text.size());
  for (size_t i = 0; i < n; ++i) {
    // Unsigned, so that bytes from 0x80 up sort after ASCII even where char is signed.
    const auto x = static_cast<unsigned char>(a.text[i]);
    const auto y = static_cast<unsigned char>(b.text[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return three_way(a.text.size(), b.text.size());
}

int compare_cells(std::string_view a, std::string_view b) {
  return compare_cell_keys(cell_key(a), cell_key(b));
}

std::vector<int> sorted_order(const std::vector<Cell_Key>& keys, bool ascending) {
  const size_t n = keys.size();
  std::vector<int> order(n), scratch(n);
  for (size_t i = 0; i < n; ++i) order[i] = int(i);
  auto before = [&](int x, int y) {
    const int c = compare_cell_keys(keys[size_t(x)], keys[size_t(y)]);
    // Equal keys answer false in both directions, so the merge takes the left one first and ties
    // keep their order.
    return ascending ? c < 0 : c > 0;
  };
  // Bottom-up merge: every index stays within [0, n) whatever `before` answers.
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      // Both bounds are capped at n: with n = 5 and width = 2, lo = 4 gives mid = hi = 5 and the
      // lone row is just copied.
      const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) scratch[k++] = before(order[j], order[i]) ? order[j++] : order[i++];
      while (i < mid) scratch[k++] = order[i++];
      while (j < hi) scratch[k++] = order[j++];
    }
    order.swap(scratch);
  }
  return order;
}

}  // namespace vuelix
