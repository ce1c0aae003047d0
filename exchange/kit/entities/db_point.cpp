// POINT: the class, its DXF groups, its DWG fields and its entry.

#include "exchange/kit/entities/db_point.h"

#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_kind_fields.h"

ODRX_DEFINE_MEMBERS(OdDbPoint, OdDbPlanarEntity)

int OdDbPoint::getGeomExtents(OdGeExtents3d& ext) const {
  ext = {};
  // A point's box has no size: both of its corners are the position.
  ext.addPoint(pos_);
  return eOk;
}

// One function serves both directions: locals start from the entity, the archive writes or
// overwrites them, and only a reading pass stores them back.
void dwgFields(DwgArchive& ar, OdDbPoint& e) {
  OdGePoint3d p = e.position();
  double th = e.thickness(), xAngle = 0;
  OdGeVector3d n = e.normal();
  ar.bd3(p);
  ar.bt(th);
  ar.be(n);
  // The entity keeps no such angle: it is written as 0 and dropped on reading, but the call must
  // stay so that the field sequence matches.
  ar.bd(xAngle);
  if (!ar.isReading()) return;
  e.setPosition(p);
  e.setThickness(th);
  e.setNormal(odDwgFileNormal(n));
}

namespace {

using namespace oddxf;
using P = OdDbPoint;

// Reading, writing and the R12 output all run from this one table, so a row added here reaches all
// three.
constexpr OdDxfGroupRow kGroups[] = {
    marker("AcDbPoint"),
    point<10, &P::position, &P::setPosition>(),
    thickness<&P::thickness, &P::setThickness>(),
    normal<&P::normal, &P::setNormal>(),
};

OdDbEntityPtr readPoint(OdDxfEntityIn& in) { return odDxfReadKind<P>(in, kGroups); }
void writePoint(OdDxfEntityOut& o, const OdDbEntity* e) { odDxfWriteRows(o.out, *e, kGroups); }
void r12Point(OdDxfR12Out& o, const OdDbEntity* e) { odDxfR12Rows(o, *e, "POINT", kGroups); }

const OdDbEntityKind kKinds[] = {
    {.dxfName = "POINT", .dwgType = dwgtype::kPoint, .desc = P::desc, .dxfRead = readPoint,
     .dxfWrite = writePoint, .r12Write = r12Point, .dwgFields = odDwgFieldsOf<P>},
};

}  // namespace

std::span<const OdDbEntityKind> odDbPointKinds() { return kKinds; }
