#pragma once

// A leader: a path of vertices to an annotation, with the dimension style's values. The
// kind's whole home: db_leader.cpp has its DXF groups, its DWG fields and its entry.
//
// Ownership: the entity owns its vertices; its style and annotation are database ids.

#include "exchange/kit/entities/db_dimension.h"

class DwgArchive;

class OdDbLeader : public OdDbDimStyled {
  ODRX_DECLARE_MEMBERS(OdDbLeader);
  int numVertices() const { return static_cast<int>(verts_.size()); }
  // Index checks raise eInvalidIndex.
  OdGePoint3d vertexAt(int i) const;
  void appendVertex(const OdGePoint3d& p) { verts_.push_back(p); }
  void setVertices(std::vector<OdGePoint3d> v) { verts_ = std::move(v); }
  const std::vector<OdGePoint3d>& vertices() const { return verts_; }
  bool isSplined() const { return splined_; }
  void setToSplineLeader() { splined_ = true; }
  void setToStraightLeader() { splined_ = false; }
  bool hasArrowHead() const { return arrow_; }
  void enableArrowHead() { arrow_ = true; }
  void disableArrowHead() { arrow_ = false; }
  OdGeVector3d normal() const { return normal_; }
  void setNormal(const OdGeVector3d& n) { normal_ = odNormalized(n); }
  OdDbObjectId annotationObjId() const { return annotation_; }
  void setAnnotationObjId(const OdDbObjectId& id) { annotation_ = id; }
  int getGeomExtents(OdGeExtents3d& ext) const override;

  // What a file holds of a leader beyond its path, kept so that a save gives it back.
  struct Layout {
    int annotationType = 3;  // 0 text, 1 tolerance, 2 block reference, 3 none
    bool hookOnXDir = false, hookLine = false;
    double boxHeight = 0, boxWidth = 0;  // the annotation's box (DWG up to 2007)
    OdGeVector3d xDir{1, 0, 0};
    // Of the last vertex from the block reference (DXF 212) and from the annotation (213,
    // which DWG holds from R14 on).
    OdGeVector3d blockOffset, annotationOffset;
    bool operator==(const Layout&) const = default;
  };
  const Layout& layout() const { return layout_; }
  void setLayout(const Layout& l) { layout_ = l; }
  // The annotation, while the drawing still holds it.
  bool hasAnnotation() const { return annotation_.isValid() && !annotation_.isErased(); }
  // The kind written: none without an annotation, text when the file's said none but one
  // was given since.
  int writtenAnnotationType() const {
    if (!hasAnnotation()) return 3;
    return layout_.annotationType == 3 ? 0 : layout_.annotationType;
  }

 private:
  std::vector<OdGePoint3d> verts_;
  bool splined_ = false, arrow_ = true;
  OdGeVector3d normal_{0, 0, 1};
  OdDbObjectId annotation_;
  Layout layout_;
};

void dwgFields(DwgArchive& ar, OdDbLeader& e);
