#pragma once

// Single-line text, attribute definitions and attributes. The kinds' whole home:
// db_text.cpp has their DXF groups, their DWG fields and their entries.
//
// Ownership: each entity owns its strings; the style is an id into the database.

#include "exchange/kit/entities/db_planar_entity.h"

class DwgArchive;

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
// The cell width of that estimate, as a share of the height.
constexpr double kOdTextCharWidth = 0.6;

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
  // The handle the attribute's file gave it; 0 for none.
  uint64_t fileHandle() const { return fileHandle_; }
  void setFileHandle(uint64_t h) { fileHandle_ = h; }

 private:
  OdString tag_;
  int flags_ = 0;
  uint64_t fileHandle_ = 0;
};
using OdDbAttributePtr = OdSmartPtr<OdDbAttribute>;

void dwgFields(DwgArchive& ar, OdDbText& e);
void dwgFields(DwgArchive& ar, OdDbAttribute& e);
void dwgFields(DwgArchive& ar, OdDbAttributeDefinition& e);
