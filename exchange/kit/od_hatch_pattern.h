#pragma once

// One hatch pattern: its lines, each with an angle, a base point, the offset to the next
// parallel line and a dash pattern (positive dash, negative gap, 0 dot).

#include <vector>

#include "exchange/kit/od_ge.h"

struct OdHatchPatternLine {
  double m_dLineAngle = 0;  // radians
  OdGePoint2d m_basePoint;
  OdGePoint2d m_patternOffset;
  std::vector<double> m_dashes;
};
using OdHatchPattern = std::vector<OdHatchPatternLine>;

// Where a hatch's pattern comes from; the hatch entity takes the same values.
struct OdHatchPatternKinds {
  enum HatchPatternType { kUserDefined = 0, kPreDefined = 1, kCustomDefined = 2 };
};
