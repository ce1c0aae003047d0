// VERTEX: the classes, their DXF groups, their DWG fields and their entries.

#include "exchange/kit/entities/db_vertex.h"

#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_heavy_polyline.h"
#include "exchange/kit/entities/db_kind_fields.h"
#include "exchange/kit/entities/db_planar_entity.h"
#include "exchange/kit/od_error.h"

// Defines the heavy polylines' vertex classes and moves them to and from DXF groups and DWG
// fields. A DXF read builds a vertex by the kind of the parent polyline, and the write picks its
// subclass marker by the vertex's own class. Each dwgFields overload serves both directions: it
// loads locals from the object, passes them through the archive by reference, and stores them back
// only when reading. The table at the end ties these functions to the entity kinds, and the
// iterator gives callers the vertices that are not erased.
ODRX_DEFINE_MEMBERS(OdDbVertex, OdDbEntity)
ODRX_DEFINE_MEMBERS(OdDb2dVertex, OdDbVertex)
ODRX_DEFINE_MEMBERS(OdDb3dPolylineVertex, OdDbVertex)
ODRX_DEFINE_MEMBERS(OdDbPolygonMeshVertex, OdDbVertex)
ODRX_DEFINE_MEMBERS(OdDbPolyFaceMeshVertex, OdDbVertex)
ODRX_DEFINE_MEMBERS(OdDbFaceRecord, OdDbVertex)

OdDb::Vertex2dType OdDb2dVertex::vertexType() const {
  // The bits are tested in a fixed order, so a vertex with several set gets the first match: flags
  // 9 (8 + 1) give a spline fit vertex, not a curve fit one.
  if (vertexFlags() & 16) return OdDb::k2dSplineCtlVertex;
  if (vertexFlags() & 8) return OdDb::k2dSplineFitVertex;
  if (vertexFlags() & 1) return OdDb::k2dCurveFitVertex;
  return OdDb::k2dVertex;
}

OdDb::Vertex3dType OdDb3dPolylineVertex::vertexType() const {
  if (vertexFlags() & 16) return OdDb::k3dControlVertex;
  if (vertexFlags() & 8) return OdDb::k3dFitVertex;
  return OdDb::k3dSimpleVertex;
}

// Here i is the corner, counted from 0 to 3, while the result is a vertex number counted from 1,
// possibly negative, or 0 for an unused corner.
int OdDbFaceRecord::getVertexAt(int i) const {
  odCheckIndex(i, 4);
  return idx_[i];
}

void OdDbFaceRecord::setVertexAt(int i, int index) {
  odCheckIndex(i, 4);
  idx_[i] = index;
}

// Skipping at once puts the iterator on the first vertex that is not erased, so entity() and
// done() are right before any call to start(). With an empty list, or one wholly erased, done() is
// true immediately.
OdDbVertexIterator::OdDbVertexIterator(std::vector<OdDbVertexPtr> verts)
    : verts_(std::move(verts)) {
  skip();
}

// Each pointer is dereferenced unchecked, so the list must hold no nulls. A vertex erased while it
// is the current one stays current until the next step() or start().
void OdDbVertexIterator::skip() {
  while (pos_ < verts_.size() && verts_[pos_]->isErased()) ++pos_;
}

void dwgFields(DwgArchive& ar, OdDb2dVertex& e) {
  int flags = e.vertexFlags();
  OdGePoint3d p = e.position();
  double sw = e.startWidth(), ew = e.endWidth(), bulge = e.bulge(), tangent = e.tangent();
  ar.rc(flags);
  ar.bd3(p);
  // A negative start width stands for equal start and end widths.
  double first = !ar.isReading() && sw > 0 && sw == ew ? -sw : sw;
  // Widths 0.5 and 0.5 are written as the single value -0.5; reading a negative value restores
  // both from it and takes no second field. Unequal or zero widths go out as two fields, so the
  // sign alone tells a reader whether an end width follows.
  ar.bd(first);
  if (first < 0)
    ew = sw = -first;
  else
    sw = first, ar.bd(ew);
  ar.bd(bulge);
  // From this version a further number sits between bulge and tangent. It is written as 0 and
  // dropped on reading, but it must be consumed or the tangent would be read from the wrong place.
  if (ar.version() >= OdDb::vAC29) {
    int id = 0;
    ar.bl(id);
  }
  ar.bd(tangent);
  if (!ar.isReading()) return;
  e.setVertexFlags(flags);
  e.setPosition(p);  // in the polyline's OCS, as the kit keeps it
  e.setStartWidth(sw);
  e.setEndWidth(ew);
  e.setBulge(bulge);
  e.setTangent(tangent);
}

void dwgFields(DwgArchive& ar, OdDbVertex& e) {
  int flags = e.vertexFlags();
  OdGePoint3d p = e.position();
  ar.rc(flags);
  ar.bd3(p);
  if (!ar.isReading()) return;
  e.setVertexFlags(flags);
  e.setPosition(p);
}

void dwgFields(DwgArchive& ar, OdDbFaceRecord& e) {
  for (int i = 0; i < 4; ++i) {
    int index = e.getVertexAt(i);
    ar.bs(index);
    if (ar.isReading()) e.setVertexAt(i, index);
  }
  // A face record's DWG fields hold only the four indexes, so the flags are set here. 128 without
  // 64 is also what readVertex takes as a face record inside a polyface mesh.
  if (ar.isReading()) e.setVertexFlags(128);
}

namespace {

OdDbEntityPtr readVertex(OdDxfEntityIn& in) {
  auto* pl = dynamic_cast<OdDbHeavyPolyline*>(in.parent());
  // A vertex has no kind of its own without its polyline, so one found outside a heavy polyline
  // yields an empty pointer.
  if (!pl) return {};
  const int vflags = in.intOf(70, 0);
  OdDbVertexPtr v;
  if (dynamic_cast<OdDbPolyFaceMesh*>(pl)) {
    // Bit 64 separates the two kinds of record in a polyface mesh: flags 192 (128 + 64) make a
    // mesh vertex, flags 128 a face record.
    if (vflags & 64) v = odNew<OdDbPolyFaceMeshVertex>();
    else v = odNew<OdDbFaceRecord>();
  } else if (dynamic_cast<OdDbPolygonMesh*>(pl)) {
    v = odNew<OdDbPolygonMeshVertex>();
  } else if (dynamic_cast<OdDb3dPolyline*>(pl)) {
    v = odNew<OdDb3dPolylineVertex>();
  } else {
    v = odNew<OdDb2dVertex>();
  }
  in.make(v);
  v->setVertexFlags(vflags);
  auto* v2 = dynamic_cast<OdDb2dVertex*>(v.get());
  auto* face = dynamic_cast<OdDbFaceRecord*>(v.get());
  if (v2) {
    // The static cast rests on the chain above: v2 is set only when the parent is none of the
    // other three polyline kinds. A new heavy polyline class needs its own branch there.
    auto* p2 = static_cast<OdDb2dPolyline*>(pl);
    // The polyline's default widths go in before the groups are walked, so that a 40 or 41 on the
    // vertex itself overrides them.
    v2->setStartWidth(p2->defaultStartWidth());
    v2->setEndWidth(p2->defaultEndWidth());
  }
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 10: v->setPosition(in.point(i)); break;
      case 40: if (v2) v2->setStartWidth(r.asDouble()); break;
      case 41: if (v2) v2->setEndWidth(r.asDouble()); break;
      case 42: if (v2) v2->setBulge(r.asDouble()); break;
      case 50: if (v2) v2->setTangent(r.asDouble() * in.kDeg); break;
      // Group 71 fills corner 0 and group 74 corner 3. Corners whose group is absent keep the 0
      // they start with.
      case 71: case 72: case 73: case 74:
        if (face) face->setVertexAt(r.code - 71, r.asInt32());
        break;
    }
  });
  return v;
}

void writeVertex(OdDxfEntityOut& o, const OdDbEntity* ent) {
  OdDxfSink& out = o.out;
  out.str8(100, "AcDbVertex");
  if (auto v2 = dynamic_cast<const OdDb2dVertex*>(ent)) {
    out.str8(100, "AcDb2dVertex");
    out.pt(10, v2->position());
    if (v2->startWidth() != 0) out.d(40, v2->startWidth());
    if (v2->endWidth() != 0) out.d(41, v2->endWidth());
    if (v2->bulge() != 0) out.d(42, v2->bulge());
    out.i(70, v2->vertexFlags());
    if (v2->tangent() != 0) out.d(50, v2->tangent() * o.kDeg);
    // The 2-D vertex is finished here, as its groups differ from the layout shared by the other
    // kinds below.
    return;
  }
  auto v = static_cast<const OdDbVertex*>(ent);
  auto face = dynamic_cast<const OdDbFaceRecord*>(ent);
  if (dynamic_cast<const OdDb3dPolylineVertex*>(ent)) out.str8(100, "AcDb3dPolylineVertex");
  else if (dynamic_cast<const OdDbPolygonMeshVertex*>(ent)) out.str8(100, "AcDbPolygonMeshVertex");
  else if (dynamic_cast<const OdDbPolyFaceMeshVertex*>(ent)) out.str8(100, "AcDbPolyFaceMeshVertex");
  else if (face) out.str8(100, "AcDbFaceRecord");
  out.pt(10, v->position());
  out.i(70, v->vertexFlags());
  // Zero corners can be left out because a face record being read starts with all four at 0.
  // Negative indexes are written with their sign, which marks the hidden edge.
  if (face)
    for (int k = 0; k < 4; ++k)
      if (face->getVertexAt(k) != 0) out.i(71 + k, face->getVertexAt(k));
}

// The kinds share one DXF name, so the class and the DWG type tell them apart. The base class
// entry has DWG type 0 and no DWG fields; the 3-D and mesh vertices use the base class layout.
const OdDbEntityKind kKinds[] = {
    {.dxfName = "VERTEX", .dwgType = 0, .desc = OdDbVertex::desc, .dxfRead = readVertex,
     .dxfWrite = writeVertex, .followerOnly = true},
    {.dxfName = "VERTEX", .dwgType = dwgtype::kVertex2d, .desc = OdDb2dVertex::desc,
     .dxfRead = readVertex, .dxfWrite = writeVertex, .followerOnly = true,
     .dwgFields = odDwgFieldsOf<OdDb2dVertex>},
    {.dxfName = "VERTEX", .dwgType = dwgtype::kVertex3d, .desc = OdDb3dPolylineVertex::desc,
     .dxfRead = readVertex, .dxfWrite = writeVertex, .followerOnly = true,
     .dwgFields = odDwgFieldsOf<OdDbVertex>},
    {.dxfName = "VERTEX", .dwgType = dwgtype::kVertexMesh, .desc = OdDbPolygonMeshVertex::desc,
     .dxfRead = readVertex, .dxfWrite = writeVertex, .followerOnly = true,
     .dwgFields = odDwgFieldsOf<OdDbVertex>},
    {.dxfName = "VERTEX", .dwgType = dwgtype::kVertexPface, .desc = OdDbPolyFaceMeshVertex::desc,
     .dxfRead = readVertex, .dxfWrite = writeVertex, .followerOnly = true,
     .dwgFields = odDwgFieldsOf<OdDbVertex>},
    {.dxfName = "VERTEX", .dwgType = dwgtype::kVertexPfaceFace, .desc = OdDbFaceRecord::desc,
     .dxfRead = readVertex, .dxfWrite = writeVertex, .followerOnly = true,
     .dwgFields = odDwgFieldsOf<OdDbFaceRecord>},
};

}  // namespace

// The span views an array of static storage, so it stays valid for the whole run.
std::span<const OdDbEntityKind> odDbVertexKinds() { return kKinds; }
