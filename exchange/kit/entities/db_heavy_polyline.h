#pragma once

// The heavy polylines: 2-D and 3-D polylines, polygon meshes and polyface meshes, each made
// of vertex sub-entities (db_vertex.h). The kinds' whole home: db_heavy_polyline.cpp has
// their DXF groups, their DWG fields and their entries.
//
// Ownership: a heavy polyline owns its vertices (one reference each) and frees them with
// itself; vertices are not database-resident and are reached through the vertex iterator.

#include <vector>

#include "exchange/kit/entities/db_face.h"
#include "exchange/kit/entities/db_vertex.h"

class DwgArchive;
struct DwgOwned;

// What the heavy kinds share: the vertex list and the closed flag.
class OdDbHeavyPolyline : public OdDbEntity {
  ODRX_DECLARE_MEMBERS(OdDbHeavyPolyline);
  OdDbVertexIterator vertexIterator() const { return OdDbVertexIterator(verts_); }
  // Takes one reference on `v`. A vertex of the wrong kind raises eInvalidInput.
  void appendVertex(const OdDbVertexPtr& v);
  size_t numVertices() const { return verts_.size(); }
  const std::vector<OdDbVertexPtr>& vertices() const { return verts_; }
  // DXF POLYLINE flags (group 70).
  int polylineFlags() const { return flags_; }
  void setPolylineFlags(int f) { flags_ = f; }
  bool isClosed() const { return flags_ & 1; }
  void makeClosed() { flags_ |= 1; }
  void makeOpen() { flags_ &= ~1; }
  void subSetColor(const OdCmColor& c) override;
  // The handle the file gave the vertices' sequence end; 0 for none.
  uint64_t seqendFileHandle() const { return seqend_; }
  void setSeqendFileHandle(uint64_t h) { seqend_ = h; }
  void fileFollowers(FileFollowers& out) const override;

 protected:
  virtual bool acceptsVertex(const OdDbVertex* v) const = 0;
  std::vector<OdDbVertexPtr> verts_;
  int flags_ = 0;
  uint64_t seqend_ = 0;
};

class OdDb2dPolyline : public OdDbHeavyPolyline {
  ODRX_DECLARE_MEMBERS(OdDb2dPolyline);
  double elevation() const { return elevation_; }
  void setElevation(double e) { elevation_ = e; }
  OdGeVector3d normal() const { return normal_; }
  void setNormal(const OdGeVector3d& n) { normal_ = odNormalized(n); }
  double thickness() const { return thickness_; }
  void setThickness(double t) { thickness_ = t; }
  double defaultStartWidth() const { return sw_; }
  double defaultEndWidth() const { return ew_; }
  void setDefaultWidths(double s, double e) { sw_ = s, ew_ = e; }
  OdDb::Poly2dType polyType() const;
  // A vertex position in world coordinates: the OCS point at the polyline's elevation.
  OdGePoint3d vertexPosition(const OdDb2dVertex& v) const;
  int getGeomExtents(OdGeExtents3d& ext) const override;

 protected:
  bool acceptsVertex(const OdDbVertex* v) const override;

 private:
  double elevation_ = 0, thickness_ = 0, sw_ = 0, ew_ = 0;
  OdGeVector3d normal_{0, 0, 1};
};

class OdDb3dPolyline : public OdDbHeavyPolyline {
  ODRX_DECLARE_MEMBERS(OdDb3dPolyline);
  int getGeomExtents(OdGeExtents3d& ext) const override;

 protected:
  bool acceptsVertex(const OdDbVertex* v) const override;
};

class OdDbPolygonMesh : public OdDbHeavyPolyline {
  ODRX_DECLARE_MEMBERS(OdDbPolygonMesh);
  int mSize() const { return m_; }
  int nSize() const { return n_; }
  void setMSize(int m) { m_ = m; }
  void setNSize(int n) { n_ = n; }
  int mSurfaceDensity() const { return md_; }
  int nSurfaceDensity() const { return nd_; }
  void setMSurfaceDensity(int d) { md_ = d; }
  void setNSurfaceDensity(int d) { nd_ = d; }
  bool isMClosed() const { return flags_ & 1; }
  bool isNClosed() const { return flags_ & 32; }
  int getGeomExtents(OdGeExtents3d& ext) const override;

 protected:
  bool acceptsVertex(const OdDbVertex* v) const override;

 private:
  int m_ = 0, n_ = 0, md_ = 0, nd_ = 0;
};

class OdDbPolyFaceMesh : public OdDbHeavyPolyline {
  ODRX_DECLARE_MEMBERS(OdDbPolyFaceMesh);
  int numVertices() const;
  int numFaces() const;
  // Each face record as a 3-D face (invisible edges from negative indexes). Face records
  // that name a missing vertex are left out.
  std::vector<OdSmartPtr<OdDbFace>> explode() const;
  int getGeomExtents(OdGeExtents3d& ext) const override;

 protected:
  bool acceptsVertex(const OdDbVertex* v) const override;
};

void dwgFields(DwgArchive& ar, OdDb2dPolyline& e, DwgOwned& owned);
void dwgFields(DwgArchive& ar, OdDb3dPolyline& e, DwgOwned& owned);
void dwgFields(DwgArchive& ar, OdDbPolygonMesh& e, DwgOwned& owned);
void dwgFields(DwgArchive& ar, OdDbPolyFaceMesh& e, DwgOwned& owned);
