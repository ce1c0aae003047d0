// SPLINE: the class, its DXF groups, its DWG fields and its entry. The DXF form writes
// counts and tolerances the reader recomputes, takes its lists whole and R12 has the curve as
// a polyline, so its groups are written out by hand rather than as rows.

#include "exchange/kit/entities/db_spline.h"

#include <algorithm>
#include <cmath>

#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_kind_fields.h"
#include "exchange/kit/od_error.h"

// Holds a curve as NURBS data, as fit points or as both, and moves it through DXF, DWG and R12.
// Both file readers gather loose lists first and pass them to setRaw, which decides what is
// consistent enough to keep. When both forms are present, DXF writes both, DWG writes the fit
// points, and R12 samples the control points into a polyline.
ODRX_DEFINE_MEMBERS(OdDbSpline, OdDbEntity)

void OdDbSpline::setFitData(const std::vector<OdGePoint3d>& points, int degree, double tol,
                            const OdGeVector3d& startTangent, const OdGeVector3d& endTangent) {
  // Checked before anything is stored, so a refused call leaves the spline as it was.
  if (points.size() < 2 || degree < 1 || degree > 25 || !std::isfinite(tol))
    odThrow(eInvalidInput);
  fit_ = points;
  degree_ = degree;
  fitTol_ = tol;
  startTan_ = startTangent;
  endTan_ = endTangent;
  // The old NURBS data would describe another curve than the new points, so it goes. The closed
  // and periodic flags stay.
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
  // A cubic with 4 control points needs 4 + 3 + 1 = 8 knots. Weights may be absent, but not partly
  // given.
  if (degree < 1 || degree > 25 || ctrl.size() < size_t(degree) + 1 ||
      knots.size() != ctrl.size() + degree + 1 || (!weights.empty() && weights.size() != ctrl.size()))
    odThrow(eInvalidInput);
  // Equal neighbours pass, as repeated knots are normal. The negated test also refuses NaN, which
  // a plain less-than would let through.
  for (size_t i = 1; i < knots.size(); ++i)
    if (!(knots[i] >= knots[i - 1])) odThrow(eInvalidInput);
  for (double w : weights)
    if (!(w > 0) || !std::isfinite(w)) odThrow(eInvalidInput);
  degree_ = degree;
  // The flag and the weights are kept in step: rational without weights becomes non-rational, and
  // weights without the flag are dropped. Fit data already held is not touched.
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
    // setNurbsData checks before it stores, so a refusal leaves older lists in place; they are
    // cleared below when the fit points take over. With fewer than two fit points there is nothing
    // to fall back on and the error goes on to the caller.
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
  // The spline must end up with control points or at least two fit points; a single fit point is
  // accepted only beside control points.
  if (ctrl_.empty() && fit_.size() < 2) odThrow(eInvalidInput);
  // Matters for fit data, whose degree setNurbsData has not approved: degree 40 becomes 25.
  degree_ = std::clamp(degree, 1, 25);
  closed_ = flags & 1;
  periodic_ = flags & 2;
}

int OdDbSpline::getGeomExtents(OdGeExtents3d& ext) const {
  // The control polygon's box holds the curve (convex hull property).
  ext = {};
  // The hull property needs positive weights, which setNurbsData enforces. Fit points stand in
  // only when there are no control points; with neither, the box stays invalid and the result says
  // so.
  for (const OdGePoint3d& p : ctrl_.empty() ? fit_ : ctrl_) ext.addPoint(p);
  return ext.isValid() ? eOk : eInvalidExtents;
}

// Runs the same calls for writing and reading, so their order is the record's layout. The entity
// is changed only at the end, by setRaw, and only when reading.
void dwgFields(DwgArchive& ar, OdDbSpline& e) {
  const bool writing = !ar.isReading();
  // Scenario 1: control points and knots; 2: fit points.
  int scenario = e.hasFitData() ? 2 : 1, degree = e.degree();
  ar.bl(scenario);
  if (ar.version() >= OdDb::vAC31) {
    // Written: fit points as the method (1), or the knots given (15).
    int flags1 = scenario == 2 ? 1 : 0, knotParam = scenario == 2 ? 0 : 15;
    ar.bl(flags1);
    ar.bl(knotParam);
    // Worked out again from the two fields because a reader must follow these rather than the
    // first number. Writing comes back to its own choice: 1 and 0 give 2, 0 and 15 give 1. A knot
    // parameter of 15 wins over the fit flag.
    scenario = (flags1 & 1) ? 2 : 1;
    if (knotParam == 15) scenario = 1;
  }
  ar.bl(degree);
  std::vector<OdGePoint3d> ctrl, fit;
  std::vector<double> knots, weights;
  OdGeVector3d st, et;
  double fitTol = 1e-10;
  int flags = 0;
  if (writing) {
    if (scenario == 2) {
      int fitDegree = 3;
      bool tangents = false;
      e.getFitData(fit, fitDegree, fitTol, tangents, st, et);
    } else {
      ctrl = e.controlPoints();
      knots = e.knots();
      weights = e.weights();
    }
  }
  if (scenario & 1) {
    bool rational = e.isRational(), closed = e.isClosed(), periodic = e.isPeriodic(),
         weighted = !weights.empty();
    double knotTol = 1e-10, ctrlTol = 1e-10;
    int nk = int(knots.size()), nc = int(ctrl.size());
    ar.b(rational);
    ar.b(closed);
    ar.b(periodic);
    ar.bd(knotTol);
    ar.bd(ctrlTol);
    ar.bl(nk);
    ar.bl(nc);
    ar.b(weighted);
    // The lists are sized by what listCount returns, not by the raw number from the file. The
    // resizing must come before the loops, which fill the elements in place.
    nk = ar.listCount(nk, 2);
    nc = ar.listCount(nc, 6);
    knots.resize(size_t(nk));
    for (double& k : knots) ar.bd(k);
    ctrl.resize(size_t(nc));
    if (weighted) weights.resize(size_t(nc));
    for (int i = 0; i < nc; ++i) {
      ar.bd3(ctrl[size_t(i)]);
      if (weighted) ar.bd(weights[size_t(i)]);
    }
    // Packed as setRaw expects them: closed and rational give 1 | 4 = 5.
    flags = (closed ? 1 : 0) | (periodic ? 2 : 0) | (rational ? 4 : 0);
  } else {
    int nf = int(fit.size());
    ar.bd(fitTol);
    ar.bd3(st);
    ar.bd3(et);
    ar.bl(nf);
    nf = ar.listCount(nf, 6);
    fit.resize(size_t(nf));
    for (OdGePoint3d& p : fit) ar.bd3(p);
  }
  if (writing || ar.failed()) return;
  // setRaw would clamp the degree of a curve with fit points alone, so a bad one has to be refused
  // here.
  if (degree < 1 || degree > 25) odThrow(eInvalidInput);
  e.setRaw(degree, flags, std::move(ctrl), std::move(knots), std::move(weights), std::move(fit), st,
           et, fitTol);
}

namespace {

// Knots, weights and points may arrive interleaved, so each goes to its own list in file order,
// and nothing is checked until the last group is in. The stored counts are not read; the list
// lengths serve instead.
OdDbEntityPtr readSpline(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbSpline>());
  int degree = 3, flags = 0;
  std::vector<OdGePoint3d> ctrl, fit;
  std::vector<double> knots, weights;
  OdGeVector3d st, et;
  double fitTol = 1e-10;
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 70: flags = r.asInt32(); break;
      case 71: degree = r.asInt32(); break;
      case 40: knots.push_back(r.asDouble()); break;
      case 41: weights.push_back(r.asDouble()); break;
      case 44: fitTol = r.asDouble(); break;
      case 10: ctrl.push_back(in.point(i)); break;
      case 11: fit.push_back(in.point(i)); break;
      case 12: st = in.vec(i); break;
      case 13: et = in.vec(i); break;
      case 210: e->setNormal(in.vec(i)); break;
    }
  });
  // Tested ahead of setRaw for the same reason as in the DWG reader: clamping would hide a bad
  // degree.
  if (degree < 1 || degree > 25) in.bad();
  try {
    e->setRaw(degree, flags, std::move(ctrl), std::move(knots), std::move(weights),
              std::move(fit), st, et, fitTol);
  } catch (const OdError&) {
    in.bad();
  }
  return e;
}

void writeSpline(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto s = static_cast<const OdDbSpline*>(ent);
  OdDxfSink& out = o.out;
  out.str8(100, "AcDbSpline");
  const OdGeVector3d n = s->normal();
  // A zero normal, the default, means no plane is known; group 210 and flag 8 are then both left
  // out.
  const bool planar = !(n.x == 0 && n.y == 0 && n.z == 0);
  if (planar) odDxfVector(out, 210, n);
  std::vector<OdGePoint3d> fit;
  int fitDegree = 3;
  double fitTol = 1e-10;
  bool tangents = false;
  OdGeVector3d t0, t1;
  if (s->hasFitData()) s->getFitData(fit, fitDegree, fitTol, tangents, t0, t1);
  int degree = s->degree();
  bool rational, closed, periodic;
  std::vector<OdGePoint3d> ctrl;
  std::vector<double> knots, weights;
  double ctrlTol, knotTol;
  s->getNurbsData(degree, rational, closed, periodic, ctrl, knots, weights, ctrlTol, knotTol);
  // A closed planar curve gives 1 | 8 = 9. On reading, setRaw looks at the lower three bits, while
  // the normal comes from group 210.
  out.i(70, (closed ? 1 : 0) | (periodic ? 2 : 0) | (rational ? 4 : 0) | (planar ? 8 : 0));
  out.i(71, ctrl.empty() ? fitDegree : degree);
  out.i(72, int64_t(knots.size()));
  out.i(73, int64_t(ctrl.size()));
  out.i(74, int64_t(fit.size()));
  out.d(42, knotTol);
  out.d(43, ctrlTol);
  out.d(44, fitTol);
  // Both tangents are written as soon as one is nonzero, so the other may go out as a zero vector.
  if (tangents) {
    odDxfVector(out, 12, t0);
    odDxfVector(out, 13, t1);
  }
  for (double k : knots) out.d(40, k);
  if (rational)
    for (double w : weights) out.d(41, w);
  for (const OdGePoint3d& p : ctrl) out.pt(10, p);
  for (const OdGePoint3d& p : fit) out.pt(11, p);
}

// A point of a NURBS curve (de Boor, homogeneous for rational curves).
OdGePoint3d nurbsPoint(int p, const std::vector<OdGePoint3d>& c, const std::vector<double>& w,
                       const std::vector<double>& u, double t) {
  const int n = int(c.size());
  // Finds the knot span holding t, stopping at n - 1 so that the curve's end belongs to the last
  // span. With p = 3, n = 5 and knots 0 0 0 0 0.5 1 1 1 1, t = 0.25 gives k = 3, while 0.5 and 1
  // give 4.
  int k = p;
  while (k < n - 1 && t >= u[size_t(k) + 1]) ++k;
  std::vector<double> x(size_t(p) + 1), y(x.size()), z(x.size()), h(x.size());
  for (int j = 0; j <= p; ++j) {
    const size_t i = size_t(j + k - p);
    // Points are multiplied by their weights and h carries the weights along; without a full list
    // each weighs 1.
    const double wi = w.size() == c.size() ? w[i] : 1.0;
    x[size_t(j)] = c[i].x * wi, y[size_t(j)] = c[i].y * wi, z[size_t(j)] = c[i].z * wi;
    h[size_t(j)] = wi;
  }
  for (int r = 1; r <= p; ++r)
    for (int j = p; j >= r; --j) {
      // j runs downwards because each step needs the J - 1 value of the previous round. Equal
      // knots give a = 0 instead of a division by zero. For p = 2, knots 0 0 0 1 1 1 and t = 0.5,
      // each a is 0.5, and points (0,0), (1,2), (2,0) end at (1,1).
      const double lo = u[size_t(j + k - p)], hi = u[size_t(j + 1 + k - r)];
      const double a = hi > lo ? (t - lo) / (hi - lo) : 0.0;
      const size_t J = size_t(j);
      x[J] = (1 - a) * x[J - 1] + a * x[J];
      y[J] = (1 - a) * y[J - 1] + a * y[J];
      z[J] = (1 - a) * z[J - 1] + a * z[J];
      h[J] = (1 - a) * h[J - 1] + a * h[J];
    }
  const double d = h[size_t(p)] != 0 ? h[size_t(p)] : 1.0;
  return {x[size_t(p)] / d, y[size_t(p)] / d, z[size_t(p)] / d};
}

void r12Spline(OdDxfR12Out& o, const OdDbEntity* ent) {
  constexpr int kMaxCurvePoints = 100000;
  auto sp = static_cast<const OdDbSpline*>(ent);
  std::vector<OdGePoint3d> pts;
  // nurbsPoint indexes points and knots without checks, so it is called only when both counts fit
  // the degree.
  if (sp->numControlPoints() > sp->degree() &&
      sp->knots().size() == size_t(sp->numControlPoints() + sp->degree() + 1)) {
    const std::vector<double>& u = sp->knots();
    // The curve is defined from knot number degree to knot number point count; the knots outside
    // only shape its ends. In the cubic with 5 points above, that is u[3] = 0 to u[5] = 1.
    const double t0 = u[size_t(sp->degree())], t1 = u[size_t(sp->numControlPoints())];
    // Steps grow with the number of spans: accuracy 8, 5 points and degree 3 give 8 * 2 * 2 = 32
    // steps, hence 33 points, as the loop takes in both ends.
    const int n = std::clamp(o.accuracy() * (sp->numControlPoints() - sp->degree()) * 2, 2,
                             kMaxCurvePoints);
    for (int k = 0; k <= n; ++k)
      pts.push_back(nurbsPoint(sp->degree(), sp->controlPoints(), sp->weights(), u,
                               t0 + (t1 - t0) * k / n));
  } else {
    pts = sp->fitPoints();  // only fit data: the curve runs through them
  }
  if (pts.size() < 2) return o.warn(sp);
  o.polyline(sp, pts, sp->isClosed());
}

const OdDbEntityKind kKinds[] = {
    {.dxfName = "SPLINE", .dwgType = dwgtype::kSpline, .desc = OdDbSpline::desc,
     .dxfRead = readSpline, .dxfWrite = writeSpline, .r12Write = r12Spline,
     .dwgFields = odDwgFieldsOf<OdDbSpline>},
};

}  // namespace

std::span<const OdDbEntityKind> odDbSplineKinds() { return kKinds; }
