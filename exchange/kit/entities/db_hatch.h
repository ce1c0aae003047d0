#pragma once

// Hatches: boundary loops (polyline loops with bulges, or edge loops of lines, circular and
// elliptical arcs and splines), the pattern with its definition lines, and gradient fills.
// The kind's whole home: db_hatch.cpp has its DXF groups, its DWG fields and its entry.
//
// Ownership: the hatch owns its loops, edges and pattern lines by value.

#include <vector>

#include "exchange/kit/entities/db_curves.h"
#include "exchange/kit/od_hatch_pattern.h"

class DwgArchive;

// One edge of an edge loop, in the hatch's OCS. Arcs and ellipses run from the start to the
// end angle, counter-clockwise unless `ccw` is false (then the angles are mirrored, as the
// formats store them).
struct OdDbHatchEdge {
  enum Type { kLine = 1, kCirArc = 2, kEllArc = 3, kSpline = 4 };
  Type type = kLine;
  OdGePoint2d start, end;                // line
  OdGePoint2d center;                    // arcs
  double radius = 0;                     // circular arc
  OdGePoint2d majorAxis;                 // elliptical arc: end of the major axis from centre
  double ratio = 1;                      // minor to major
  double startAngle = 0, endAngle = 0;   // radians
  bool ccw = true;
  int degree = 3;                        // spline
  bool rational = false, periodic = false;
  std::vector<double> knots;
  std::vector<OdGePoint2d> controlPoints;
  std::vector<double> weights;
  std::vector<OdGePoint2d> fitPoints;
  OdGePoint2d startTangent, endTangent;
};

struct OdDbHatchLoop {
  int type = 0;  // OdDbHatch::HatchLoopType bits
  // Polyline loops (type bit kPolyline).
  std::vector<OdGePoint2d> vertices;
  std::vector<double> bulges;  // empty or one per vertex
  bool closed = true;
  // Edge loops.
  std::vector<OdDbHatchEdge> edges;
};

class OdDbHatch : public OdDbEntity {
  ODRX_DECLARE_MEMBERS(OdDbHatch);
  using HatchPatternType = OdHatchPatternKinds::HatchPatternType;
  using enum OdHatchPatternKinds::HatchPatternType;
  enum HatchStyle { kNormal = 0, kOuter = 1, kIgnore = 2 };
  enum HatchLoopType { kDefault = 0, kExternal = 1, kPolyline = 2, kDerived = 4, kTextbox = 8,
                       kOutermost = 0x10, kNotClosed = 0x20, kSelfIntersecting = 0x40,
                       kTextIsland = 0x80, kDuplicate = 0x100 };
  enum HatchObjectType { kHatchObject = 0, kGradientObject = 1 };
  enum GradientPatternType { kPreDefinedGradient = 0, kUserDefinedGradient = 1 };

  // ---- Plane ----
  double elevation() const { return elevation_; }
  void setElevation(double e) { elevation_ = e; }
  OdGeVector3d normal() const { return normal_; }
  void setNormal(const OdGeVector3d& n) { normal_ = odNormalized(n); }
  bool associative() const { return associative_; }
  void setAssociative(bool b) { associative_ = b; }
  bool isSolidFill() const { return solid_; }
  HatchStyle hatchStyle() const { return style_; }
  void setHatchStyle(int s);

  // ---- Loops ----
  // Loops a hatch keeps: a fill's cost grows with its loops, and a 70 MB file of one hatch of
  // 10^6 loops took most of a minute and a gigabyte; drawn hatches hold far fewer. Loops
  // appended past it are counted and left out.
  static constexpr int kMaxLoops = 100'000;
  int numLoops() const { return static_cast<int>(loops_.size()); }
  // Loops left out because the hatch held kMaxLoops already.
  int loopsLeftOut() const { return leftOut_; }
  // Index checks raise eInvalidIndex.
  int loopTypeAt(int i) const { return loopAt(i).type; }
  void appendLoop(int loopType, const std::vector<OdGePoint2d>& vertices,
                  const std::vector<double>& bulges);
  void appendLoop(int loopType, const std::vector<OdDbHatchEdge>& edges);
  void appendLoop(OdDbHatchLoop loop);
  // A polyline loop's points and bulges; eInvalidInput for an edge loop.
  void getLoopAt(int i, std::vector<OdGePoint2d>& vertices, std::vector<double>& bulges) const;
  // An edge loop's edges; eInvalidInput for a polyline loop.
  void getLoopAt(int i, std::vector<OdDbHatchEdge>& edges) const;
  const OdDbHatchLoop& loopAt(int i) const;
  void removeLoopAt(int i);

  // ---- Pattern ----
  HatchPatternType patternType() const { return patternType_; }
  const OdString& patternName() const { return patternName_; }
  // Sets the type and name; the definition lines come from setPatternDefinitionLines or, for
  // "SOLID", are empty.
  void setPattern(HatchPatternType type, const OdString& name);
  double patternAngle() const { return angle_; }
  void setPatternAngle(double a) { angle_ = a; }
  double patternScale() const { return scale_; }
  void setPatternScale(double s);
  double patternSpace() const { return space_; }
  void setPatternSpace(double s) { space_ = s; }
  bool patternDouble() const { return double_; }
  void setPatternDouble(bool b) { double_ = b; }
  // Lines already scaled and rotated, as the files store them.
  int numPatternDefinitions() const { return static_cast<int>(lines_.size()); }
  const OdHatchPattern& patternDefinitionLines() const { return lines_; }
  void setPatternDefinitionLines(OdHatchPattern lines) { lines_ = std::move(lines); }
  void getPatternDefinitionAt(int i, double& angle, double& baseX, double& baseY,
                              double& offsetX, double& offsetY,
                              std::vector<double>& dashes) const;
  std::vector<OdGePoint2d> seedPoints() const { return seeds_; }
  void setSeedPoints(std::vector<OdGePoint2d> s) { seeds_ = std::move(s); }

  // ---- Gradient ----
  bool isGradient() const { return objectType_ == kGradientObject; }
  HatchObjectType hatchObjectType() const { return objectType_; }
  void setHatchObjectType(HatchObjectType t) { objectType_ = t; }
  GradientPatternType gradientType() const { return gradType_; }
  const OdString& gradientName() const { return gradName_; }
  void setGradient(GradientPatternType type, const OdString& name);
  double gradientAngle() const { return gradAngle_; }
  void setGradientAngle(double a) { gradAngle_ = a; }
  double gradientShift() const { return gradShift_; }
  void setGradientShift(double s) { gradShift_ = s; }
  bool gradientOneColorMode() const { return oneColor_; }
  void setGradientOneColorMode(bool b) { oneColor_ = b; }
  double shadeTintValue() const { return tint_; }
  void setShadeTintValue(double v) { tint_ = v; }
  // Colours with their positions (0 and 1 for a two-colour gradient).
  void getGradientColors(std::vector<OdCmColor>& colors, std::vector<double>& values) const;
  // Sizes must match; otherwise eInvalidInput.
  void setGradientColors(const std::vector<OdCmColor>& colors, const std::vector<double>& values);

  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  double elevation_ = 0;
  OdGeVector3d normal_{0, 0, 1};
  bool associative_ = false, solid_ = false, double_ = false;
  HatchStyle style_ = kNormal;
  std::vector<OdDbHatchLoop> loops_;
  int leftOut_ = 0;
  HatchPatternType patternType_ = kPreDefined;
  OdString patternName_ = u"SOLID";
  double angle_ = 0, scale_ = 1, space_ = 1;
  OdHatchPattern lines_;
  std::vector<OdGePoint2d> seeds_;
  HatchObjectType objectType_ = kHatchObject;
  GradientPatternType gradType_ = kPreDefinedGradient;
  OdString gradName_;
  double gradAngle_ = 0, gradShift_ = 0, tint_ = 0;
  bool oneColor_ = false;
  std::vector<OdCmColor> gradColors_;
  std::vector<double> gradValues_;
};
using OdDbHatchPtr = OdSmartPtr<OdDbHatch>;

void dwgFields(DwgArchive& ar, OdDbHatch& e);
