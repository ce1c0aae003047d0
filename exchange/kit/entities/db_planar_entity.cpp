/*
 * Checks that setters share, and the planar normal, which is stored at unit length; bad input
 * raises before anything is stored.
 */
#include "exchange/kit/entities/db_planar_entity.h"

#include <cmath>

#include "exchange/kit/od_error.h"

ODRX_DEFINE_MEMBERS(OdDbPlanarEntity, OdDbEntity)

void odCheckIndex(int i, int count) {
  if (i < 0 || i >= count) odThrow(eInvalidIndex);
}

void odCheckFinite(double v) {
  if (!std::isfinite(v)) odThrow(eInvalidInput);
}

bool odIsFinite(const OdGeVector3d& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void OdDbPlanarEntity::setNormal(const OdGeVector3d& n) {
  // Finiteness is tested first, since a NaN length would pass the comparison.
  if (!odIsFinite(n) || odLength(n) < 1e-12) odThrow(eInvalidInput);
  normal_ = odNormalized(n);
}
