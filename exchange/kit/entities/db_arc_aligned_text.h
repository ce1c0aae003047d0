#pragma once

// Text laid along an arc, a class the CLASSES section declares. The kind's whole home:
// db_arc_aligned_text.cpp has its DXF groups and its entry; DWG has no record of it (the
// writer puts single-line texts in its place).
//
// Ownership: the entity owns its string; style and arc are ids into the database.

#include "exchange/kit/entities/db_planar_entity.h"

// Text laid along an arc; it follows the arc entity it is bound to.
class OdDbArcAlignedText : public OdDbEntity {
  ODRX_DECLARE_MEMBERS(OdDbArcAlignedText);
  enum Alignment { kFit = 1, kLeft = 2, kRight = 3, kCenter = 4 };
  const OdString& textString() const { return text_; }
  void setTextString(const OdString& s) { text_ = s; }
  OdDbObjectId textStyle() const { return style_; }
  void setTextStyle(const OdDbObjectId& id) { style_ = id; }
  OdDbObjectId arcId() const { return arc_; }
  void setArcId(const OdDbObjectId& id) { arc_ = id; }
  OdGePoint3d center() const { return center_; }
  void setCenter(const OdGePoint3d& p) { center_ = p; }
  double radius() const { return radius_; }
  void setRadius(double r) { radius_ = r; }
  double startAngle() const { return start_; }
  double endAngle() const { return end_; }
  void setStartAngle(double a) { start_ = a; }
  void setEndAngle(double a) { end_ = a; }
  OdGeVector3d normal() const { return normal_; }
  void setNormal(const OdGeVector3d& n) { normal_ = odNormalized(n); }
  double textSize() const { return size_; }
  void setTextSize(double s) { size_ = s; }
  double xScale() const { return xscale_; }
  void setXScale(double s) { xscale_ = s; }
  double charSpacing() const { return spacing_; }
  void setCharSpacing(double s) { spacing_ = s; }
  double offsetFromArc() const { return offset_; }
  void setOffsetFromArc(double d) { offset_ = d; }
  double rightOffset() const { return right_; }
  void setRightOffset(double d) { right_ = d; }
  double leftOffset() const { return left_; }
  void setLeftOffset(double d) { left_ = d; }
  bool isReversedCharOrder() const { return reversed_; }
  void setReversedCharOrder(bool b) { reversed_ = b; }
  Alignment alignment() const { return align_; }
  // 1..4; others raise eInvalidInput.
  void setAlignment(int a);
  // Text on the convex (1) or concave (2) side of the arc.
  int textPosition() const { return side_; }
  void setTextPosition(int p) { side_ = p; }
  // Outward from the centre (1) or inward (2).
  int textDirection() const { return dirn_; }
  void setTextDirection(int d) { dirn_ = d; }
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  OdString text_;
  OdDbObjectId style_, arc_;
  OdGePoint3d center_;
  OdGeVector3d normal_{0, 0, 1};
  double radius_ = 1, start_ = 0, end_ = 0, size_ = 1, xscale_ = 1, spacing_ = 0, offset_ = 0,
         right_ = 0, left_ = 0;
  bool reversed_ = false;
  Alignment align_ = kFit;
  int side_ = 1, dirn_ = 1;
};
