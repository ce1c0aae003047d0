#pragma once

// Simple geometric entities: lines, rays, construction lines, circles, arcs, ellipses,
// splines, points, solids, traces and 3-D faces.
//
// Ownership: each entity owns its geometry values; the database owns the entity once it is
// appended to a block record.

#include <vector>

#include "exchange/kit/db_object.h"
#include "exchange/kit/od_gemath.h"

// Thickness and normal, shared by the planar kinds.
class OdDbPlanarEntity : public OdDbEntity {
  ODRX_DECLARE_MEMBERS(OdDbPlanarEntity);
  OdGeVector3d normal() const { return normal_; }
  // A zero or non-finite vector raises eInvalidInput.
  void setNormal(const OdGeVector3d& n);
  double thickness() const { return thickness_; }
  void setThickness(double t) { thickness_ = t; }

 private:
  OdGeVector3d normal_{0, 0, 1};
  double thickness_ = 0;
};

class OdDbLine : public OdDbPlanarEntity {
  ODRX_DECLARE_MEMBERS(OdDbLine);
  OdGePoint3d startPoint() const { return start_; }
  void setStartPoint(const OdGePoint3d& p) { start_ = p; }
  OdGePoint3d endPoint() const { return end_; }
  void setEndPoint(const OdGePoint3d& p) { end_ = p; }
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  OdGePoint3d start_, end_;
};

// A half-infinite line; it has no finite extents.
class OdDbRay : public OdDbEntity {
  ODRX_DECLARE_MEMBERS(OdDbRay);
  OdGePoint3d basePoint() const { return base_; }
  void setBasePoint(const OdGePoint3d& p) { base_ = p; }
  // The zero vector when the direction given is zero or not finite: such a ray points
  // nowhere, and readers of it say so rather than guess one.
  OdGeVector3d unitDir() const { return dir_; }
  void setUnitDir(const OdGeVector3d& d);

 private:
  OdGePoint3d base_;
  OdGeVector3d dir_{1, 0, 0};
};

// An infinite construction line.
class OdDbXline : public OdDbRay {
  ODRX_DECLARE_MEMBERS(OdDbXline);
};

class OdDbCircle : public OdDbPlanarEntity {
  ODRX_DECLARE_MEMBERS(OdDbCircle);
  // World coordinates.
  OdGePoint3d center() const { return center_; }
  void setCenter(const OdGePoint3d& p) { center_ = p; }
  double radius() const { return radius_; }
  // Not positive or not finite raises eInvalidInput.
  void setRadius(double r);
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  OdGePoint3d center_;
  double radius_ = 1;
};

// An arc counter-clockwise about its normal from the start to the end angle (radians,
// measured in the OCS of the normal).
class OdDbArc : public OdDbCircle {
  ODRX_DECLARE_MEMBERS(OdDbArc);
  double startAngle() const { return start_; }
  void setStartAngle(double a) { start_ = a; }
  double endAngle() const { return end_; }
  void setEndAngle(double a) { end_ = a; }
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  double start_ = 0, end_ = 0;
};

class OdDbEllipse : public OdDbEntity {
  ODRX_DECLARE_MEMBERS(OdDbEllipse);
  OdGePoint3d center() const { return center_; }
  OdGeVector3d normal() const { return normal_; }
  OdGeVector3d majorAxis() const { return major_; }
  OdGeVector3d minorAxis() const;
  double radiusRatio() const { return ratio_; }
  double minorLength() const { return odLength(major_) * ratio_; }
  // Parameters in radians; 0 and 2 pi for a whole ellipse.
  double startAngle() const { return start_; }
  double endAngle() const { return end_; }
  // Ratio outside (0, 1] or a zero axis raises eInvalidInput.
  void set(const OdGePoint3d& center, const OdGeVector3d& normal, const OdGeVector3d& majorAxis,
           double radiusRatio, double startAngle = 0, double endAngle = 6.283185307179586);
  void setStartAngle(double a) { start_ = a; }
  void setEndAngle(double a) { end_ = a; }
  bool isClosed() const;
  OdGePoint3d pointAtParam(double t) const;
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  OdGePoint3d center_;
  OdGeVector3d normal_{0, 0, 1}, major_{1, 0, 0};
  double ratio_ = 1, start_ = 0, end_ = 6.283185307179586;
};

// A spline given by fit data (points, degree, tolerance, end tangents) or by its NURBS data
// (degree, control points, knots, optional weights).
class OdDbSpline : public OdDbEntity {
  ODRX_DECLARE_MEMBERS(OdDbSpline);
  bool hasFitData() const { return !fit_.empty(); }
  void setFitData(const std::vector<OdGePoint3d>& points, int degree, double fitTolerance,
                  const OdGeVector3d& startTangent, const OdGeVector3d& endTangent);
  void getFitData(std::vector<OdGePoint3d>& points, int& degree, double& fitTolerance,
                  bool& tangentsExist, OdGeVector3d& startTangent,
                  OdGeVector3d& endTangent) const;
  // Raises eInvalidInput when the knot count is not points + degree + 1 or when weights are
  // given for some points only.
  void setNurbsData(int degree, bool rational, bool closed, bool periodic,
                    const std::vector<OdGePoint3d>& controlPoints,
                    const std::vector<double>& knots, const std::vector<double>& weights,
                    double controlPtTol = 1e-10, double knotTol = 1e-10);
  void getNurbsData(int& degree, bool& rational, bool& closed, bool& periodic,
                    std::vector<OdGePoint3d>& controlPoints, std::vector<double>& knots,
                    std::vector<double>& weights, double& controlPtTol, double& knotTol) const;
  int degree() const { return degree_; }
  bool isRational() const { return rational_; }
  bool isClosed() const { return closed_; }
  bool isPeriodic() const { return periodic_; }
  int numControlPoints() const { return static_cast<int>(ctrl_.size()); }
  int numFitPoints() const { return static_cast<int>(fit_.size()); }
  const std::vector<OdGePoint3d>& controlPoints() const { return ctrl_; }
  const std::vector<double>& knots() const { return knots_; }
  const std::vector<double>& weights() const { return weights_; }
  const std::vector<OdGePoint3d>& fitPoints() const { return fit_; }
  OdGeVector3d normal() const { return normal_; }
  void setNormal(const OdGeVector3d& n) { normal_ = n; }
  // Raw setters for readers that take the parts one by one; `checkData` validates the whole.
  void setRaw(int degree, int flags, std::vector<OdGePoint3d> ctrl, std::vector<double> knots,
              std::vector<double> weights, std::vector<OdGePoint3d> fit,
              const OdGeVector3d& startTangent, const OdGeVector3d& endTangent, double fitTol);
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  int degree_ = 3;
  bool rational_ = false, closed_ = false, periodic_ = false;
  std::vector<OdGePoint3d> ctrl_, fit_;
  std::vector<double> knots_, weights_;
  OdGeVector3d startTan_, endTan_, normal_{0, 0, 0};
  double fitTol_ = 1e-10, ctrlTol_ = 1e-10, knotTol_ = 1e-10;
};

class OdDbPoint : public OdDbPlanarEntity {
  ODRX_DECLARE_MEMBERS(OdDbPoint);
  OdGePoint3d position() const { return pos_; }
  void setPosition(const OdGePoint3d& p) { pos_ = p; }
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  OdGePoint3d pos_;
};

// Four corners in the OCS of the normal. The formats store a filled quadrilateral in "Z"
// order: corner 2 is opposite corner 1, so a drawn outline is 0, 1, 3, 2.
class OdDbSolid : public OdDbPlanarEntity {
  ODRX_DECLARE_MEMBERS(OdDbSolid);
  // Index outside 0..3 raises eInvalidIndex.
  void getPointAt(int i, OdGePoint3d& p) const;
  void setPointAt(int i, const OdGePoint3d& p);
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  OdGePoint3d pts_[4];
};

class OdDbTrace : public OdDbSolid {
  ODRX_DECLARE_MEMBERS(OdDbTrace);
};

// A 3-D face: four world corners and which edges are hidden.
class OdDbFace : public OdDbEntity {
  ODRX_DECLARE_MEMBERS(OdDbFace);
  void getVertexAt(int i, OdGePoint3d& p) const;
  void setVertexAt(int i, const OdGePoint3d& p);
  bool isEdgeVisibleAt(int i) const;
  void makeEdgeVisibleAt(int i) { setEdge(i, true); }
  void makeEdgeInvisibleAt(int i) { setEdge(i, false); }
  // Bit i set: edge i hidden (DXF group 70).
  int invisibleEdgeFlags() const { return hidden_; }
  void setInvisibleEdgeFlags(int f) { hidden_ = f & 15; }
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  void setEdge(int i, bool visible);
  OdGePoint3d pts_[4];
  int hidden_ = 0;
};

// The checks every setter above shares.
void odCheckIndex(int i, int count);
void odCheckFinite(double v);
