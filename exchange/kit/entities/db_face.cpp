// 3DFACE: the class, its DXF groups, its DWG fields and its entry.

#include "exchange/kit/entities/db_face.h"

#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_kind_fields.h"
#include "exchange/kit/entities/db_planar_entity.h"

ODRX_DEFINE_MEMBERS(OdDbFace, OdDbEntity)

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
  // The bits mark hidden edges, so a face with 0 shows all four.
  return !(hidden_ & (1 << i));
}

void OdDbFace::setEdge(int i, bool visible) {
  odCheckIndex(i, 4);
  // Changes one bit and leaves the others: with edges 0 and 2 hidden (5), showing edge 0 gives 4
  // and hiding edge 1 gives 7.
  hidden_ = visible ? (hidden_ & ~(1 << i)) : (hidden_ | (1 << i));
}

int OdDbFace::getGeomExtents(OdGeExtents3d& ext) const {
  ext = {};
  for (const OdGePoint3d& p : pts_) ext.addPoint(p);
  return eOk;
}

void dwgFields(DwgArchive& ar, OdDbFace& e) {
  OdGePoint3d c[4];
  int hidden = e.invisibleEdgeFlags();
  for (int i = 0; i < 4; ++i) e.getVertexAt(i, c[i]);
  // Forms before 2000 store every corner in full and the flags without condition.
  if (!ar.r2000()) {
    for (OdGePoint3d& p : c) ar.bd3(p);
    ar.bs(hidden);
  } else {
    // When writing, these two bits tell the reader which optional fields follow; when reading, the
    // archive replaces them, and the tests below go by the stored values.
    bool noFlags = hidden == 0, zIsZero = c[0].z == 0;
    ar.b(noFlags);
    ar.b(zIsZero);
    ar.rd(c[0].x);
    ar.rd(c[0].y);
    if (!zIsZero) ar.rd(c[0].z);
    // Each corner is coded against the one before it, so the corners must go in rising order: a
    // reader needs c[i - 1] complete first.
    for (int i = 1; i < 4; ++i) ar.dd3(c[i], c[i - 1]);
    if (!noFlags) ar.bs(hidden);
  }
  if (!ar.isReading()) return;
  for (int i = 0; i < 4; ++i) e.setVertexAt(i, c[i]);
  // The setter keeps only the low four bits of what the file holds.
  e.setInvisibleEdgeFlags(hidden);
}

namespace {

using namespace oddxf;
using F = OdDbFace;

// One table drives reading, writing and the R12 form, so a changed row affects all three.
constexpr OdDxfGroupRow kGroups[] = {
    marker("AcDbFace"),
    corner<0, &F::getVertexAt, &F::setVertexAt>(),
    corner<1, &F::getVertexAt, &F::setVertexAt>(),
    corner<2, &F::getVertexAt, &F::setVertexAt>(),
    corner<3, &F::getVertexAt, &F::setVertexAt>(),
    integer<70, &F::invisibleEdgeFlags, &F::setInvisibleEdgeFlags>(),
};

OdDbEntityPtr readFace(OdDxfEntityIn& in) {
  auto e = odDxfReadKind<F>(in, kGroups);
  // A triangle repeats its third corner.
  if (!odDxfHasGroup(in, 13)) {
    OdGePoint3d p2;
    e->getVertexAt(2, p2);
    e->setVertexAt(3, p2);
  }
  return e;
}

void writeFace(OdDxfEntityOut& o, const OdDbEntity* e) { odDxfWriteRows(o.out, *e, kGroups); }
void r12Face(OdDxfR12Out& o, const OdDbEntity* e) { odDxfR12Rows(o, *e, "3DFACE", kGroups); }

const OdDbEntityKind kKinds[] = {
    {.dxfName = "3DFACE", .dwgType = dwgtype::k3dFace, .desc = F::desc, .dxfRead = readFace,
     .dxfWrite = writeFace, .r12Write = r12Face, .dwgFields = odDwgFieldsOf<F>},
};

}  // namespace

std::span<const OdDbEntityKind> odDbFaceKinds() { return kKinds; }
