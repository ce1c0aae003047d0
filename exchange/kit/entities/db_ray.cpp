// RAY and XLINE: the classes, their DXF groups, their DWG fields and their entries.

#include "exchange/kit/entities/db_ray.h"

#include <algorithm>
#include <cmath>

#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_kind_fields.h"

ODRX_DEFINE_MEMBERS(OdDbRay, OdDbEntity)
ODRX_DEFINE_MEMBERS(OdDbXline, OdDbRay)

void OdDbRay::setUnitDir(const OdGeVector3d& d) {
  // Brought to the size of its largest part first, so that a direction of huge or tiny
  // parts keeps its way instead of overflowing or vanishing in the length.
  const double m = std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)});
  if (!(m > 0) || !std::isfinite(m)) {
    dir_ = {0, 0, 0};
    return;
  }
  dir_ = odNormalized({d.x / m, d.y / m, d.z / m});
}

void dwgFields(DwgArchive& ar, OdDbRay& e) {
  OdGePoint3d p = e.basePoint();
  OdGeVector3d v = e.unitDir();
  ar.bd3(p);
  ar.bd3(v);
  if (!ar.isReading()) return;
  e.setBasePoint(p);
  e.setUnitDir(v);
}

namespace {

using namespace oddxf;
using R = OdDbRay;

constexpr OdDxfGroupRow kRayGroups[] = {
    marker("AcDbRay"),
    point<10, &R::basePoint, &R::setBasePoint>(),
    vector<11, &R::unitDir, &R::setUnitDir>(),
};
constexpr OdDxfGroupRow kXlineGroups[] = {
    marker("AcDbXline"),
    kRayGroups[1],
    kRayGroups[2],
};

OdDbEntityPtr readRay(OdDxfEntityIn& in) { return odDxfReadKind<OdDbRay>(in, kRayGroups); }
OdDbEntityPtr readXline(OdDxfEntityIn& in) { return odDxfReadKind<OdDbXline>(in, kXlineGroups); }
void writeRay(OdDxfEntityOut& o, const OdDbEntity* e) { odDxfWriteRows(o.out, *e, kRayGroups); }
void writeXline(OdDxfEntityOut& o, const OdDbEntity* e) { odDxfWriteRows(o.out, *e, kXlineGroups); }

// R12 has neither kind.
const OdDbEntityKind kKinds[] = {
    {.dxfName = "RAY", .dwgType = dwgtype::kRay, .desc = OdDbRay::desc, .dxfRead = readRay,
     .dxfWrite = writeRay, .dwgFields = odDwgFieldsOf<OdDbRay>},
    {.dxfName = "XLINE", .dwgType = dwgtype::kXline, .desc = OdDbXline::desc,
     .dxfRead = readXline, .dxfWrite = writeXline, .dwgFields = odDwgFieldsOf<OdDbRay>},
};

}  // namespace

std::span<const OdDbEntityKind> odDbRayKinds() { return kKinds; }
