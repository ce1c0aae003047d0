#pragma once

// The seven dimension kinds. Their style values are the dimension style's, changed by the
// entity's own overrides, which travel as the "ACAD" application's "DSTYLE" extended data.
// The kinds' whole home: db_dimension.cpp has their DXF groups, their DWG fields and their
// entries.
//
// Ownership: each entity owns its points and texts; style and block are database ids.

#include <cstdint>
#include <vector>

#include "exchange/kit/db_dimvars.h"
#include "exchange/kit/entities/db_curves.h"

class DwgArchive;

// What the dimension-like kinds share: the style and its effective values.
class OdDbDimStyled : public OdDbEntity {
  ODRX_DECLARE_MEMBERS(OdDbDimStyled);
  OdDbObjectId dimensionStyle() const { return style_; }
  void setDimensionStyle(const OdDbObjectId& id) { style_ = id; }
  // The style's values with this entity's overrides applied (the database's current set
  // when the style is missing).
  OdDbDimVars effectiveDimVars() const;
  // Stores `overrides` as this entity's overrides, replacing earlier ones.
  void setDimVarOverrides(
      const std::vector<std::pair<OdDimVar, OdDbDimVars::Value>>& overrides);
  double dimscale() const { return effectiveDimVars().getDouble(OdDimVar::DIMSCALE); }
  double dimasz() const { return effectiveDimVars().getDouble(OdDimVar::DIMASZ); }
  double dimtxt() const { return effectiveDimVars().getDouble(OdDimVar::DIMTXT); }
  double dimgap() const { return effectiveDimVars().getDouble(OdDimVar::DIMGAP); }
  int dimtad() const { return effectiveDimVars().getInt(OdDimVar::DIMTAD); }
  OdCmColor dimclrd() const;
  OdCmColor dimclrt() const;
  OdDbObjectId dimtxsty() const { return effectiveDimVars().getId(OdDimVar::DIMTXSTY); }
  OdDbObjectId dimldrblk() const { return effectiveDimVars().getId(OdDimVar::DIMLDRBLK); }

 private:
  OdDbObjectId style_;
};

class OdDbDimension : public OdDbDimStyled {
  ODRX_DECLARE_MEMBERS(OdDbDimension);
  // Kinds as DXF group 70 numbers them (low three bits).
  enum Kind { kRotated = 0, kAligned = 1, kAngular2Line = 2, kDiameter = 3, kRadius = 4,
              kAngular3Point = 5, kOrdinate = 6 };
  virtual Kind kind() const = 0;
  // The anonymous block that shows the dimension.
  OdDbObjectId dimBlockId() const { return block_; }
  void setDimBlockId(const OdDbObjectId& id) { block_ = id; }
  // The user's text: "" shows the measurement, "<>" stands for it inside other text.
  const OdString& dimensionText() const { return text_; }
  void setDimensionText(const OdString& s) { text_ = s; }
  // World coordinates.
  OdGePoint3d textPosition() const { return textPos_; }
  void setTextPosition(const OdGePoint3d& p) { textPos_ = p; }
  // Where copies of the dimension (baseline, continued) are inserted; world coordinates.
  OdGePoint3d dimBlockPosition() const { return blockPos_; }
  void setDimBlockPosition(const OdGePoint3d& p) { blockPos_ = p; }
  bool isUsingDefaultTextPosition() const { return defaultTextPos_; }
  void useDefaultTextPosition() { defaultTextPos_ = true; }
  void useSetTextPosition() { defaultTextPos_ = false; }
  double textRotation() const { return textRotation_; }
  void setTextRotation(double a) { textRotation_ = a; }
  double horizontalRotation() const { return hRotation_; }
  void setHorizontalRotation(double a) { hRotation_ = a; }
  OdGeVector3d normal() const { return normal_; }
  void setNormal(const OdGeVector3d& n) { normal_ = odNormalized(n); }
  int attachment() const { return attach_; }
  void setAttachment(int a) { attach_ = a; }
  // The measured value, computed from the definition points (lengths in drawing units,
  // angles in radians).
  virtual double measurement() const = 0;
  // Rebuilds the display block from the points; the kit keeps the block the file had and
  // leaves building new ones to the writer.
  void recomputeDimBlock(bool forceUpdate = true) { (void)forceUpdate; }
  int getGeomExtents(OdGeExtents3d& ext) const override;

 protected:
  // Definition points for extents.
  virtual void definitionPoints(std::vector<OdGePoint3d>& pts) const = 0;

 private:
  OdDbObjectId block_;
  OdString text_;
  OdGePoint3d textPos_, blockPos_;
  bool defaultTextPos_ = true;
  double textRotation_ = 0, hRotation_ = 0;
  OdGeVector3d normal_{0, 0, 1};
  int attach_ = 5;
};
using OdDbDimensionPtr = OdSmartPtr<OdDbDimension>;

class OdDbAlignedDimension : public OdDbDimension {
  ODRX_DECLARE_MEMBERS(OdDbAlignedDimension);
  Kind kind() const override { return kAligned; }
  OdGePoint3d xLine1Point() const { return x1_; }
  OdGePoint3d xLine2Point() const { return x2_; }
  OdGePoint3d dimLinePoint() const { return dimLine_; }
  void setXLine1Point(const OdGePoint3d& p) { x1_ = p; }
  void setXLine2Point(const OdGePoint3d& p) { x2_ = p; }
  void setDimLinePoint(const OdGePoint3d& p) { dimLine_ = p; }
  double oblique() const { return oblique_; }
  void setOblique(double a) { oblique_ = a; }
  double measurement() const override;

 protected:
  void definitionPoints(std::vector<OdGePoint3d>& pts) const override;

 private:
  OdGePoint3d x1_, x2_, dimLine_;
  double oblique_ = 0;
};

class OdDbRotatedDimension : public OdDbAlignedDimension {
  ODRX_DECLARE_MEMBERS(OdDbRotatedDimension);
  Kind kind() const override { return kRotated; }
  double rotation() const { return rotation_; }
  void setRotation(double a) { rotation_ = a; }
  double measurement() const override;

 private:
  double rotation_ = 0;
};

class OdDb3PointAngularDimension : public OdDbDimension {
  ODRX_DECLARE_MEMBERS(OdDb3PointAngularDimension);
  Kind kind() const override { return kAngular3Point; }
  OdGePoint3d arcPoint() const { return arc_; }
  OdGePoint3d xLine1Point() const { return x1_; }
  OdGePoint3d xLine2Point() const { return x2_; }
  OdGePoint3d centerPoint() const { return center_; }
  void setArcPoint(const OdGePoint3d& p) { arc_ = p; }
  void setXLine1Point(const OdGePoint3d& p) { x1_ = p; }
  void setXLine2Point(const OdGePoint3d& p) { x2_ = p; }
  void setCenterPoint(const OdGePoint3d& p) { center_ = p; }
  double measurement() const override;

 protected:
  void definitionPoints(std::vector<OdGePoint3d>& pts) const override;

 private:
  OdGePoint3d arc_, x1_, x2_, center_;
};

class OdDb2LineAngularDimension : public OdDbDimension {
  ODRX_DECLARE_MEMBERS(OdDb2LineAngularDimension);
  Kind kind() const override { return kAngular2Line; }
  OdGePoint3d arcPoint() const { return arc_; }
  OdGePoint3d xLine1Start() const { return s1_; }
  OdGePoint3d xLine1End() const { return e1_; }
  OdGePoint3d xLine2Start() const { return s2_; }
  OdGePoint3d xLine2End() const { return e2_; }
  void setArcPoint(const OdGePoint3d& p) { arc_ = p; }
  void setXLine1Start(const OdGePoint3d& p) { s1_ = p; }
  void setXLine1End(const OdGePoint3d& p) { e1_ = p; }
  void setXLine2Start(const OdGePoint3d& p) { s2_ = p; }
  void setXLine2End(const OdGePoint3d& p) { e2_ = p; }
  double measurement() const override;

 protected:
  void definitionPoints(std::vector<OdGePoint3d>& pts) const override;

 private:
  OdGePoint3d arc_, s1_, e1_, s2_, e2_;
};

class OdDbRadialDimension : public OdDbDimension {
  ODRX_DECLARE_MEMBERS(OdDbRadialDimension);
  Kind kind() const override { return kRadius; }
  OdGePoint3d center() const { return center_; }
  OdGePoint3d chordPoint() const { return chord_; }
  void setCenter(const OdGePoint3d& p) { center_ = p; }
  void setChordPoint(const OdGePoint3d& p) { chord_ = p; }
  double leaderLength() const { return leader_; }
  void setLeaderLength(double l) { leader_ = l; }
  double measurement() const override;

 protected:
  void definitionPoints(std::vector<OdGePoint3d>& pts) const override;

 private:
  OdGePoint3d center_, chord_;
  double leader_ = 0;
};

class OdDbDiametricDimension : public OdDbDimension {
  ODRX_DECLARE_MEMBERS(OdDbDiametricDimension);
  Kind kind() const override { return kDiameter; }
  OdGePoint3d chordPoint() const { return chord_; }
  OdGePoint3d farChordPoint() const { return far_; }
  void setChordPoint(const OdGePoint3d& p) { chord_ = p; }
  void setFarChordPoint(const OdGePoint3d& p) { far_ = p; }
  double leaderLength() const { return leader_; }
  void setLeaderLength(double l) { leader_ = l; }
  double measurement() const override;

 protected:
  void definitionPoints(std::vector<OdGePoint3d>& pts) const override;

 private:
  OdGePoint3d chord_, far_;
  double leader_ = 0;
};

class OdDbOrdinateDimension : public OdDbDimension {
  ODRX_DECLARE_MEMBERS(OdDbOrdinateDimension);
  Kind kind() const override { return kOrdinate; }
  OdGePoint3d origin() const { return origin_; }
  OdGePoint3d definingPoint() const { return def_; }
  OdGePoint3d leaderEndPoint() const { return end_; }
  void setOrigin(const OdGePoint3d& p) { origin_ = p; }
  void setDefiningPoint(const OdGePoint3d& p) { def_ = p; }
  void setLeaderEndPoint(const OdGePoint3d& p) { end_ = p; }
  bool isUsingXAxis() const { return xAxis_; }
  bool isUsingYAxis() const { return !xAxis_; }
  void useXAxis() { xAxis_ = true; }
  void useYAxis() { xAxis_ = false; }
  double measurement() const override;

 protected:
  void definitionPoints(std::vector<OdGePoint3d>& pts) const override;

 private:
  OdGePoint3d origin_, def_, end_;
  bool xAxis_ = false;
};

// The seven dimension kinds by their DWG type number (20..26). Writing, a non-zero
// `madeBlock` is the handle written for a dimension whose own block is missing.
void dwgFields(DwgArchive& ar, OdDbDimension& e, int type, uint64_t madeBlock = 0);
