#pragma once

// Shapes: a glyph of a shape file placed like a text. The kind's whole home: db_shape.cpp
// has its DXF groups and its entry; DWG names the glyph by a number only the shape file
// knows, so its DWG records are left out.

#include "exchange/kit/entities/db_planar_entity.h"

class OdDbShape : public OdDbPlanarEntity {
  ODRX_DECLARE_MEMBERS(OdDbShape);
  OdGePoint3d position() const { return pos_; }
  void setPosition(const OdGePoint3d& p) { pos_ = p; }
  const OdString& name() const { return name_; }
  void setName(const OdString& n) { name_ = n; }
  double size() const { return size_; }
  void setSize(double s) { size_ = s; }
  double rotation() const { return rotation_; }
  void setRotation(double a) { rotation_ = a; }
  double widthFactor() const { return width_; }
  void setWidthFactor(double w) { width_ = w; }
  double oblique() const { return oblique_; }
  void setOblique(double a) { oblique_ = a; }
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  OdGePoint3d pos_;
  OdString name_;
  double size_ = 1, rotation_ = 0, width_ = 1, oblique_ = 0;
};
