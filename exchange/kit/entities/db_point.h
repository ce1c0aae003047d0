#pragma once

// A point. The kind's whole home: db_point.cpp has its DXF groups, its DWG fields and its
// entry.
//
// Ownership: the entity owns its position; the database owns it once it is appended.

#include "exchange/kit/entities/db_planar_entity.h"

class DwgArchive;

class OdDbPoint : public OdDbPlanarEntity {
  ODRX_DECLARE_MEMBERS(OdDbPoint);
  OdGePoint3d position() const { return pos_; }
  void setPosition(const OdGePoint3d& p) { pos_ = p; }
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  OdGePoint3d pos_;
};

void dwgFields(DwgArchive& ar, OdDbPoint& e);
