#pragma once

// Feature control frames (geometric tolerances), with the dimension style's values. The
// kind's whole home: db_fcf.cpp has its DXF groups, its DWG fields and its entry.
//
// Ownership: the entity owns its points and texts; its style is a database id.

#include "exchange/kit/entities/db_dimension.h"

class DwgArchive;

// A feature control frame (geometric tolerance).
class OdDbFcf : public OdDbDimStyled {
  ODRX_DECLARE_MEMBERS(OdDbFcf);
  OdGePoint3d location() const { return loc_; }
  void setLocation(const OdGePoint3d& p) { loc_ = p; }
  OdGeVector3d direction() const { return dir_; }
  void setDirection(const OdGeVector3d& d) { dir_ = odNormalized(d); }
  OdGeVector3d normal() const { return normal_; }
  void setNormal(const OdGeVector3d& n) { normal_ = odNormalized(n); }
  const OdString& text() const { return text_; }
  void setText(const OdString& s) { text_ = s; }
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  OdGePoint3d loc_;
  OdGeVector3d dir_{1, 0, 0}, normal_{0, 0, 1};
  OdString text_;
};

void dwgFields(DwgArchive& ar, OdDbFcf& e);
