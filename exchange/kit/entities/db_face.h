#pragma once

// 3-D faces. The kind's whole home: db_face.cpp has its DXF groups, its DWG fields and its
// entry.
//
// Ownership: the entity owns its corners; the database owns it once it is appended.

#include "exchange/kit/db_object.h"
#include "exchange/kit/od_gemath.h"

class DwgArchive;

// A 3-D face: four world corners and which edges are hidden.
class OdDbFace : public OdDbEntity {
  ODRX_DECLARE_MEMBERS(OdDbFace);
  void getVertexAt(int i, OdGePoint3d& p) const;
  void setVertexAt(int i, const OdGePoint3d& p);
  bool isEdgeVisibleAt(int i) const;
  void makeEdgeVisibleAt(int i) { setEdge(i, true); }
  void makeEdgeInvisibleAt(int i) { setEdge(i, false); }
  // Bit i set: edge i hidden (DXF group 70).
  int invisibleEdgeFlags() const { return hidden_; }
  void setInvisibleEdgeFlags(int f) { hidden_ = f & 15; }
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  void setEdge(int i, bool visible);
  OdGePoint3d pts_[4];
  int hidden_ = 0;
};

void dwgFields(DwgArchive& ar, OdDbFace& e);
