/*
 * Holds the geometry behind the simple curve and face entities: the checks made before a value is
 * stored, and the world boxes that getGeomExtents() gives. Apart from setRaw(), a setter that
 * refuses its input raises before it changes a member, so the entity stays as it was; a ray's
 * direction is not refused but stored as zero when it is of no use. The box methods start from an
 * empty box and add points, first turning to world coordinates what a kind keeps in its OCS. A
 * spline may carry control points, fit points or both, and its box prefers the control points.
 */
#include "exchange/kit/entities/db_curves.h"

#include <algorithm>
#include <cmath>

#include "exchange/kit/od_error.h"

ODRX_DEFINE_MEMBERS(OdDbPlanarEntity, OdDbEntity)
ODRX_DEFINE_MEMBERS(OdDbLine, OdDbPlanarEntity)
ODRX_DEFINE_MEMBERS(OdDbRay, OdDbEntity)
ODRX_DEFINE_MEMBERS(OdDbXline, OdDbRay)
ODRX_DEFINE_MEMBERS(OdDbCircle, OdDbPlanarEntity)
ODRX_DEFINE_MEMBERS(OdDbArc, OdDbCircle)
ODRX_DEFINE_MEMBERS(OdDbEllipse, OdDbEntity)
ODRX_DEFINE_MEMBERS(OdDbSpline, OdDbEntity)
ODRX_DEFINE_MEMBERS(OdDbPoint, OdDbPlanarEntity)
ODRX_DEFINE_MEMBERS(OdDbSolid, OdDbPlanarEntity)
ODRX_DEFINE_MEMBERS(OdDbTrace, OdDbSolid)
ODRX_DEFINE_MEMBERS(OdDbFace, OdDbEntity)

namespace {
constexpr double kTwoPi = 6.283185307179586;
bool finite(const OdGeVector3d& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}  // namespace

// Guards the four-corner accessors below. It must run before the array access or the bit shift,
// since neither checks its index.
void odCheckIndex(int i, int count) {
  if (i < 0 || i >= count) odThrow(eInvalidIndex);
}

void odCheckFinite(double v) {
  if (!std::isfinite(v)) odThrow(eInvalidInput);
}

// Stored at unit length whatever length came in. A vector shorter than 1e-12 has no dependable
// direction and is refused, as are infinite and NaN parts.
void OdDbPlanarEntity::setNormal(const OdGeVector3d& n) {
  if (!finite(n) || odLength(n) < 1e-12) odThrow(eInvalidInput);
  normal_ = odNormalized(n);
}

int OdDbLine::getGeomExtents(OdGeExtents3d& ext) const {
  ext = {};
  ext.addPoint(start_);
  ext.addPoint(end_);
  return eOk;
}

void OdDbRay::setUnitDir(const OdGeVector3d& d) {
  // Brought to the size of its largest part first, so that a direction of huge or tiny
  // parts keeps its way instead of overflowing or vanishing in the length.
  const double m = std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)});
  // Written as !(m > 0) so that NaN fails as well as zero. No error is raised: the zero vector
  // marks a ray without a direction.
  if (!(m > 0) || !std::isfinite(m)) {
    dir_ = {0, 0, 0};
    return;
  }
  // For (3, 4, 0) m is 4, the scaled vector is (0.75, 1, 0) and the result (0.6, 0.8, 0).
  dir_ = odNormalized({d.x / m, d.y / m, d.z / m});
}

void OdDbCircle::setRadius(double r) {
  // Radius 0 is legal: the circle is drawn as a point.
  if (!(r >= 0) || !std::isfinite(r)) odThrow(eInvalidInput);
  radius_ = r;
}

int OdDbCircle::getGeomExtents(OdGeExtents3d& ext) const {
  // A circle's world box: along each axis the centre plus r times the sine of the angle
  // between that axis and the normal.
  OdGeVector3d n = odNormalized(normal());
  // Rounding can leave c a hair above 1, so the max keeps the root from giving NaN. With the
  // normal along z and radius 2 the half sizes are 2, 2 and 0.
  auto half = [&](double c) { return radius_ * std::sqrt(std::max(0.0, 1 - c * c)); };
  OdGeVector3d h{half(n.x), half(n.y), half(n.z)};
  ext = {};
  ext.addPoint(center_ + h * -1.0);
  ext.addPoint(center_ + h);
  return eOk;
}

int OdDbArc::getGeomExtents(OdGeExtents3d& ext) const {
  OdGeOcs ocs(normal());
  ext = {};
  // The angles are measured in the OCS, so the world centre is taken there first.
  odAddArcExtents(ext, ocs, ocs.toOcs(center()), radius(), start_, end_);
  return eOk;
}

// Derived on each call, so it follows any change of the major axis or ratio. Normal (0, 0, 1),
// major axis (2, 0, 0) and ratio 0.5 give (0, 1, 0).
OdGeVector3d OdDbEllipse::minorAxis() const {
  return odCross(odNormalized(normal_), major_) * ratio_;
}

void OdDbEllipse::set(const OdGePoint3d& center, const OdGeVector3d& normal,
                      const OdGeVector3d& majorAxis, double ratio, double start, double end) {
  // The ratio test is negated so that NaN fails too. The slack of 1e-9 lets through a ratio that
  // rounding pushed past 1; it is cut back to 1 below.
  if (!finite(normal) || !finite(majorAxis) || odLength(majorAxis) < 1e-12 ||
      odLength(normal) < 1e-12 || !(ratio > 0 && ratio <= 1 + 1e-9) || !std::isfinite(start) ||
      !std::isfinite(end))
    odThrow(eInvalidInput);
  center_ = center;
  normal_ = odNormalized(normal);
  // Not normalized: the length of this vector is the larger radius.
  major_ = majorAxis;
  ratio_ = std::min(ratio, 1.0);
  start_ = start;
  end_ = end;
}

// Equal start and end parameters count as a full ellipse, not as an empty arc.
bool OdDbEllipse::isClosed() const {
  return std::fabs(std::fabs(end_ - start_) - kTwoPi) < 1e-9 || std::fabs(end_ - start_) < 1e-12;
}

OdGePoint3d OdDbEllipse::pointAtParam(double t) const {
  return center_ + major_ * std::cos(t) + minorAxis() * std::sin(t);
}

int OdDbEllipse::getGeomExtents(OdGeExtents3d& ext) const {
  ext = {};
  double sweep = isClosed() ? kTwoPi : std::fmod(end_ - start_, kTwoPi);
  // An arc may run through the zero parameter: start 6 and end 1 give -5, which becomes about
  // 1.283.
  if (sweep <= 0) sweep += kTwoPi;
  constexpr int kSteps = 128;
  for (int i = 0; i <= kSteps; ++i) ext.addPoint(pointAtParam(start_ + sweep * i / kSteps));
  return eOk;
}

void OdDbSpline::setFitData(const std::vector<OdGePoint3d>& points, int degree, double tol,
                            const OdGeVector3d& startTangent, const OdGeVector3d& endTangent) {
  if (points.size() < 2 || degree < 1 || degree > 25 || !std::isfinite(tol))
    odThrow(eInvalidInput);
  fit_ = points;
  degree_ = degree;
  fitTol_ = tol;
  startTan_ = startTangent;
  endTan_ = endTangent;
  // The old control points must go, because getGeomExtents() would otherwise use them in place of
  // the new fit points.
  ctrl_.clear();
  knots_.clear();
  weights_.clear();
  rational_ = false;
}

void OdDbSpline::getFitData(std::vector<OdGePoint3d>& points, int& degree, double& tol,
                            bool& tangentsExist, OdGeVector3d& startTangent,
                            OdGeVector3d& endTangent) const {
  points = fit_;
  degree = degree_;
  tol = fitTol_;
  startTangent = startTan_;
  endTangent = endTan_;
  tangentsExist = odLength(startTan_) > 0 || odLength(endTan_) > 0;
}

void OdDbSpline::setNurbsData(int degree, bool rational, bool closed, bool periodic,
                              const std::vector<OdGePoint3d>& ctrl,
                              const std::vector<double>& knots, const std::vector<double>& weights,
                              double ctrlTol, double knotTol) {
  // A cubic with 4 control points needs 4 + 3 + 1 = 8 knots. Weights are either absent or one to a
  // control point.
  if (degree < 1 || degree > 25 || ctrl.size() < size_t(degree) + 1 ||
      knots.size() != ctrl.size() + degree + 1 || (!weights.empty() && weights.size() != ctrl.size()))
    odThrow(eInvalidInput);
  // Knots may repeat but not fall; the negated test also stops NaN.
  for (size_t i = 1; i < knots.size(); ++i)
    if (!(knots[i] >= knots[i - 1])) odThrow(eInvalidInput);
  for (double w : weights)
    if (!(w > 0) || !std::isfinite(w)) odThrow(eInvalidInput);
  degree_ = degree;
  // Without weights the rational flag is dropped, and without the flag the weights are dropped, so
  // the two members agree.
  rational_ = rational && !weights.empty();
  closed_ = closed;
  periodic_ = periodic;
  ctrl_ = ctrl;
  knots_ = knots;
  weights_ = rational_ ? weights : std::vector<double>();
  ctrlTol_ = ctrlTol;
  knotTol_ = knotTol;
}

void OdDbSpline::getNurbsData(int& degree, bool& rational, bool& closed, bool& periodic,
                              std::vector<OdGePoint3d>& ctrl, std::vector<double>& knots,
                              std::vector<double>& weights, double& ctrlTol,
                              double& knotTol) const {
  degree = degree_;
  rational = rational_;
  closed = closed_;
  periodic = periodic_;
  ctrl = ctrl_;
  knots = knots_;
  weights = weights_;
  ctrlTol = ctrlTol_;
  knotTol = knotTol_;
}

void OdDbSpline::setRaw(int degree, int flags, std::vector<OdGePoint3d> ctrl,
                        std::vector<double> knots, std::vector<double> weights,
                        std::vector<OdGePoint3d> fit, const OdGeVector3d& startTangent,
                        const OdGeVector3d& endTangent, double fitTol) {
  if (!ctrl.empty()) {
    // Keep NURBS data only when it is consistent; fit data alone still describes the curve.
    if (weights.size() != ctrl.size()) weights.clear();
    // The flag bits are 1 closed, 2 periodic and 4 rational. A failure is passed on only when
    // fewer than two fit points remain to describe the curve.
    try {
      setNurbsData(degree, (flags & 4) != 0, (flags & 1) != 0, (flags & 2) != 0, ctrl, knots,
                   weights);
    } catch (const OdError&) {
      if (fit.size() < 2) throw;
      ctrl_.clear(), knots_.clear(), weights_.clear();
    }
  }
  if (!fit.empty()) {
    fit_ = std::move(fit);
    startTan_ = startTangent;
    endTan_ = endTangent;
    fitTol_ = fitTol;
  }
  if (ctrl_.empty() && fit_.size() < 2) odThrow(eInvalidInput);
  // A spline with fit points alone has not been through setNurbsData(), so its degree, closed and
  // periodic values are set here.
  degree_ = std::clamp(degree, 1, 25);
  closed_ = flags & 1;
  periodic_ = flags & 2;
}

int OdDbSpline::getGeomExtents(OdGeExtents3d& ext) const {
  // The control polygon's box holds the curve (convex hull property).
  ext = {};
  for (const OdGePoint3d& p : ctrl_.empty() ? fit_ : ctrl_) ext.addPoint(p);
  // With neither control nor fit points the box stays empty and the caller gets eInvalidExtents.
  return ext.isValid() ? eOk : eInvalidExtents;
}

int OdDbPoint::getGeomExtents(OdGeExtents3d& ext) const {
  ext = {};
  ext.addPoint(pos_);
  return eOk;
}

void OdDbSolid::getPointAt(int i, OdGePoint3d& p) const {
  odCheckIndex(i, 4);
  p = pts_[i];
}

void OdDbSolid::setPointAt(int i, const OdGePoint3d& p) {
  odCheckIndex(i, 4);
  pts_[i] = p;
}

int OdDbSolid::getGeomExtents(OdGeExtents3d& ext) const {
  OdGeOcs ocs(normal());
  ext = {};
  // The corners are kept in the OCS, unlike those of a face, so each is turned to world
  // coordinates first.
  for (const OdGePoint3d& p : pts_) ext.addPoint(ocs.toWcs(p));
  return eOk;
}

void OdDbFace::getVertexAt(int i, OdGePoint3d& p) const {
  odCheckIndex(i, 4);
  p = pts_[i];
}

void OdDbFace::setVertexAt(int i, const OdGePoint3d& p) {
  odCheckIndex(i, 4);
  pts_[i] = p;
}

bool OdDbFace::isEdgeVisibleAt(int i) const {
  odCheckIndex(i, 4);
  return !(hidden_ & (1 << i));
}

void OdDbFace::setEdge(int i, bool visible) {
  odCheckIndex(i, 4);
  // Bit i set means edge i is hidden. Hiding edge 2 of a fully visible face gives 4; showing it
  // again gives 0.
  hidden_ = visible ? (hidden_ & ~(1 << i)) : (hidden_ | (1 << i));
}

int OdDbFace::getGeomExtents(OdGeExtents3d& ext) const {
  ext = {};
  for (const OdGePoint3d& p : pts_) ext.addPoint(p);
  return eOk;
}
