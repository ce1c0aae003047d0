#pragma once

// Dimension-style values as kit dimension variables, shared by the style table and the
// per-entity overrides of dimensions, leaders and tolerances.

#include <utility>
#include <vector>

#include "exchange/kit/db_dimvars.h"

class GX_Dim_Style;

namespace zydwg {

using DimValues = std::vector<std::pair<OdDimVar, OdDbDimVars::Value>>;

// How the three colours are written: on a style record 0 is by block and any other value the
// nearest index of its true colour; as overrides through the entity colour rule.
enum class DimColors { Record, Override };

// The kernel style's values: colours, reals 0..16, integers 0, 1, 2, 4, 6, 7, 8, 9, 10, 12,
// 14 (DIMTZIN, DIMTOLJ and DIMZIN their low 8 bits), flags 0, 1, 2, 4..9, 11..16, 18; with
// DIMAUNIT from integer 3 when `withAunit`; and DIMATFIT and DIMTMOVE from the style's DIMFIT
// (or `fallbackFit` when the style's is no fit value).
DimValues dim_style_values(const GX_Dim_Style& style, DimColors colors, bool withAunit,
                           int fallbackFit);

}  // namespace zydwg
