#pragma once

// Ellipses and elliptical arcs. The kind's whole home: db_ellipse.cpp has its DXF
// groups, its DWG fields and its entry.
//
// Ownership: the entity owns its values; the database owns it once it is appended.

#include <vector>

#include "exchange/kit/db_object.h"
#include "exchange/kit/od_gemath.h"

class DwgArchive;

class OdDbEllipse : public OdDbEntity {
  ODRX_DECLARE_MEMBERS(OdDbEllipse);
  OdGePoint3d center() const { return center_; }
  OdGeVector3d normal() const { return normal_; }
  OdGeVector3d majorAxis() const { return major_; }
  OdGeVector3d minorAxis() const;
  double radiusRatio() const { return ratio_; }
  double minorLength() const { return odLength(major_) * ratio_; }
  // Parameters in radians; 0 and 2 pi for a whole ellipse.
  double startAngle() const { return start_; }
  double endAngle() const { return end_; }
  // Ratio outside (0, 1] or a zero axis raises eInvalidInput.
  void set(const OdGePoint3d& center, const OdGeVector3d& normal, const OdGeVector3d& majorAxis,
           double radiusRatio, double startAngle = 0, double endAngle = 6.283185307179586);
  void setStartAngle(double a) { start_ = a; }
  void setEndAngle(double a) { end_ = a; }
  bool isClosed() const;
  OdGePoint3d pointAtParam(double t) const;
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  OdGePoint3d center_;
  OdGeVector3d normal_{0, 0, 1}, major_{1, 0, 0};
  double ratio_ = 1, start_ = 0, end_ = 6.283185307179586;
};

void dwgFields(DwgArchive& ar, OdDbEllipse& e);
