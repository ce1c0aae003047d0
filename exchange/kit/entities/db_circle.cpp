// CIRCLE and ARC: the classes, their DXF groups, their DWG fields and their entries.

#include "exchange/kit/entities/db_circle.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_kind_fields.h"
#include "exchange/kit/od_error.h"

ODRX_DEFINE_MEMBERS(OdDbCircle, OdDbPlanarEntity)
ODRX_DEFINE_MEMBERS(OdDbArc, OdDbCircle)

void OdDbCircle::setRadius(double r) {
  // Radius 0 is legal: the circle is drawn as a point.
  if (!(r >= 0) || !std::isfinite(r)) odThrow(eInvalidInput);
  radius_ = r;
}

int OdDbCircle::getGeomExtents(OdGeExtents3d& ext) const {
  // A circle's world box: along each axis the centre plus r times the sine of the angle
  // between that axis and the normal.
  OdGeVector3d n = odNormalized(normal());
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
  odAddArcExtents(ext, ocs, ocs.toOcs(center()), radius(), start_, end_);
  return eOk;
}

// ---- DWG ----

namespace {

bool circleFields(DwgArchive& ar, OdDbCircle& e) {
  OdGeVector3d n = e.normal();
  OdGePoint3d c = odWcsToOcs(e.center(), n);
  double r = e.radius(), th = e.thickness();
  ar.bd3(c);
  ar.bd(r);
  ar.bt(th);
  ar.be(n);
  if (!ar.isReading()) return true;
  n = odDwgFileNormal(n);
  e.setNormal(n);
  e.setCenter(odOcsToWcs(c, n));  // stored in the OCS
  e.setThickness(th);
  // Radius 0 is a circle drawn as its centre, as the DXF reader keeps it.
  if (!(r >= 0) || !std::isfinite(r)) return false;
  e.setRadius(r);
  return true;
}

}  // namespace

void dwgFields(DwgArchive& ar, OdDbCircle& e) {
  if (!circleFields(ar, e) && !ar.failed()) odThrow(eInvalidInput);
}

void dwgFields(DwgArchive& ar, OdDbArc& e) {
  const bool ok = circleFields(ar, e);
  double s = e.startAngle(), t = e.endAngle();
  ar.bd(s);
  ar.bd(t);
  if (!ar.isReading()) return;
  e.setStartAngle(s);
  e.setEndAngle(t);
  if (!ok && !ar.failed()) odThrow(eInvalidInput);
}

// ---- DXF ----

namespace {

using namespace oddxf;
using C = OdDbCircle;
using A = OdDbArc;

// The file has the centre in the OCS of the normal: it is read as it stands and moved to the
// world once the normal is known, and written moved back. The radius and the normal are read
// from the record as a whole.
constexpr OdDxfGroupRow kCircleGroups[] = {
    marker("AcDbCircle"),
    thickness<&C::thickness, &C::setThickness>(),
    {10, [](OdDxfEntityIn& in, size_t& i, OdDbEntity& e) { static_cast<C&>(e).setCenter(in.point(i)); },
     [](OdDxfSink& out, const OdDbEntity& e) {
       const auto& c = static_cast<const C&>(e);
       out.pt(10, odWcsToOcs(c.center(), c.normal()));
     }},
    writeOnly(real<40, &C::radius, &C::setRadius>()),
    writeOnly(normal<&C::normal, &C::setNormal>()),
};
// R12 puts the normal after the angles.
constexpr OdDxfGroupRow kArcGroups[] = {
    kCircleGroups[0],
    kCircleGroups[1],
    kCircleGroups[2],
    kCircleGroups[3],
    writeOnly(normal<&C::normal, &C::setNormal>(OdDxfForms::kNotR12)),
    marker("AcDbArc"),
    angle<50, &A::startAngle, &A::setStartAngle>(),
    angle<51, &A::endAngle, &A::setEndAngle>(),
    writeOnly(normal<&C::normal, &C::setNormal>(OdDxfForms::kR12Only)),
};

// The last real of `code` in the record, or `otherwise`.
double lastReal(const OdDxfEntityIn& in, int code, double otherwise) {
  for (size_t i = in.size(); i-- > 0;)
    if (in[i].code == code) return in[i].asDouble();
  return otherwise;
}

template <class T>
OdDbEntityPtr readCircle(OdDxfEntityIn& in, OdDxfGroupRows rows, const char* name) {
  auto e = in.make(odNew<T>());
  const OdGeVector3d n = in.normal();
  e->setNormal(n);
  odDxfReadRows(in, *e, rows);
  e->setCenter(odOcsToWcs(e->center(), n));
  const double radius = lastReal(in, 40, 0);
  // A radius of 0 is legal (drawn as a point); a negative one has no meaning.
  if (radius < 0) return in.leaveOut(std::string(name) + " with a negative radius left out");
  e->setRadius(radius);
  return e;
}

OdDbEntityPtr readCircle(OdDxfEntityIn& in) { return readCircle<C>(in, kCircleGroups, "CIRCLE"); }
OdDbEntityPtr readArc(OdDxfEntityIn& in) { return readCircle<A>(in, kArcGroups, "ARC"); }
void writeCircle(OdDxfEntityOut& o, const OdDbEntity* e) { odDxfWriteRows(o.out, *e, kCircleGroups); }
void writeArc(OdDxfEntityOut& o, const OdDbEntity* e) { odDxfWriteRows(o.out, *e, kArcGroups); }
void r12Circle(OdDxfR12Out& o, const OdDbEntity* e) { odDxfR12Rows(o, *e, "CIRCLE", kCircleGroups); }
void r12Arc(OdDxfR12Out& o, const OdDbEntity* e) { odDxfR12Rows(o, *e, "ARC", kArcGroups); }

const OdDbEntityKind kKinds[] = {
    {.dxfName = "CIRCLE", .dwgType = dwgtype::kCircle, .desc = C::desc, .dxfRead = readCircle,
     .dxfWrite = writeCircle, .r12Write = r12Circle, .dwgFields = odDwgFieldsOf<C>},
    {.dxfName = "ARC", .dwgType = dwgtype::kArc, .desc = A::desc, .dxfRead = readArc,
     .dxfWrite = writeArc, .r12Write = r12Arc, .dwgFields = odDwgFieldsOf<A>},
};

}  // namespace

std::span<const OdDbEntityKind> odDbCircleKinds() { return kKinds; }
