#pragma once

// Rays (half-infinite lines) and construction lines (infinite ones). The kinds' whole home:
// db_ray.cpp has their DXF groups, their DWG fields and their entries.
//
// Ownership: the entity owns its values; the database owns it once it is appended.

#include "exchange/kit/db_object.h"
#include "exchange/kit/od_gemath.h"

class DwgArchive;

// A half-infinite line; it has no finite extents.
class OdDbRay : public OdDbEntity {
  ODRX_DECLARE_MEMBERS(OdDbRay);
  OdGePoint3d basePoint() const { return base_; }
  void setBasePoint(const OdGePoint3d& p) { base_ = p; }
  // The zero vector when the direction given is zero or not finite: such a ray points
  // nowhere, and readers of it say so rather than guess one.
  OdGeVector3d unitDir() const { return dir_; }
  void setUnitDir(const OdGeVector3d& d);

 private:
  OdGePoint3d base_;
  OdGeVector3d dir_{1, 0, 0};
};

// An infinite construction line.
class OdDbXline : public OdDbRay {
  ODRX_DECLARE_MEMBERS(OdDbXline);
};

void dwgFields(DwgArchive& ar, OdDbRay& e);  // rays and construction lines alike
