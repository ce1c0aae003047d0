#pragma once

// The vertices of the heavy polylines (2-D, 3-D, polygon and polyface meshes, and the face
// records of a polyface mesh). The kinds' whole home: db_vertex.cpp has their DXF groups,
// their DWG fields and their entries.
//
// Ownership: vertices are not database-resident; the polyline that owns them holds one
// reference each.

#include <vector>

#include "exchange/kit/db_object.h"
#include "exchange/kit/od_gemath.h"

class DwgArchive;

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
  // The handle the vertex's file gave it; 0 for none.
  uint64_t fileHandle() const { return fileHandle_; }
  void setFileHandle(uint64_t h) { fileHandle_ = h; }

 private:
  OdGePoint3d pos_;
  int flags_ = 0;
  uint64_t fileHandle_ = 0;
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

void dwgFields(DwgArchive& ar, OdDb2dVertex& e);
// 3-D, mesh and face-mesh vertices share one layout.
void dwgFields(DwgArchive& ar, OdDbVertex& e);
void dwgFields(DwgArchive& ar, OdDbFaceRecord& e);
