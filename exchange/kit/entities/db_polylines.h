#pragma once

// Polylines: the light-weight polyline with its vertex array, and the heavy kinds (2-D and
// 3-D polylines, polygon meshes, polyface meshes) made of vertex sub-entities.
//
// Ownership: a heavy polyline owns its vertices (one reference each) and frees them with
// itself; vertices are not database-resident and are reached through the vertex iterator.

#include <vector>

#include "exchange/kit/entities/db_curves.h"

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

namespace OdDb {
enum Vertex2dType { k2dVertex = 0, k2dSplineCtlVertex = 1, k2dSplineFitVertex = 2,
                    k2dCurveFitVertex = 3 };
enum Vertex3dType { k3dSimpleVertex = 0, k3dControlVertex = 1, k3dFitVertex = 2 };
enum Poly2dType { k2dSimplePoly = 0, k2dFitCurvePoly = 1, k2dQuadSplinePoly = 2,
                  k2dCubicSplinePoly = 3 };
enum PolyMeshType { kSimpleMesh = 0, kQuadSurfaceMesh = 5, kCubicSurfaceMesh = 6,
                    kBezierSurfaceMesh = 8 };
}  // namespace OdDb

// A vertex of any heavy polyline; the DXF VERTEX flags (group 70) keep its role.
class OdDbVertex : public OdDbEntity {
  ODRX_DECLARE_MEMBERS(OdDbVertex);
  OdGePoint3d position() const { return pos_; }
  void setPosition(const OdGePoint3d& p) { pos_ = p; }
  int vertexFlags() const { return flags_; }
  void setVertexFlags(int f) { flags_ = f; }

 private:
  OdGePoint3d pos_;
  int flags_ = 0;
};
using OdDbVertexPtr = OdSmartPtr<OdDbVertex>;

// A 2-D polyline vertex: its position is in the OCS of the polyline (z is the elevation).
class OdDb2dVertex : public OdDbVertex {
  ODRX_DECLARE_MEMBERS(OdDb2dVertex);
  OdDb::Vertex2dType vertexType() const;
  double bulge() const { return bulge_; }
  void setBulge(double b) { bulge_ = b; }
  double startWidth() const { return sw_; }
  double endWidth() const { return ew_; }
  void setStartWidth(double w) { sw_ = w; }
  void setEndWidth(double w) { ew_ = w; }
  double tangent() const { return tangent_; }
  void setTangent(double t) { tangent_ = t; }

 private:
  double bulge_ = 0, sw_ = 0, ew_ = 0, tangent_ = 0;
};

class OdDb3dPolylineVertex : public OdDbVertex {
  ODRX_DECLARE_MEMBERS(OdDb3dPolylineVertex);
  OdDb::Vertex3dType vertexType() const;
};

class OdDbPolygonMeshVertex : public OdDbVertex {
  ODRX_DECLARE_MEMBERS(OdDbPolygonMeshVertex);
};

class OdDbPolyFaceMeshVertex : public OdDbVertex {
  ODRX_DECLARE_MEMBERS(OdDbPolyFaceMeshVertex);
};

// A face of a polyface mesh: four 1-based vertex indexes, negative for a hidden edge, 0 for
// an unused corner.
class OdDbFaceRecord : public OdDbVertex {
  ODRX_DECLARE_MEMBERS(OdDbFaceRecord);
  int getVertexAt(int i) const;
  void setVertexAt(int i, int index);

 private:
  int idx_[4] = {0, 0, 0, 0};
};

// Walks a polyline's vertices in order, skipping erased ones.
class OdDbVertexIterator {
 public:
  explicit OdDbVertexIterator(std::vector<OdDbVertexPtr> verts);
  void start() { pos_ = 0, skip(); }
  bool done() const { return pos_ >= verts_.size(); }
  void step() { ++pos_, skip(); }
  OdDbVertexPtr entity() const { return done() ? OdDbVertexPtr() : verts_[pos_]; }

 private:
  void skip();
  std::vector<OdDbVertexPtr> verts_;
  size_t pos_ = 0;
};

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

 protected:
  virtual bool acceptsVertex(const OdDbVertex* v) const = 0;
  std::vector<OdDbVertexPtr> verts_;
  int flags_ = 0;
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
