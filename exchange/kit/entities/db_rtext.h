#pragma once

// Remote text, a class the CLASSES section declares. The kind's whole home: db_rtext.cpp
// has its DXF groups and its entry; DWG has no record of it (the writer puts a single-line
// text in its place).
//
// Ownership: the entity owns its contents; the style is an id into the database.

#include "exchange/kit/entities/db_text.h"

// Remote text: its contents come from a file or are an expression evaluated on display.
class OdDbRText : public OdDbEntity {
  ODRX_DECLARE_MEMBERS(OdDbRText);
  OdGePoint3d point() const { return pos_; }
  void setPoint(const OdGePoint3d& p) { pos_ = p; }
  OdGeVector3d normal() const { return normal_; }
  void setNormal(const OdGeVector3d& n) { normal_ = odNormalized(n); }
  double rotation() const { return rotation_; }
  void setRotation(double a) { rotation_ = a; }
  double height() const { return height_; }
  void setHeight(double h) { height_ = h; }
  OdDbObjectId textStyle() const { return style_; }
  void setTextStyle(const OdDbObjectId& id) { style_ = id; }
  // A file name (when not an expression) or the expression itself.
  const OdString& contents() const { return contents_; }
  void setContents(const OdString& s) { contents_ = s; }
  // Flags: 1 the contents are an expression (else a file name), 2 inline MText codes are
  // interpreted.
  int flags() const { return flags_; }
  void setFlags(int f) { flags_ = f; }
  bool isStringExpression() const { return flags_ & 1; }
  bool isEnabled() const { return flags_ & 2; }
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  OdGePoint3d pos_;
  OdGeVector3d normal_{0, 0, 1};
  double rotation_ = 0, height_ = 1;
  OdDbObjectId style_;
  OdString contents_;
  int flags_ = 0;
};
