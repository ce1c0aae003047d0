#pragma once

// Text entities: single-line text, attribute definitions and attributes, multi-line text,
// and the custom arc-aligned and remote text classes.
//
// Ownership: each entity owns its strings; style and arc links are ids into the database.

#include "exchange/kit/entities/db_curves.h"

namespace OdDb {
enum TextHorzMode { kTextLeft = 0, kTextCenter = 1, kTextRight = 2, kTextAlign = 3,
                    kTextMid = 4, kTextFit = 5 };
enum TextVertMode { kTextBase = 0, kTextBottom = 1, kTextVertMid = 2, kTextTop = 3 };
}  // namespace OdDb

// Extents of text laid out without the font: glyph cells `height` high and
// 0.6 * height * widthFactor wide, which bounds most stroke and TrueType fonts.
OdGeExtents3d odTextBox(const OdGePoint3d& origin, const OdGeVector3d& normal, double rotation,
                        double height, double widthFactor, size_t chars, double lines = 1,
                        double lineSpacing = 1.0);

class OdDbText : public OdDbPlanarEntity {
  ODRX_DECLARE_MEMBERS(OdDbText);
  // Position and alignment point in world coordinates (the files store them in the OCS).
  OdGePoint3d position() const { return pos_; }
  void setPosition(const OdGePoint3d& p) { pos_ = p; }
  OdGePoint3d alignmentPoint() const { return align_; }
  void setAlignmentPoint(const OdGePoint3d& p) { align_ = p; }
  const OdString& textString() const { return text_; }
  void setTextString(const OdString& s) { text_ = s; }
  OdDbObjectId textStyle() const { return style_; }
  void setTextStyle(const OdDbObjectId& id) { style_ = id; }
  double height() const { return height_; }
  // Not positive or not finite raises eInvalidInput.
  void setHeight(double h);
  double widthFactor() const { return width_; }
  void setWidthFactor(double w);
  double rotation() const { return rotation_; }
  void setRotation(double a) { rotation_ = a; }
  double oblique() const { return oblique_; }
  void setOblique(double a) { oblique_ = a; }
  bool isMirroredInX() const { return gen_ & 2; }
  bool isMirroredInY() const { return gen_ & 4; }
  void mirrorInX(bool b) { gen_ = b ? gen_ | 2 : gen_ & ~2; }
  void mirrorInY(bool b) { gen_ = b ? gen_ | 4 : gen_ & ~4; }
  OdDb::TextHorzMode horizontalMode() const { return hmode_; }
  void setHorizontalMode(OdDb::TextHorzMode m) { hmode_ = m; }
  OdDb::TextVertMode verticalMode() const { return vmode_; }
  void setVerticalMode(OdDb::TextVertMode m) { vmode_ = m; }
  bool isDefaultAlignment() const {
    return hmode_ == OdDb::kTextLeft && vmode_ == OdDb::kTextBase;
  }
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  OdGePoint3d pos_, align_;
  OdString text_;
  OdDbObjectId style_;
  double height_ = 0.2, width_ = 1, rotation_ = 0, oblique_ = 0;
  int gen_ = 0;
  OdDb::TextHorzMode hmode_ = OdDb::kTextLeft;
  OdDb::TextVertMode vmode_ = OdDb::kTextBase;
};
using OdDbTextPtr = OdSmartPtr<OdDbText>;

class OdDbAttributeDefinition : public OdDbText {
  ODRX_DECLARE_MEMBERS(OdDbAttributeDefinition);
  const OdString& tag() const { return tag_; }
  void setTag(const OdString& t) { tag_ = t; }
  const OdString& prompt() const { return prompt_; }
  void setPrompt(const OdString& p) { prompt_ = p; }
  // The default value is the text string.
  bool isInvisible() const { return flags_ & 1; }
  void setInvisible(bool b) { flags_ = b ? flags_ | 1 : flags_ & ~1; }
  bool isConstant() const { return flags_ & 2; }
  bool isVerifiable() const { return flags_ & 4; }
  bool isPreset() const { return flags_ & 8; }
  int attributeFlags() const { return flags_; }
  void setAttributeFlags(int f) { flags_ = f; }

 private:
  OdString tag_, prompt_;
  int flags_ = 0;
};

class OdDbAttribute : public OdDbText {
  ODRX_DECLARE_MEMBERS(OdDbAttribute);
  const OdString& tag() const { return tag_; }
  void setTag(const OdString& t) { tag_ = t; }
  bool isInvisible() const { return flags_ & 1; }
  void setInvisible(bool b) { flags_ = b ? flags_ | 1 : flags_ & ~1; }
  bool isConstant() const { return flags_ & 2; }
  int attributeFlags() const { return flags_; }
  void setAttributeFlags(int f) { flags_ = f; }

 private:
  OdString tag_;
  int flags_ = 0;
};
using OdDbAttributePtr = OdSmartPtr<OdDbAttribute>;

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
