#pragma once

// A line segment between two world points. The kind's whole home: db_line.cpp has its DXF
// groups, its DWG fields and its entry.
//
// Ownership: the entity owns its points; the database owns it once it is appended.

#include "exchange/kit/entities/db_planar_entity.h"

class DwgArchive;

class OdDbLine : public OdDbPlanarEntity {
  ODRX_DECLARE_MEMBERS(OdDbLine);
  OdGePoint3d startPoint() const { return start_; }
  void setStartPoint(const OdGePoint3d& p) { start_ = p; }
  OdGePoint3d endPoint() const { return end_; }
  void setEndPoint(const OdGePoint3d& p) { end_ = p; }
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  OdGePoint3d start_, end_;
};

void dwgFields(DwgArchive& ar, OdDbLine& e);
