// DXF reading and writing of the curve kinds: LINE, POINT, RAY, XLINE, CIRCLE, ARC, ELLIPSE,
// SPLINE, SOLID, TRACE and 3DFACE.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "exchange/kit/dxf_entity_in.h"
#include "exchange/kit/dxf_entities.h"
#include "exchange/kit/entities/db_curves.h"
#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/od_error.h"

namespace {

constexpr double kPi = std::numbers::pi;

// ---- LINE ----

OdDbEntityPtr readLine(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbLine>());
  // The index is passed by reference and handed on to in.point(), because a DXF point spans
  // several groups: 10, 20 and 30 for x, y and z. Unlisted codes are passed over.
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 10: e->setStartPoint(in.point(i)); break;
      case 11: e->setEndPoint(in.point(i)); break;
      case 39: e->setThickness(r.asDouble()); break;
      case 210: e->setNormal(in.normal(i)); break;
    }
  });
  return e;
}

void writeLine(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto l = static_cast<const OdDbLine*>(ent);
  o.out.str8(100, "AcDbLine");
  odDxfThickness(o.out, l->thickness());
  // Both ends of a line are in world coordinates in DXF, even with a normal given, so no OCS step
  // is needed here or in readLine().
  o.out.pt(10, l->startPoint());
  o.out.pt(11, l->endPoint());
  odDxfNormal(o.out, l->normal());
}

void r12Line(OdDxfR12Out& o, const OdDbEntity* ent) {
  auto l = static_cast<const OdDbLine*>(ent);
  o.common(l, "LINE");
  odDxfThickness(o.sink(), l->thickness());
  o.sink().pt(10, l->startPoint());
  o.sink().pt(11, l->endPoint());
  o.normal(l->normal());
  o.xdata(l);
}

// ---- POINT ----

OdDbEntityPtr readPoint(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbPoint>());
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 10: e->setPosition(in.point(i)); break;
      case 39: e->setThickness(r.asDouble()); break;
      case 210: e->setNormal(in.normal(i)); break;
    }
  });
  return e;
}

void writePoint(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto p = static_cast<const OdDbPoint*>(ent);
  o.out.str8(100, "AcDbPoint");
  o.out.pt(10, p->position());
  odDxfThickness(o.out, p->thickness());
  odDxfNormal(o.out, p->normal());
}

void r12Point(OdDxfR12Out& o, const OdDbEntity* ent) {
  auto p = static_cast<const OdDbPoint*>(ent);
  o.common(p, "POINT");
  o.sink().pt(10, p->position());
  o.normal(p->normal());
  o.xdata(p);
}

// ---- RAY and XLINE ----

template <class T>
OdDbEntityPtr readRay(OdDxfEntityIn& in) {
  // Held as a ray for both kinds, since a construction line has the same two values; T only
  // decides which class is made.
  OdSmartPtr<OdDbRay> e = in.make(odNew<T>());
  in.each([&](const OdDxfGroup& r, size_t& i) {
    if (r.code == 10) e->setBasePoint(in.point(i));
    else if (r.code == 11) e->setUnitDir(in.vec(i));
  });
  return e;
}

void writeRay(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto r = static_cast<const OdDbRay*>(ent);
  // One writer serves both kinds, so the subclass marker is picked from the object's real class.
  o.out.str8(100, dynamic_cast<const OdDbXline*>(ent) ? "AcDbXline" : "AcDbRay");
  o.out.pt(10, r->basePoint());
  odDxfVector(o.out, 11, r->unitDir());
}

// ---- CIRCLE and ARC ----

template <class T>
OdDbEntityPtr readCircle(OdDxfEntityIn& in) {
  OdSmartPtr<OdDbCircle> e = in.make(odNew<T>());
  // Fetched ahead of the loop, because the centre can be converted only with the normal known, and
  // group 210 commonly follows group 10 in the file.
  const OdGeVector3d n = in.normal();
  e->setNormal(n);
  OdGePoint3d c;
  double radius = 0;
  // Null for a plain circle, so groups 50 and 51 are then ignored.
  auto arc = odCast<OdDbArc>(e);
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 10: c = in.point(i); break;
      case 40: radius = r.asDouble(); break;
      case 39: e->setThickness(r.asDouble()); break;
      // The file has degrees and the entity keeps radians; in.kDeg converts on the way in, o.kDeg
      // in the writers on the way out.
      case 50: if (arc) arc->setStartAngle(r.asDouble() * in.kDeg); break;
      case 51: if (arc) arc->setEndAngle(r.asDouble() * in.kDeg); break;
    }
  });
  e->setCenter(odOcsToWcs(c, n));  // stored in the OCS
  // A radius of 0 is legal (drawn as a point); a negative one has no meaning.
  if (radius < 0)
    return in.leaveOut(std::string(arc ? "ARC" : "CIRCLE") + " with a negative radius left out");
  // Comes after the test for a negative radius, for which setRadius() would raise an error instead
  // of leaving out this one entity. A missing group 40 leaves 0, which is legal.
  e->setRadius(radius);
  return e;
}

void writeCircle(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto c = static_cast<const OdDbCircle*>(ent);
  o.out.str8(100, "AcDbCircle");
  odDxfThickness(o.out, c->thickness());
  o.out.pt(10, c->center());
  o.out.d(40, c->radius());
  odDxfNormal(o.out, c->normal());
  // An arc is a circle record followed by a second subclass part, so the circle's groups must come
  // first.
  if (auto a = dynamic_cast<const OdDbArc*>(ent)) {
    o.out.str8(100, "AcDbArc");
    o.out.d(50, a->startAngle() * o.kDeg);
    o.out.d(51, a->endAngle() * o.kDeg);
  }
}

void r12Circle(OdDxfR12Out& o, const OdDbEntity* ent) {
  auto c = static_cast<const OdDbCircle*>(ent);
  auto a = dynamic_cast<const OdDbArc*>(ent);
  o.common(c, a ? "ARC" : "CIRCLE");
  odDxfThickness(o.sink(), c->thickness());
  o.sink().pt(10, c->center());
  o.sink().d(40, c->radius());
  // R12 has no subclass markers: the angles simply follow the radius.
  if (a) {
    o.sink().d(50, a->startAngle() * o.kDeg);
    o.sink().d(51, a->endAngle() * o.kDeg);
  }
  o.normal(c->normal());
  o.xdata(c);
}

// ---- ELLIPSE ----

OdDbEntityPtr readEllipse(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbEllipse>());
  // The start values describe a full ellipse with the larger radius 1 along x, and stand for
  // whatever groups the file lacks.
  OdGePoint3d c, major{1, 0, 0};
  double ratio = 1, s = 0, t = 2 * kPi;
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 10: c = in.point(i); break;
      case 11: major = in.point(i); break;
      case 40: ratio = r.asDouble(); break;
      case 41: s = r.asDouble(); break;
      case 42: t = r.asDouble(); break;
    }
  });
  // Read before the swap below, which needs the normal to find the minor axis.
  const OdGeVector3d n = in.normal();
  // Tested here so that one bad ellipse is left out; OdDbEllipse::set() would raise an error. The
  // negated form also catches NaN.
  if (!(ratio > 0)) return in.leaveOut("ELLIPSE with an axis ratio of 0 or below left out");
  if (ratio > 1) {
    // The same curve with its axes swapped: the minor axis becomes the major one, the ratio
    // is inverted and the parameters move back a quarter turn.
    const OdGeVector3d minor = odCross(n, odVec(major)) * ratio;
    // With normal z, major axis (1, 0, 0) and ratio 2, the new major axis is (0, 2, 0) and the
    // ratio 0.5. The new minor axis then points along -x, which is why the parameters lose a
    // quarter turn: the old parameter pi/2, at (0, 2, 0), becomes 0.
    major = {minor.x, minor.y, minor.z};
    ratio = 1 / ratio;
    // Must be taken before s changes. Wrapping both ends of a full turn would bring them to the
    // same value, so the end is instead put a full turn after the start.
    const bool full = std::fabs(std::fabs(t - s) - 2 * kPi) < 1e-9;
    // The added 4 pi keeps the value positive for fmod, whose result takes the sign of its first
    // argument. A start of 0 becomes 3 pi / 2.
    s = std::fmod(s - kPi / 2 + 4 * kPi, 2 * kPi);
    t = full ? s + 2 * kPi : std::fmod(t - kPi / 2 + 4 * kPi, 2 * kPi);
    in.repaired("ELLIPSE with an axis ratio above 1 read with its axes swapped");
  }
  e->set(c, n, odVec(major), ratio, s, t);
  return e;
}

void writeEllipse(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto el = static_cast<const OdDbEllipse*>(ent);
  o.out.str8(100, "AcDbEllipse");
  o.out.pt(10, el->center());
  // The major axis is a vector from the centre, not a point; its length is the larger radius.
  odDxfVector(o.out, 11, el->majorAxis());
  odDxfVector(o.out, 210, el->normal());
  o.out.d(40, el->radiusRatio());
  // Groups 41 and 42 are ellipse parameters in radians, so unlike the angles of an arc they are
  // not turned to degrees.
  o.out.d(41, el->startAngle());
  o.out.d(42, el->endAngle());
}

// R12 has no ellipse, so the curve goes out as a polyline through points on it.
void r12Ellipse(OdDxfR12Out& o, const OdDbEntity* ent) {
  auto el = static_cast<const OdDbEllipse*>(ent);
  double sweep = el->endAngle() - el->startAngle();
  // A start of 6 and an end of 1 give -5, which becomes about 1.283: the short way through the
  // zero parameter. Equal values give a full turn.
  if (sweep <= 0) sweep += 2 * kPi;
  const int n = o.segments(sweep);
  std::vector<OdGePoint3d> pts;
  for (int k = 0; k <= n; ++k) pts.push_back(el->pointAtParam(el->startAngle() + sweep * k / n));
  const bool closed = el->isClosed();
  // On a closed curve the last point repeats the first. It is removed, as the closed flag already
  // joins the ends.
  if (closed) pts.pop_back();
  o.polyline(el, pts, closed);
}

// ---- SPLINE ----

OdDbEntityPtr readSpline(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbSpline>());
  int degree = 3, flags = 0;
  std::vector<OdGePoint3d> ctrl, fit;
  std::vector<double> knots, weights;
  OdGeVector3d st, et;
  double fitTol = 1e-10;
  // The lists are gathered in file order and checked only afterwards, since the counts must fit
  // one another and the groups may come in any mixture.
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
  // setRaw() would quietly bring a degree of 40 down to 25 when only fit points are given, so the
  // range is tested here first.
  if (degree < 1 || degree > 25) in.bad();
  try {
    // The lists are moved out and must not be used after this call. Weights that do not match the
    // control points are dropped there, and bad NURBS data is forgiven if there are two fit points
    // or more.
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
  // A zero normal stands for a spline that is not planar: group 210 is left out and bit 8 stays
  // clear.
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
  // A closed, rational, planar spline gives 1 + 4 + 8 = 13. Bits 1, 2 and 4 are the ones setRaw()
  // takes apart again.
  out.i(70, (closed ? 1 : 0) | (periodic ? 2 : 0) | (rational ? 4 : 0) | (planar ? 8 : 0));
  out.i(71, ctrl.empty() ? fitDegree : degree);
  // The counts go ahead of the lists and must match what is written below.
  out.i(72, int64_t(knots.size()));
  out.i(73, int64_t(ctrl.size()));
  out.i(74, int64_t(fit.size()));
  out.d(42, knotTol);
  out.d(43, ctrlTol);
  out.d(44, fitTol);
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
  // Finds the knot span holding t. Stopping at n - 1 keeps the end parameter in the last span, so
  // the curve's last point can be worked out too.
  int k = p;
  while (k < n - 1 && t >= u[size_t(k) + 1]) ++k;
  std::vector<double> x(size_t(p) + 1), y(x.size()), z(x.size()), h(x.size());
  for (int j = 0; j <= p; ++j) {
    const size_t i = size_t(j + k - p);
    // Coordinates are multiplied by their weight here and divided by the blended weight at the
    // end. Without a full set of weights each counts as 1.
    const double wi = w.size() == c.size() ? w[i] : 1.0;
    x[size_t(j)] = c[i].x * wi, y[size_t(j)] = c[i].y * wi, z[size_t(j)] = c[i].z * wi;
    h[size_t(j)] = wi;
  }
  for (int r = 1; r <= p; ++r)
    for (int j = p; j >= r; --j) {
      // For degree 1, points at x = 0 and x = 10, knots 0, 0, 1, 1 and t = 0.25, lo is 0, hi is 1
      // and x becomes 2.5. Repeated knots make hi equal to lo, and a is then 0 instead of a
      // division by zero.
      const double lo = u[size_t(j + k - p)], hi = u[size_t(j + 1 + k - r)];
      const double a = hi > lo ? (t - lo) / (hi - lo) : 0.0;
      const size_t J = size_t(j);
      // j runs downwards so that entry J - 1 still holds the value of the previous round.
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
  // nurbsPoint() indexes the knots without checks, so it is used only when the counts fit: more
  // control points than the degree, and control points + degree + 1 knots.
  if (sp->numControlPoints() > sp->degree() &&
      sp->knots().size() == size_t(sp->numControlPoints() + sp->degree() + 1)) {
    const std::vector<double>& u = sp->knots();
    // The curve is defined only between these two knots; for a cubic with 4 control points they
    // are u[3] and u[4].
    const double t0 = u[size_t(sp->degree())], t1 = u[size_t(sp->numControlPoints())];
    // With an accuracy of 8, 7 control points of degree 3 give 8 * 4 * 2 = 64 steps and so 65
    // points. The limits keep at least 2 steps and bound the output for huge splines.
    const int n = std::clamp(o.accuracy() * (sp->numControlPoints() - sp->degree()) * 2, 2,
                             kMaxCurvePoints);
    for (int k = 0; k <= n; ++k)
      pts.push_back(nurbsPoint(sp->degree(), sp->controlPoints(), sp->weights(), u,
                               t0 + (t1 - t0) * k / n));
  } else {
    pts = sp->fitPoints();  // only fit data: the curve runs through them
  }
  // One point makes no polyline, so the spline is reported instead of written.
  if (pts.size() < 2) return o.warn(sp);
  o.polyline(sp, pts, sp->isClosed());
}

// ---- SOLID, TRACE and 3DFACE ----

template <class T>
OdDbEntityPtr readSolid(OdDxfEntityIn& in) {
  OdSmartPtr<OdDbSolid> e = in.make(odNew<T>());
  bool have3 = false;
  OdGePoint3d p2;
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 10: case 11: case 12: case 13: {
        // Groups 10 to 13 are corners 0 to 3. They are stored as read, since both the file and the
        // entity keep them in the OCS.
        const int k = r.code - 10;
        OdGePoint3d p = in.point(i);
        e->setPointAt(k, p);
        if (k == 3) have3 = true;
        if (k == 2) p2 = p;
        break;
      }
      case 39: e->setThickness(r.asDouble()); break;
      case 210: e->setNormal(in.normal(i)); break;
    }
  });
  if (!have3) e->setPointAt(3, p2);  // a triangle repeats its third corner
  return e;
}

void writeSolid(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto s = static_cast<const OdDbSolid*>(ent);
  // Both SOLID and TRACE use this marker in DXF; only the entity name tells them apart.
  o.out.str8(100, "AcDbTrace");
  for (int k = 0; k < 4; ++k) {
    OdGePoint3d pt;
    s->getPointAt(k, pt);
    o.out.pt(10 + k, pt);
  }
  odDxfThickness(o.out, s->thickness());
  odDxfNormal(o.out, s->normal());
}

void r12Solid(OdDxfR12Out& o, const OdDbEntity* ent) {
  auto s = static_cast<const OdDbSolid*>(ent);
  // R12 needs the name written here, so it is chosen from the real class; a trace is also a solid,
  // hence the test for the derived one.
  o.common(s, dynamic_cast<const OdDbTrace*>(ent) ? "TRACE" : "SOLID");
  for (int k = 0; k < 4; ++k) {
    OdGePoint3d q;
    s->getPointAt(k, q);
    o.sink().pt(10 + k, q);
  }
  o.normal(s->normal());
  o.xdata(s);
}

OdDbEntityPtr readFace(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbFace>());
  bool have3 = false;
  OdGePoint3d p2;
  in.each([&](const OdDxfGroup& r, size_t& i) {
    if (r.code >= 10 && r.code <= 13) {
      const int k = r.code - 10;
      OdGePoint3d p = in.point(i);
      e->setVertexAt(k, p);
      if (k == 3) have3 = true;
      if (k == 2) p2 = p;
    } else if (r.code == 70) {
      // Bit i hides the edge from corner i, as in isEdgeVisibleAt(): a value of 5 hides edges 0
      // and 2.
      e->setInvisibleEdgeFlags(r.asInt32());
    }
  });
  // A face given with three corners repeats the third, as a solid does, so all four slots hold a
  // corner.
  if (!have3) e->setVertexAt(3, p2);
  return e;
}

// Shared by both writers, because the corners and edge flags are the same in R12; only what
// surrounds them differs.
void faceCorners(OdDxfSink& out, const OdDbFace* f) {
  for (int k = 0; k < 4; ++k) {
    OdGePoint3d pt;
    f->getVertexAt(k, pt);
    out.pt(10 + k, pt);
  }
  out.i(70, f->invisibleEdgeFlags());
}

void writeFace(OdDxfEntityOut& o, const OdDbEntity* ent) {
  o.out.str8(100, "AcDbFace");
  faceCorners(o.out, static_cast<const OdDbFace*>(ent));
}

void r12Face(OdDxfR12Out& o, const OdDbEntity* ent) {
  o.common(ent, "3DFACE");
  faceCorners(o.sink(), static_cast<const OdDbFace*>(ent));
  o.xdata(ent);
}

// Ties each DXF name and DWG type to its class and functions. The writers cast the entity without
// a check, so each row's class must fit its functions. RAY and XLINE have no R12 writer, as R12
// knows neither.
const OdDbEntityKind kKinds[] = {
    {"LINE", dwgtype::kLine, OdDbLine::desc, readLine, writeLine, r12Line},
    {"POINT", dwgtype::kPoint, OdDbPoint::desc, readPoint, writePoint, r12Point},
    {"RAY", dwgtype::kRay, OdDbRay::desc, readRay<OdDbRay>, writeRay},
    {"XLINE", dwgtype::kXline, OdDbXline::desc, readRay<OdDbXline>, writeRay},
    {"CIRCLE", dwgtype::kCircle, OdDbCircle::desc, readCircle<OdDbCircle>, writeCircle, r12Circle},
    {"ARC", dwgtype::kArc, OdDbArc::desc, readCircle<OdDbArc>, writeCircle, r12Circle},
    {"ELLIPSE", dwgtype::kEllipse, OdDbEllipse::desc, readEllipse, writeEllipse, r12Ellipse},
    {"SPLINE", dwgtype::kSpline, OdDbSpline::desc, readSpline, writeSpline, r12Spline},
    {"SOLID", dwgtype::kSolid, OdDbSolid::desc, readSolid<OdDbSolid>, writeSolid, r12Solid},
    {"TRACE", dwgtype::kTrace, OdDbTrace::desc, readSolid<OdDbTrace>, writeSolid, r12Solid},
    {"3DFACE", dwgtype::k3dFace, OdDbFace::desc, readFace, writeFace, r12Face},
};

}  // namespace

// The span points at the static table, so it stays valid as long as the program runs.
std::span<const OdDbEntityKind> odDbCurveKinds() { return kKinds; }
