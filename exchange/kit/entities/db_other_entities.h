#pragma once

// Entities kept mostly as data: modeler entities (regions, 3-D solids, bodies: their ACIS
// data kept as text) and multilines; and the kinds with a home of their own: raster images
// and wipeouts, OLE frames, proxies and shapes.
//
// Ownership: each entity owns its data by value.

#include <cstdint>
#include <vector>

#include "exchange/kit/entities/db_curves.h"
#include "exchange/kit/entities/db_ole2frame.h"
#include "exchange/kit/entities/db_proxy_entity.h"
#include "exchange/kit/entities/db_raster_image.h"
#include "exchange/kit/entities/db_shape.h"

// Regions, 3-D solids and bodies keep their modeler data (ACIS text lines) as read.
class OdDbModelerEntity : public OdDbEntity {
  ODRX_DECLARE_MEMBERS(OdDbModelerEntity);
  int modelerVersion() const { return version_; }
  void setModelerVersion(int v) { version_ = v; }
  const std::vector<OdString>& acisData() const { return sat_; }
  void setAcisData(std::vector<OdString> lines) { sat_ = std::move(lines); }
  // Binary modeler data (newer files keep it in an object); kept as bytes.
  const std::vector<uint8_t>& binaryData() const { return sab_; }
  void setBinaryData(std::vector<uint8_t> d) { sab_ = std::move(d); }

 private:
  int version_ = 1;
  std::vector<OdString> sat_;
  std::vector<uint8_t> sab_;
};

class OdDbRegion : public OdDbModelerEntity {
  ODRX_DECLARE_MEMBERS(OdDbRegion);
  // The boundary edges as lines, circles, arcs and ellipses carrying the region's common
  // data; edges of kinds the kit cannot read (splines, binary-only data) are left out.
  std::vector<OdDbEntityPtr> explode() const;
};
class OdDb3dSolid : public OdDbModelerEntity {
  ODRX_DECLARE_MEMBERS(OdDb3dSolid);
};
class OdDbBody : public OdDbModelerEntity {
  ODRX_DECLARE_MEMBERS(OdDbBody);
};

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
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  std::vector<OdGePoint3d> verts_;
  double scale_ = 1;
  int just_ = 0;
  bool closed_ = false;
  OdGeVector3d normal_{0, 0, 1};
  OdString style_;
};
