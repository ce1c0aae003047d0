// LEADER: the class, its DXF groups, its DWG fields and its entry.

#include "exchange/kit/entities/db_leader.h"

#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_kind_fields.h"

ODRX_DEFINE_MEMBERS(OdDbLeader, OdDbDimStyled)

OdGePoint3d OdDbLeader::vertexAt(int i) const {
  odCheckIndex(i, numVertices());
  return verts_[i];
}

int OdDbLeader::getGeomExtents(OdGeExtents3d& ext) const {
  ext = {};
  for (const OdGePoint3d& p : verts_) ext.addPoint(p);
  return ext.isValid() ? eOk : eInvalidExtents;
}

void dwgFields(DwgArchive& ar, OdDbLeader& e) {
  const bool writing = !ar.isReading();
  bool unknown = false, hookDir = false, arrow = e.hasArrowHead(), hookOn = false;
  // Annotation kinds: 0 text, 3 none. The annotation kind comes before the path's.
  int pathType = e.isSplined() ? 1 : 0, annoType = e.annotationObjId().isNull() ? 3 : 0,
      np = e.numVertices(), arrowType = 0;
  ar.b(unknown);
  ar.bs(annoType);
  ar.bs(pathType);
  ar.bl(np);
  np = ar.listCount(np, 6);
  std::vector<OdGePoint3d> pts = writing ? e.vertices() : std::vector<OdGePoint3d>(size_t(np));
  for (OdGePoint3d& p : pts) ar.bd3(p);
  OdGePoint3d origin = pts.empty() ? OdGePoint3d() : pts.front(), offset, endProj;
  OdGeVector3d n = e.normal(), xdir{1, 0, 0};
  ar.bd3(origin);
  ar.bd3(n);
  ar.bd3(xdir);
  ar.bd3(offset);
  if (ar.version() >= OdDb::vAC21) ar.bd3(endProj);
  double gap = 0, boxH = 0, boxW = 0;
  if (!ar.r2000()) ar.bd(gap);
  // From 2010 the annotation box is no longer stored.
  if (!ar.r2010()) {
    ar.bd(boxH);
    ar.bd(boxW);
  }
  ar.b(hookDir);
  ar.b(arrow);
  ar.bs(arrowType);
  if (!ar.r2000()) {
    double asz = 0;
    int s = 0, color = 0;
    bool b = false;
    ar.bd(asz);
    ar.b(b);
    ar.b(b);
    ar.bs(s);
    ar.bs(color);
    ar.b(hookOn);
    ar.b(b);
  } else {
    bool b = false;
    ar.b(hookOn);
    ar.b(b);
  }
  OdDbObjectId annotation = e.annotationObjId(), style = e.dimensionStyle();
  ar.id(annotation, 2);
  ar.id(style);
  if (writing || ar.failed()) return;
  e.setVertices(std::move(pts));
  pathType == 1 ? e.setToSplineLeader() : e.setToStraightLeader();
  arrow ? e.enableArrowHead() : e.disableArrowHead();
  e.setNormal(odDwgFileNormal(n));
  if (!annotation.isNull()) e.setAnnotationObjId(annotation);
  if (!style.isNull()) e.setDimensionStyle(style);
}

namespace {

OdDbEntityPtr readLeader(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbLeader>());
  e->setDimensionStyle(in.db()->getDimStyleStandardId());
  std::vector<OdGePoint3d> pts;
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 3: e->setDimensionStyle(in.dimStyleByName(r.text)); break;
      case 10: pts.push_back(in.point(i)); break;
      case 71: r.asInt() ? e->enableArrowHead() : e->disableArrowHead(); break;
      case 72: r.asInt() == 1 ? e->setToSplineLeader() : e->setToStraightLeader(); break;
      case 210: e->setNormal(in.normal(i)); break;
      case 340:
        in.later(r.asHandle(), [e](const OdDbObjectId& id) { e->setAnnotationObjId(id); });
        break;
    }
  });
  e->setVertices(std::move(pts));
  return e;
}

void writeLeader(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto l = static_cast<const OdDbLeader*>(ent);
  OdDxfSink& out = o.out;
  out.str8(100, "AcDbLeader");
  out.str(3, odDxfRecordName(l->dimensionStyle(), u"Standard"));
  out.i(71, l->hasArrowHead() ? 1 : 0);
  out.i(72, l->isSplined() ? 1 : 0);
  out.i(73, 3);  // no annotation
  out.i(74, 1);
  out.i(75, 0);
  out.d(40, 0.0);
  out.d(41, 0.0);
  out.i(76, l->numVertices());
  for (const OdGePoint3d& p : l->vertices()) out.pt(10, p);
  odDxfNormal(out, l->normal());
  odDxfVector(out, 211, {1, 0, 0});
  odDxfVector(out, 212, {0, 0, 0});
  odDxfVector(out, 213, {0, 0, 0});
}

const OdDbEntityKind kKinds[] = {
    {.dxfName = "LEADER", .dwgType = dwgtype::kLeader, .desc = OdDbLeader::desc, .dxfRead = readLeader, .dxfWrite = writeLeader,
     .dwgFields = odDwgFieldsOf<OdDbLeader>},
};

}  // namespace

std::span<const OdDbEntityKind> odDbLeaderKinds() { return kKinds; }
