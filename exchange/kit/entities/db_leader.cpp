// LEADER: the class, its DXF groups, its DWG fields and its entry.

#include "exchange/kit/entities/db_leader.h"

#include <algorithm>

#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_kind_fields.h"

ODRX_DEFINE_MEMBERS(OdDbLeader, OdDbDimStyled)

OdGePoint3d OdDbLeader::vertexAt(int i) const {
  // Must come first, since the vector's own operator does not check the index.
  odCheckIndex(i, numVertices());
  return verts_[i];
}

// Only the vertices count, not the annotation; a leader without vertices gives eInvalidExtents.
int OdDbLeader::getGeomExtents(OdGeExtents3d& ext) const {
  ext = {};
  for (const OdGePoint3d& p : verts_) ext.addPoint(p);
  return ext.isValid() ? eOk : eInvalidExtents;
}

// One walk serves both directions: the locals start with the entity's values, the archive writes
// them or replaces them with the file's, and only a read stores them back at the end. The order of
// the calls is the file's layout, so moving one breaks reading and writing alike.
void dwgFields(DwgArchive& ar, OdDbLeader& e) {
  const bool writing = !ar.isReading();
  OdDbLeader::Layout l = e.layout();
  bool unknown = false, arrow = e.hasArrowHead();
  int pathType = e.isSplined() ? 1 : 0, annoType = e.writtenAnnotationType(), np = e.numVertices(),
      arrowType = 0;
  ar.b(unknown);
  ar.bs(annoType);
  ar.bs(pathType);
  ar.bl(np);
  // A point is three bit doubles of at least 2 bits each, hence the 6 given with the count.
  np = ar.listCount(np, 6);
  std::vector<OdGePoint3d> pts = writing ? e.vertices() : std::vector<OdGePoint3d>(size_t(np));
  for (OdGePoint3d& p : pts) ar.bd3(p);
  // Written as the first vertex; the value read here is not kept.
  OdGePoint3d origin = pts.empty() ? OdGePoint3d() : pts.front();
  OdGeVector3d n = e.normal();
  ar.bd3(origin);
  ar.bd3(n);
  ar.bd3(l.xDir);
  ar.bd3(l.blockOffset);
  if (ar.version() >= OdDb::vAC21) ar.bd3(l.annotationOffset);
  double gap = 0;
  if (!ar.r2000()) ar.bd(gap);
  // From 2010 the annotation box is no longer stored.
  if (!ar.r2010()) {
    ar.bd(l.boxHeight);
    ar.bd(l.boxWidth);
  }
  ar.b(l.hookOnXDir);
  ar.b(arrow);
  ar.bs(arrowType);
  // Before 2000 the record has more fields here. Those the leader does not keep are written as
  // zeros and dropped on reading, but they must still be passed to stay in step with the stream.
  if (!ar.r2000()) {
    double asz = 0;
    int s = 0, color = 0;
    bool b = false;
    ar.bd(asz);
    ar.b(b);
    ar.b(b);
    ar.bs(s);
    ar.bs(color);
    ar.b(l.hookLine);
    ar.b(b);
  } else {
    bool b = false;
    ar.b(l.hookLine);
    ar.b(b);
  }
  OdDbObjectId style = e.dimensionStyle();
  // The annotation is an entity, often read after the leader.
  ar.idLater(e.annotationObjId(), 2,
             [keep = OdSmartPtr<OdDbLeader>(&e)](const OdDbObjectId& id) { keep->setAnnotationObjId(id); });
  ar.id(style);
  // A failed read stops here too, so path, flags, normal and layout are set together or not at
  // all.
  if (writing || ar.failed()) return;
  e.setVertices(std::move(pts));
  pathType == 1 ? e.setToSplineLeader() : e.setToStraightLeader();
  arrow ? e.enableArrowHead() : e.disableArrowHead();
  e.setNormal(odDwgFileNormal(n));
  l.annotationType = annoType;
  e.setLayout(l);
  // A null reference leaves the style the leader already has.
  if (!style.isNull()) e.setDimensionStyle(style);
}

namespace {

OdDbEntityPtr readLeader(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbLeader>());
  // Set before the groups are read, so a record without a group 3 keeps the standard style.
  e->setDimensionStyle(in.db()->getDimStyleStandardId());
  // Vertices and layout gather here while the groups come in and are set once after the walk; the
  // other values go straight to the entity.
  std::vector<OdGePoint3d> pts;
  OdDbLeader::Layout l;
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 3: e->setDimensionStyle(in.dimStyleByName(r.text)); break;
      case 10: pts.push_back(in.point(i)); break;
      case 40: l.boxHeight = r.asDouble(); break;
      case 41: l.boxWidth = r.asDouble(); break;
      case 71: r.asInt() ? e->enableArrowHead() : e->disableArrowHead(); break;
      case 72: r.asInt() == 1 ? e->setToSplineLeader() : e->setToStraightLeader(); break;
      // Clamped in 64 bits before it is narrowed: 7 becomes 3 (none) and -1 becomes 0 (text).
      case 73: l.annotationType = int(std::clamp<int64_t>(r.asInt(), 0, 3)); break;
      case 74: l.hookOnXDir = r.asInt() != 0; break;
      case 75: l.hookLine = r.asInt() != 0; break;
      case 210: e->setNormal(in.normal(i)); break;
      case 211: l.xDir = in.vec(i); break;
      case 212: l.blockOffset = in.vec(i); break;
      case 213: l.annotationOffset = in.vec(i); break;
      case 340:
        // The annotation may come after the leader in the file, so its id is set once the handle
        // can be resolved; the captured pointer keeps the leader alive until then.
        in.later(r.asHandle(), [e](const OdDbObjectId& id) { e->setAnnotationObjId(id); });
        break;
    }
  });
  e->setVertices(std::move(pts));
  e->setLayout(l);
  return e;
}

void writeLeader(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto l = static_cast<const OdDbLeader*>(ent);
  OdDxfSink& out = o.out;
  out.str8(100, "AcDbLeader");
  out.str(3, odDxfRecordName(l->dimensionStyle(), u"Standard"));
  const OdDbLeader::Layout& f = l->layout();
  out.i(71, l->hasArrowHead() ? 1 : 0);
  out.i(72, l->isSplined() ? 1 : 0);
  // Agrees with the 340 below: 3 when there is no annotation to point at, and 0 when the layout
  // says 3 but an annotation is there.
  out.i(73, l->writtenAnnotationType());
  out.i(74, f.hookOnXDir ? 1 : 0);
  out.i(75, f.hookLine ? 1 : 0);
  out.d(40, f.boxHeight);
  out.d(41, f.boxWidth);
  // readLeader does not use this count; it takes as many vertices as there are 10 groups.
  out.i(76, l->numVertices());
  for (const OdGePoint3d& p : l->vertices()) out.pt(10, p);
  odDxfNormal(out, l->normal());
  if (l->hasAnnotation()) out.handle(340, l->annotationObjId().getHandle());
  odDxfVector(out, 211, f.xDir);
  odDxfVector(out, 212, f.blockOffset);
  odDxfVector(out, 213, f.annotationOffset);
}

const OdDbEntityKind kKinds[] = {
    {.dxfName = "LEADER", .dwgType = dwgtype::kLeader, .desc = OdDbLeader::desc, .dxfRead = readLeader, .dxfWrite = writeLeader,
     .dwgFields = odDwgFieldsOf<OdDbLeader>},
};

}  // namespace

std::span<const OdDbEntityKind> odDbLeaderKinds() { return kKinds; }
