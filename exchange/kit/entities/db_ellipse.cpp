// ELLIPSE: the class, its DXF groups, its DWG fields and its entry. Its DXF values are read
// into locals and set together (an axis ratio above 1 is read with the axes swapped), and R12
// has it as a polyline, so its groups are written out by hand rather than as rows.

#include "exchange/kit/entities/db_ellipse.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_kind_fields.h"
#include "exchange/kit/entities/db_planar_entity.h"
#include "exchange/kit/od_error.h"

ODRX_DEFINE_MEMBERS(OdDbEllipse, OdDbEntity)

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 6.283185307179586;
}  // namespace

OdGeVector3d OdDbEllipse::minorAxis() const {
  // With a unit normal at right angles to the major axis, the cross product keeps that axis's
  // length and the ratio then shortens it: normal (0, 0, 1), major (4, 0, 0) and ratio 0.5 give
  // (0, 2, 0).
  return odCross(odNormalized(normal_), major_) * ratio_;
}

void OdDbEllipse::set(const OdGePoint3d& center, const OdGeVector3d& normal,
                      const OdGeVector3d& majorAxis, double ratio, double start, double end) {
  // All checks come before the first assignment, so a rejected call leaves the ellipse as it was.
  // The ratio test is negated as a whole so that NaN fails it too.
  if (!odIsFinite(normal) || !odIsFinite(majorAxis) || odLength(majorAxis) < 1e-12 ||
      odLength(normal) < 1e-12 || !(ratio > 0 && ratio <= 1 + 1e-9) || !std::isfinite(start) ||
      !std::isfinite(end))
    odThrow(eInvalidInput);
  center_ = center;
  normal_ = odNormalized(normal);
  major_ = majorAxis;
  // The check lets a ratio pass 1 by a rounding error; it is cut back here to keep the stored
  // value within (0, 1].
  ratio_ = std::min(ratio, 1.0);
  start_ = start;
  end_ = end;
}

bool OdDbEllipse::isClosed() const {
  // Equal parameters count as a whole ellipse, just as a span of a full turn does.
  return std::fabs(std::fabs(end_ - start_) - kTwoPi) < 1e-9 || std::fabs(end_ - start_) < 1e-12;
}

OdGePoint3d OdDbEllipse::pointAtParam(double t) const {
  // The parameter is not the polar angle, except on a circle: it weighs the two axes, so pi/2
  // gives the end of the minor axis.
  return center_ + major_ * std::cos(t) + minorAxis() * std::sin(t);
}

int OdDbEllipse::getGeomExtents(OdGeExtents3d& ext) const {
  ext = {};
  // fmod keeps the sign of its first argument, so an arc that runs through 0 comes out negative
  // and gets a turn added: from 3 pi/2 to pi/2 gives -pi, then pi.
  double sweep = isClosed() ? kTwoPi : std::fmod(end_ - start_, kTwoPi);
  if (sweep <= 0) sweep += kTwoPi;
  // The box comes from 129 points on the curve, so it can fall slightly short of the true extents
  // between two of them.
  constexpr int kSteps = 128;
  for (int i = 0; i <= kSteps; ++i) ext.addPoint(pointAtParam(start_ + sweep * i / kSteps));
  return eOk;
}

void dwgFields(DwgArchive& ar, OdDbEllipse& e) {
  OdGePoint3d c = e.center();
  OdGeVector3d major = e.majorAxis(), n = e.normal();
  double ratio = e.radiusRatio(), s = e.startAngle(), t = e.endAngle();
  ar.bd3(c);
  ar.bd3(major);
  ar.bd3(n);
  ar.bd(ratio);
  ar.bd(s);
  ar.bd(t);
  // One function serves both directions. When writing, the locals have already gone out; after a
  // failed read they may be incomplete and must not reach set().
  if (!ar.isReading() || ar.failed()) return;
  e.set(c, odDwgFileNormal(n), major, ratio, s, t);
}

namespace {

OdDbEntityPtr readEllipse(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbEllipse>());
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
  const OdGeVector3d n = in.normal();
  // Tested before set(), which would throw; this way only the one entity is dropped. NaN is caught
  // as well.
  if (!(ratio > 0)) return in.leaveOut("ELLIPSE with an axis ratio of 0 or below left out");
  if (ratio > 1) {
    // The same curve with its axes swapped: the minor axis becomes the major one, the ratio
    // is inverted and the parameters move back a quarter turn.
    const OdGeVector3d minor = odCross(n, odVec(major)) * ratio;
    major = {minor.x, minor.y, minor.z};
    ratio = 1 / ratio;
    // Has to be found before s and t change, since fmod would bring both ends of a full turn to
    // the same value. From 0 to 2 pi becomes 1.5 pi to 3.5 pi.
    const bool full = std::fabs(std::fabs(t - s) - 2 * kPi) < 1e-9;
    // The added 4 pi keeps the argument, and so the result, from going negative for parameters
    // down to -3.5 pi.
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
  odDxfVector(o.out, 11, el->majorAxis());
  odDxfVector(o.out, 210, el->normal());
  o.out.d(40, el->radiusRatio());
  // Parameters go out in radians, unlike the angles of a dimension, which are scaled.
  o.out.d(41, el->startAngle());
  o.out.d(42, el->endAngle());
}

void r12Ellipse(OdDxfR12Out& o, const OdDbEntity* ent) {
  auto el = static_cast<const OdDbEllipse*>(ent);
  double sweep = el->endAngle() - el->startAngle();
  if (sweep <= 0) sweep += 2 * kPi;
  const int n = o.segments(sweep);
  std::vector<OdGePoint3d> pts;
  for (int k = 0; k <= n; ++k) pts.push_back(el->pointAtParam(el->startAngle() + sweep * k / n));
  const bool closed = el->isClosed();
  // The last point of a closed curve repeats the first; the closed flag makes the final segment
  // instead.
  if (closed) pts.pop_back();
  o.polyline(el, pts, closed);
}

const OdDbEntityKind kKinds[] = {
    {.dxfName = "ELLIPSE", .dwgType = dwgtype::kEllipse, .desc = OdDbEllipse::desc,
     .dxfRead = readEllipse, .dxfWrite = writeEllipse, .r12Write = r12Ellipse,
     .dwgFields = odDwgFieldsOf<OdDbEllipse>},
};

}  // namespace

std::span<const OdDbEntityKind> odDbEllipseKinds() { return kKinds; }
