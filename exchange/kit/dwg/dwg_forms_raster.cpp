// The field tables of the annotation scale records that travel beside a drawing's leaders.

#include <string_view>
#include <variant>
#include <vector>

#include "exchange/kit/dwg/dwg_form_table.h"

namespace dwg_form {
namespace {

// A classic leader's representation at one annotation scale, under the leader's extension
// dictionary: the context's class version and whether it is the default scale's, the scale,
// then the leader's vertices (their count first), its hook line's direction, whether the hook
// line runs along it, the offset of the annotation's insertion point and the projection of
// the last vertex. AutoCAD's DXF gives the leader's part no subclass marker of its own. Later
// programs write it into their 2000 and 2004 files too, in the 2007 form; the 2010 form differs
// only in the class version (4 where earlier files have 3).
constexpr Field kLeaderContext[] = {
    {Bit::Sub, 100, "AcDbObjectContextData"},
    {Bit::BS, 70},
    {Bit::B, 290},
    {Bit::Sub, 100, "AcDbAnnotScaleObjectContextData"},
    {Bit::HardRef, 340},
    {Bit::BL, 70, nullptr, 0, 0, 1},
    {Bit::Point, 10},
    {Bit::Point, 11},
    {Bit::B, 290},
    {Bit::Point, 12},
    {Bit::Point, 13},
};

void leaderContextIn(std::vector<OdDbXrecordItem>& g, int version) {
  // The class version is the first 70 group; values other than the two known stay.
  for (OdDbXrecordItem& item : g)
    if (item.code == 70) {
      if (auto* n = std::get_if<int64_t>(&item.value); n && (*n == 3 || *n == 4)) *n = version >= k2010 ? 4 : 3;
      break;
    }
}

}  // namespace

const Form* rasterForm(std::string_view kind) {
  static const Form kContext{
      .cls = {"ACDB_LEADEROBJECTCONTEXTDATA_CLASS", "AcDbLeaderObjectContextData", "ObjectDBX Classes", 1153, false},
      .fields = kLeaderContext,
      .inVersion = leaderContextIn};
  return kind == kContext.cls.dxfName ? &kContext : nullptr;
}

}  // namespace dwg_form
