#pragma once

// What the planar kinds share (thickness and normal) and the checks every kind's setters use.
//
// Ownership: the entity owns its values; the database owns it once it is appended.

#include "exchange/kit/db_object.h"
#include "exchange/kit/od_gemath.h"

class OdDbPlanarEntity : public OdDbEntity {
  ODRX_DECLARE_MEMBERS(OdDbPlanarEntity);
  OdGeVector3d normal() const { return normal_; }
  // A zero or non-finite vector raises eInvalidInput.
  void setNormal(const OdGeVector3d& n);
  double thickness() const { return thickness_; }
  void setThickness(double t) { thickness_ = t; }

 private:
  OdGeVector3d normal_{0, 0, 1};
  double thickness_ = 0;
};

// Index outside 0..count-1 raises eInvalidIndex.
void odCheckIndex(int i, int count);
// Not finite raises eInvalidInput.
void odCheckFinite(double v);
// All three parts finite.
bool odIsFinite(const OdGeVector3d& v);
