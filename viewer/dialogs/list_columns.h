#pragma once

// The columns of a report list, from a description "name,width[,format];..." (code page 936):
// format 1 centres, 2 right-aligns, anything else left-aligns; a missing width is 100; empty
// entries are skipped.

#include <Qt>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/vuelix_export.h"

namespace vuelix {

struct List_Column {
  std::string name;  // code page 936
  int width = 100;
  Qt::Alignment align = Qt::AlignLeft;
};

VUELIX_API std::vector<List_Column> parse_column_spec(std::string_view spec);

}  // namespace vuelix
