#pragma once

// The light-weight polyline: one entity with its vertex array. The kind's whole home:
// db_polyline.cpp has its DXF groups, its DWG fields and its entry.
//
// Ownership: the entity owns its vertex array; the database owns it once it is appended.

#include <vector>

#include "exchange/kit/db_object.h"
#include "exchange/kit/od_gemath.h"

class DwgArchive;

class OdDbPolyline : public OdDbEntity {
  ODRX_DECLARE_MEMBERS(OdDbPolyline);
  unsigned numVerts() const { return static_cast<unsigned>(verts_.size()); }
  // Inserts a vertex before `index` (numVerts() appends). A width of -1 means none given.
  void addVertexAt(unsigned index, const OdGePoint2d& pt, double bulge = 0,
                   double startWidth = -1, double endWidth = -1);
  void removeVertexAt(unsigned index);
  // Index checks raise eInvalidIndex.
  void getPointAt(unsigned index, OdGePoint2d& pt) const;
  void getPointAt(unsigned index, OdGePoint3d& pt) const;  // world coordinates
  double getBulgeAt(unsigned index) const;
  void setBulgeAt(unsigned index, double bulge);
  void getWidthsAt(unsigned index, double& startWidth, double& endWidth) const;
  bool isClosed() const { return closed_; }
  void setClosed(bool b) { closed_ = b; }
  double elevation() const { return elevation_; }
  void setElevation(double e) { elevation_ = e; }
  OdGeVector3d normal() const { return normal_; }
  void setNormal(const OdGeVector3d& n) { normal_ = odNormalized(n); }
  double thickness() const { return thickness_; }
  void setThickness(double t) { thickness_ = t; }
  // The constant width; -1 when the vertices carry their own widths.
  double getConstantWidth() const { return constWidth_; }
  void setConstantWidth(double w);
  bool hasWidth() const;
  bool hasBulges() const;
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  struct Vertex {
    OdGePoint2d pt;
    double bulge = 0, startWidth = -1, endWidth = -1;
  };
  const Vertex& at(unsigned i) const;
  std::vector<Vertex> verts_;
  bool closed_ = false;
  double elevation_ = 0, thickness_ = 0, constWidth_ = 0;
  OdGeVector3d normal_{0, 0, 1};
};
using OdDbPolylinePtr = OdSmartPtr<OdDbPolyline>;

void dwgFields(DwgArchive& ar, OdDbPolyline& e);

// Adds a bulge segment's box (ends and the arc's axis crossings) in OCS coordinates; the
// 2-D polylines share it.
void odAddBulgeExtents(OdGeExtents3d& ext, const OdGeOcs& ocs, const OdGePoint2d& a,
                       const OdGePoint2d& b, double bulge, double z);
