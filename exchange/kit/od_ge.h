/*
 * Holds plain coordinate values and a box that grows around points. The box starts with its bounds
 * reversed, so the first point replaces both corners and isValid tells an empty box from a used
 * one.
 */
#pragma once

// The few geometry values the kit's database needs.

#include <algorithm>
#include <cmath>

struct OdGePoint2d {
  double x = 0, y = 0;
  bool operator==(const OdGePoint2d&) const = default;
};

struct OdGeVector3d {
  double x = 0, y = 0, z = 0;
  bool operator==(const OdGeVector3d&) const = default;
  static constexpr OdGeVector3d kZAxis() { return {0, 0, 1}; }
};

struct OdGePoint3d {
  double x = 0, y = 0, z = 0;
  bool operator==(const OdGePoint3d&) const = default;
};

// An axis-aligned box; empty until the first point is added.
struct OdGeExtents3d {
  OdGePoint3d min{1e20, 1e20, 1e20};
  OdGePoint3d max{-1e20, -1e20, -1e20};
  bool isValid() const { return min.x <= max.x && min.y <= max.y && min.z <= max.z; }
  void addPoint(const OdGePoint3d& p) {
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
  }
  void addExt(const OdGeExtents3d& e) {
    // An empty box must be skipped: adding its corners, 1e20 and -1e20, would stretch this one
    // across that whole range.
    if (e.isValid()) addPoint(e.min), addPoint(e.max);
  }
};
