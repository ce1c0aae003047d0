// LINE: the class, its DXF groups, its DWG fields and its entry.

#include "exchange/kit/entities/db_line.h"

#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_kind_fields.h"

ODRX_DEFINE_MEMBERS(OdDbLine, OdDbPlanarEntity)

int OdDbLine::getGeomExtents(OdGeExtents3d& ext) const {
  // Two points always give a box, even when they coincide, so there is no invalid case.
  ext = {};
  ext.addPoint(start_);
  ext.addPoint(end_);
  return eOk;
}

void dwgFields(DwgArchive& ar, OdDbLine& e) {
  OdGePoint3d s = e.startPoint(), t = e.endPoint();
  if (!ar.r2000()) {
    ar.bd3(s);
    ar.bd3(t);
  } else {
    // One bit stands for both heights: a line from (1, 2, 0) to (5, 2, 0) stores no z at all. A
    // single nonzero z makes both be stored.
    bool zIsZero = s.z == 0 && t.z == 0;
    ar.b(zIsZero);
    ar.rd(s.x);
    // The end is coded against the start as its default, so the start's coordinate must be
    // archived first. In the example the end's y equals the start's 2 and takes only the two-bit
    // code.
    ar.dd(t.x, s.x);
    ar.rd(s.y);
    ar.dd(t.y, s.y);
    if (zIsZero) {
      s.z = t.z = 0;
    } else {
      ar.rd(s.z);
      ar.dd(t.z, s.z);
    }
  }
  double th = e.thickness();
  OdGeVector3d n = e.normal();
  ar.bt(th);
  ar.be(n);
  if (!ar.isReading()) return;
  e.setStartPoint(s);
  e.setEndPoint(t);
  e.setThickness(th);
  e.setNormal(odDwgFileNormal(n));
}

namespace {

using namespace oddxf;
using L = OdDbLine;

// Both writers give the groups in this order, so the thickness comes before the points.
constexpr OdDxfGroupRow kGroups[] = {
    marker("AcDbLine"),
    thickness<&L::thickness, &L::setThickness>(),
    point<10, &L::startPoint, &L::setStartPoint>(),
    point<11, &L::endPoint, &L::setEndPoint>(),
    normal<&L::normal, &L::setNormal>(),
};

OdDbEntityPtr readLine(OdDxfEntityIn& in) { return odDxfReadKind<L>(in, kGroups); }
void writeLine(OdDxfEntityOut& o, const OdDbEntity* e) { odDxfWriteRows(o.out, *e, kGroups); }
void r12Line(OdDxfR12Out& o, const OdDbEntity* e) { odDxfR12Rows(o, *e, "LINE", kGroups); }

const OdDbEntityKind kKinds[] = {
    {.dxfName = "LINE", .dwgType = dwgtype::kLine, .desc = L::desc, .dxfRead = readLine,
     .dxfWrite = writeLine, .r12Write = r12Line, .dwgFields = odDwgFieldsOf<L>},
};

}  // namespace

std::span<const OdDbEntityKind> odDbLineKinds() { return kKinds; }
