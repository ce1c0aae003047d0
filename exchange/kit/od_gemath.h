#pragma once

// Vector arithmetic on the kit's geometry values and the object coordinate system (OCS) that
// planar entities use: the plane's x axis follows from its normal by the formats' arbitrary
// axis rule, so a normal alone fixes the whole system.

#include <cmath>

#include "exchange/kit/od_ge.h"

inline OdGeVector3d odVec(const OdGePoint3d& p) { return {p.x, p.y, p.z}; }
inline OdGePoint3d odPt(const OdGeVector3d& v) { return {v.x, v.y, v.z}; }
inline OdGeVector3d operator-(const OdGePoint3d& a, const OdGePoint3d& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline OdGePoint3d operator+(const OdGePoint3d& a, const OdGeVector3d& v) {
  return {a.x + v.x, a.y + v.y, a.z + v.z};
}
inline OdGeVector3d operator+(const OdGeVector3d& a, const OdGeVector3d& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline OdGeVector3d operator*(const OdGeVector3d& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double odDot(const OdGeVector3d& a, const OdGeVector3d& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline OdGeVector3d odCross(const OdGeVector3d& a, const OdGeVector3d& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double odLength(const OdGeVector3d& v) { return std::sqrt(odDot(v, v)); }
inline double odDistance(const OdGePoint3d& a, const OdGePoint3d& b) { return odLength(a - b); }
// The unit vector of `v`; the z axis for a zero or non-finite vector.
inline OdGeVector3d odNormalized(const OdGeVector3d& v) {
  double l = odLength(v);
  if (!(l > 1e-300) || !std::isfinite(l)) return OdGeVector3d::kZAxis();
  return {v.x / l, v.y / l, v.z / l};
}

// The axes of the OCS of a plane with normal `n`.
struct OdGeOcs {
  OdGeVector3d x, y, z;
  explicit OdGeOcs(const OdGeVector3d& normal) {
    z = odNormalized(normal);
    // The arbitrary axis rule: near the world z axis take world y as the helper axis.
    constexpr double kLimit = 1.0 / 64.0;
    OdGeVector3d helper = (std::fabs(z.x) < kLimit && std::fabs(z.y) < kLimit)
                              ? OdGeVector3d{0, 1, 0}
                              : OdGeVector3d{0, 0, 1};
    x = odNormalized(odCross(helper, z));
    y = odNormalized(odCross(z, x));
  }
  OdGePoint3d toWcs(const OdGePoint3d& p) const {
    return {x.x * p.x + y.x * p.y + z.x * p.z, x.y * p.x + y.y * p.y + z.y * p.z,
            x.z * p.x + y.z * p.y + z.z * p.z};
  }
  OdGePoint3d toOcs(const OdGePoint3d& p) const {
    OdGeVector3d v = odVec(p);
    return {odDot(v, x), odDot(v, y), odDot(v, z)};
  }
};

inline OdGePoint3d odOcsToWcs(const OdGePoint3d& p, const OdGeVector3d& normal) {
  return OdGeOcs(normal).toWcs(p);
}
inline OdGePoint3d odWcsToOcs(const OdGePoint3d& p, const OdGeVector3d& normal) {
  return OdGeOcs(normal).toOcs(p);
}

// Adds the points of a circular arc (centre and radius in the plane of `ocs`, angles in
// radians, counter-clockwise from start to end) to `ext`: the ends and every axis crossing.
inline void odAddArcExtents(OdGeExtents3d& ext, const OdGeOcs& ocs, const OdGePoint3d& centerOcs,
                            double r, double start, double end) {
  constexpr double kTwoPi = 6.283185307179586;
  double sweep = std::fmod(end - start, kTwoPi);
  if (sweep <= 0) sweep += kTwoPi;
  auto at = [&](double a) {
    return ocs.toWcs({centerOcs.x + r * std::cos(a), centerOcs.y + r * std::sin(a), centerOcs.z});
  };
  ext.addPoint(at(start));
  ext.addPoint(at(start + sweep));
  // World extremes of a tilted circle lie between the OCS quadrants, so sample finely then.
  const bool flat = std::fabs(ocs.z.z) > 1 - 1e-12;
  const int steps = flat ? 4 : 64;
  const double step = kTwoPi / steps;
  double first = std::ceil(start / step) * step;
  for (int i = 0; i <= steps; ++i) {
    double a = first + i * step;
    if (a - start > sweep) break;
    ext.addPoint(at(a));
  }
}
