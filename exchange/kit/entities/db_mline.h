#pragma once

// Multilines: parallel lines along a path of vertices, drawn by a multiline style. The
// kind's whole home: db_mline.cpp has its DXF groups, its DWG fields and its entry.
//
// Ownership: the entity owns its vertices; its style is known by name.

#include <cstdint>
#include <vector>

#include "exchange/kit/db_object.h"
#include "exchange/kit/od_gemath.h"

class DwgArchive;

class OdDbMline : public OdDbEntity {
  ODRX_DECLARE_MEMBERS(OdDbMline);
  const std::vector<OdGePoint3d>& vertices() const { return verts_; }
  void setVertices(std::vector<OdGePoint3d> v) { verts_ = std::move(v); }
  double scale() const { return scale_; }
  void setScale(double s) { scale_ = s; }
  int justification() const { return just_; }
  void setJustification(int j) { just_ = j; }
  bool isClosed() const { return closed_; }
  void setClosed(bool b) { closed_ = b; }
  OdGeVector3d normal() const { return normal_; }
  void setNormal(const OdGeVector3d& n) { normal_ = odNormalized(n); }
  const OdString& styleName() const { return style_; }
  void setStyleName(const OdString& s) { style_ = s; }
  // What the files keep of each vertex beside its position, which readers draw from: the
  // direction of the segment that starts there, the miter its lines are offset along, and
  // for each line of the style its segment parameters (offset along the miter, then dash
  // breaks) and its fill parameters. Kept as read. When not every vertex has them, whole
  // (a multiline the kit made, or a file that left them out), the writers derive them for
  // the lines of the style the multiline is written with.
  struct Segment {
    OdGeVector3d direction, miter;
    std::vector<std::vector<double>> params, fills;
  };
  const std::vector<Segment>& segments() const { return segs_; }
  void setSegments(std::vector<Segment> s) { segs_ = std::move(s); }
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  std::vector<OdGePoint3d> verts_;
  double scale_ = 1;
  int just_ = 0;
  bool closed_ = false;
  OdGeVector3d normal_{0, 0, 1};
  OdString style_;
  std::vector<Segment> segs_;
};

// The multiline's style is named by a handle; `style` receives it (writing, gives it).
void dwgFields(DwgArchive& ar, OdDbMline& e, uint64_t& style);
