#pragma once

// Multi-line text: contents with format codes, wrapped to a reference width. The kind's
// whole home: db_mtext.cpp has its DXF groups, its DWG fields and its entry.
//
// Ownership: the entity owns its contents; the style is an id into the database.

#include "exchange/kit/entities/db_text.h"

namespace OdDb {
enum LineSpacingStyle { kAtLeast = 1, kExactly = 2 };
}

class OdDbMText : public OdDbEntity {
  ODRX_DECLARE_MEMBERS(OdDbMText);
  enum AttachmentPoint { kTopLeft = 1, kTopCenter, kTopRight, kMiddleLeft, kMiddleCenter,
                         kMiddleRight, kBottomLeft, kBottomCenter, kBottomRight };
  // World coordinates.
  OdGePoint3d location() const { return loc_; }
  void setLocation(const OdGePoint3d& p) { loc_ = p; }
  OdGeVector3d normal() const { return normal_; }
  void setNormal(const OdGeVector3d& n) { normal_ = odNormalized(n); }
  // The text's x direction in world coordinates.
  OdGeVector3d direction() const;
  void setDirection(const OdGeVector3d& d) { dir_ = d; }
  // Rotation about the normal, measured from the OCS x axis.
  double rotation() const;
  void setRotation(double a);
  // Text with its format codes ("\P" new paragraph, "{\fArial;...}", ...).
  const OdString& contents() const { return contents_; }
  void setContents(const OdString& s) { contents_ = s; }
  // The contents without format codes, paragraphs as "\n".
  OdString text() const;
  OdDbObjectId textStyle() const { return style_; }
  void setTextStyle(const OdDbObjectId& id) { style_ = id; }
  double textHeight() const { return height_; }
  void setTextHeight(double h);
  // The reference (wrapping) width; 0 for no wrapping.
  double width() const { return width_; }
  void setWidth(double w) { width_ = w; }
  double height() const { return refHeight_; }
  void setHeight(double h) { refHeight_ = h; }
  AttachmentPoint attachment() const { return attach_; }
  // Values outside 1..9 raise eInvalidInput.
  void setAttachment(int a);
  OdDb::LineSpacingStyle lineSpacingStyle() const { return spacingStyle_; }
  void setLineSpacingStyle(OdDb::LineSpacingStyle s) { spacingStyle_ = s; }
  double lineSpacingFactor() const { return spacing_; }
  // 0.25..4 as the formats allow; outside raises eInvalidInput.
  void setLineSpacingFactor(double f);
  int flowDirection() const { return flow_; }
  void setFlowDirection(int f) { flow_ = f; }
  // The laid-out size: as stored by the file when known, else estimated from the text.
  double actualWidth() const;
  double actualHeight() const;
  void setActualSize(double w, double h) { actualW_ = w, actualH_ = h; }
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  OdGePoint3d loc_;
  OdGeVector3d normal_{0, 0, 1}, dir_{1, 0, 0};
  OdString contents_;
  OdDbObjectId style_;
  double height_ = 0.2, width_ = 0, refHeight_ = 0, spacing_ = 1, actualW_ = 0, actualH_ = 0;
  AttachmentPoint attach_ = kTopLeft;
  OdDb::LineSpacingStyle spacingStyle_ = OdDb::kAtLeast;
  int flow_ = 1;
};
using OdDbMTextPtr = OdSmartPtr<OdDbMText>;

void dwgFields(DwgArchive& ar, OdDbMText& e);
