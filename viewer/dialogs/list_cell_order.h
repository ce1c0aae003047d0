#pragma once

// The order of an editable list's rows when a column header is clicked. Two cell texts
// (code page 936) are ordered by the first rule both of them satisfy:
//   1. whole hexadecimal numbers (digits 0-9, a-f in either case, nothing else): as unsigned
//      integers (values beyond 64 bits saturate);
//   2. whole decimal numbers (a finite floating-point number, optionally followed by one '%'):
//      as doubles;
//   3. dates and times in the user's locale's short or long form, or ISO 8601: as instants;
//   4. otherwise byte by byte (unsigned), case-sensitive.
// The rules need not be transitive across kinds ("1e2" < "150.5" < "1f" < "1e2"), so sorting
// uses a merge sort that stays inside its range whatever the comparison says.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/vuelix_export.h"

namespace vuelix {

// A cell text parsed once for sorting.
struct Cell_Key {
  std::string text;
  bool is_hex = false;
  uint64_t hex = 0;
  bool is_decimal = false;
  double decimal = 0.0;
  bool is_date = false;
  int64_t date_ms = 0;  // milliseconds since the epoch, UTC
};

VUELIX_API Cell_Key cell_key(std::string_view text);
// <0, 0 or >0 as a sorts before, with or after b (ascending).
VUELIX_API int compare_cell_keys(const Cell_Key& a, const Cell_Key& b);
VUELIX_API int compare_cells(std::string_view a, std::string_view b);

// The row order that sorts `keys` (indexes into keys), stable; descending reverses each
// comparison.
VUELIX_API std::vector<int> sorted_order(const std::vector<Cell_Key>& keys, bool ascending);

}  // namespace vuelix
