#pragma once

// Circles and arcs. The kinds' whole home: db_circle.cpp has their DXF groups, their DWG
// fields and their entries.
//
// Ownership: the entity owns its values; the database owns it once it is appended.

#include "exchange/kit/entities/db_planar_entity.h"

class DwgArchive;

class OdDbCircle : public OdDbPlanarEntity {
  ODRX_DECLARE_MEMBERS(OdDbCircle);
  // World coordinates.
  OdGePoint3d center() const { return center_; }
  void setCenter(const OdGePoint3d& p) { center_ = p; }
  double radius() const { return radius_; }
  // Not positive or not finite raises eInvalidInput.
  void setRadius(double r);
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  OdGePoint3d center_;
  double radius_ = 1;
};

// An arc counter-clockwise about its normal from the start to the end angle (radians,
// measured in the OCS of the normal).
class OdDbArc : public OdDbCircle {
  ODRX_DECLARE_MEMBERS(OdDbArc);
  double startAngle() const { return start_; }
  void setStartAngle(double a) { start_ = a; }
  double endAngle() const { return end_; }
  void setEndAngle(double a) { end_ = a; }
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  double start_ = 0, end_ = 0;
};

void dwgFields(DwgArchive& ar, OdDbCircle& e);
void dwgFields(DwgArchive& ar, OdDbArc& e);
