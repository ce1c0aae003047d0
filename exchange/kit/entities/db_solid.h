#pragma once

// Solids (filled quadrilaterals) and traces. The kinds' whole home: db_solid.cpp has their
// DXF groups, their DWG fields and their entries.
//
// Ownership: the entity owns its corners; the database owns it once it is appended.

#include "exchange/kit/entities/db_planar_entity.h"

class DwgArchive;

// Four corners in the OCS of the normal. The formats store a filled quadrilateral in "Z"
// order: corner 2 is opposite corner 1, so a drawn outline is 0, 1, 3, 2.
class OdDbSolid : public OdDbPlanarEntity {
  ODRX_DECLARE_MEMBERS(OdDbSolid);
  // Index outside 0..3 raises eInvalidIndex.
  void getPointAt(int i, OdGePoint3d& p) const;
  void setPointAt(int i, const OdGePoint3d& p);
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  OdGePoint3d pts_[4];
};

class OdDbTrace : public OdDbSolid {
  ODRX_DECLARE_MEMBERS(OdDbTrace);
};

void dwgFields(DwgArchive& ar, OdDbSolid& e);  // solids and traces alike
