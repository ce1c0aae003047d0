#pragma once

// Splines (NURBS curves or fit points). The kind's whole home: db_spline.cpp has its DXF
// groups, its DWG fields and its entry.
//
// Ownership: the entity owns its values; the database owns it once it is appended.

#include <vector>

#include "exchange/kit/db_object.h"
#include "exchange/kit/od_gemath.h"

class DwgArchive;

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

void dwgFields(DwgArchive& ar, OdDbSpline& e);
