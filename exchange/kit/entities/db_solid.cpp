// SOLID and TRACE: the classes, their DXF groups, their DWG fields and their entries.

#include "exchange/kit/entities/db_solid.h"

#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_kind_fields.h"

// Carries filled quadrilaterals between DXF, R12 and DWG, with traces sharing the code and
// differing in class, type number and R12 name. The corners stay in the OCS throughout, and only
// the extents turn them to world coordinates. One row table drives DXF reading, DXF writing and
// R12 output, so a change to it reaches all three for both kinds.
ODRX_DEFINE_MEMBERS(OdDbSolid, OdDbPlanarEntity)
ODRX_DEFINE_MEMBERS(OdDbTrace, OdDbSolid)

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
  for (const OdGePoint3d& p : pts_) ext.addPoint(ocs.toWcs(p));
  return eOk;
}

// One sequence of calls serves both directions: writing fills the locals first, reading fills them
// from the archive and hands them to the entity afterwards. The order of the calls is the record's
// layout and must not change.
void dwgFields(DwgArchive& ar, OdDbSolid& e) {
  double th = e.thickness(), elevation = 0;
  OdGePoint2d c[4];
  OdGeVector3d n = e.normal();
  for (int i = 0; i < 4 && !ar.isReading(); ++i) {
    OdGePoint3d q;
    e.getPointAt(i, q);
    // The record keeps flat corners and a single elevation: four corners at z 5 are stored as x
    // and y pairs plus one 5, and reading gives each corner z 5 again.
    c[i] = {q.x, q.y};
    elevation = q.z;
  }
  ar.bt(th);
  ar.bd(elevation);
  for (OdGePoint2d& p : c) ar.rd2(p);
  ar.be(n);
  if (!ar.isReading()) return;
  e.setThickness(th);
  e.setNormal(odDwgFileNormal(n));
  // Corners stay in the OCS, as the kit keeps them.
  for (int i = 0; i < 4; ++i) e.setPointAt(i, {c[i].x, c[i].y, elevation});
}

namespace {

using namespace oddxf;
using S = OdDbSolid;

constexpr OdDxfGroupRow kGroups[] = {
    marker("AcDbTrace"),
    corner<0, &S::getPointAt, &S::setPointAt>(),
    corner<1, &S::getPointAt, &S::setPointAt>(),
    corner<2, &S::getPointAt, &S::setPointAt>(),
    corner<3, &S::getPointAt, &S::setPointAt>(),
    thickness<&S::thickness, &S::setThickness>(),
    normal<&S::normal, &S::setNormal>(),
};

template <class T>
OdDbEntityPtr readSolid(OdDxfEntityIn& in) {
  auto e = odDxfReadKind<T>(in, kGroups);
  // A triangle repeats its third corner.
  if (!odDxfHasGroup(in, 13)) {
    // Without group 13 the fourth corner would keep its default. Copying corner 2 closes the
    // triangle: corners (0,0), (4,0), (0,3) get (0,3) as the fourth.
    OdGePoint3d p2;
    e->getPointAt(2, p2);
    e->setPointAt(3, p2);
  }
  return e;
}

void writeSolid(OdDxfEntityOut& o, const OdDbEntity* e) { odDxfWriteRows(o.out, *e, kGroups); }
void r12Solid(OdDxfR12Out& o, const OdDbEntity* e) { odDxfR12Rows(o, *e, "SOLID", kGroups); }
void r12Trace(OdDxfR12Out& o, const OdDbEntity* e) { odDxfR12Rows(o, *e, "TRACE", kGroups); }

const OdDbEntityKind kKinds[] = {
    {.dxfName = "SOLID", .dwgType = dwgtype::kSolid, .desc = OdDbSolid::desc,
     .dxfRead = readSolid<OdDbSolid>, .dxfWrite = writeSolid, .r12Write = r12Solid,
     .dwgFields = odDwgFieldsOf<S>},
    {.dxfName = "TRACE", .dwgType = dwgtype::kTrace, .desc = OdDbTrace::desc,
     .dxfRead = readSolid<OdDbTrace>, .dxfWrite = writeSolid, .r12Write = r12Trace,
     .dwgFields = odDwgFieldsOf<S>},
};

}  // namespace

std::span<const OdDbEntityKind> odDbSolidKinds() { return kKinds; }
