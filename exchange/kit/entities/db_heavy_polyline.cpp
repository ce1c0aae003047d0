// POLYLINE: the heavy classes, their DXF groups, their DWG fields and their entries.

#include "exchange/kit/entities/db_heavy_polyline.h"

#include <cstdint>

#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_kind_fields.h"
#include "exchange/kit/entities/db_polyline.h"
#include "exchange/kit/od_error.h"

// Implements the four heavy polyline forms and carries them through DXF, R12 DXF and DWG. The
// shared base holds the vertex list, the flags and the sequence-end handle, while each form
// decides which vertices it accepts and how its extents are measured. DXF reading picks the form
// from the flags, fills in the header and then takes the vertex records that follow. DWG goes
// through dwgFields overloads that serve both directions: locals are loaded from the entity,
// passed through the archive, and stored back when reading.
ODRX_DEFINE_MEMBERS(OdDbHeavyPolyline, OdDbEntity)
ODRX_DEFINE_MEMBERS(OdDb2dPolyline, OdDbHeavyPolyline)
ODRX_DEFINE_MEMBERS(OdDb3dPolyline, OdDbHeavyPolyline)
ODRX_DEFINE_MEMBERS(OdDbPolygonMesh, OdDbHeavyPolyline)
ODRX_DEFINE_MEMBERS(OdDbPolyFaceMesh, OdDbHeavyPolyline)

void OdDbHeavyPolyline::appendVertex(const OdDbVertexPtr& v) {
  // Null and a vertex of the wrong kind are refused alike. The static cast in the 2-D extents
  // relies on this check.
  if (!v || !acceptsVertex(v.get())) odThrow(eInvalidInput);
  verts_.push_back(v);
}

// Passes the colour down to the vertices, erased ones included, replacing whatever colour they
// had.
void OdDbHeavyPolyline::subSetColor(const OdCmColor& c) {
  for (const OdDbVertexPtr& v : verts_) v->setColor(c);
}

// The vertices come first in list order, then the sequence end, which has no object of its own and
// goes by a key made from the polyline. An empty polyline reports no sequence end, even if a
// handle is stored.
void OdDbHeavyPolyline::fileFollowers(FileFollowers& out) const {
  for (const OdDbVertexPtr& v : verts_) out.emplace_back(v.get(), v->fileHandle());
  if (!verts_.empty()) out.emplace_back(odDbSeqendKey(this), seqend_);
}

bool OdDb2dPolyline::acceptsVertex(const OdDbVertex* v) const {
  return dynamic_cast<const OdDb2dVertex*>(v) != nullptr;
}

OdDb::Poly2dType OdDb2dPolyline::polyType() const {
  // Bit 2 is tested first and wins when both are set: flags of 6 give k2dFitCurvePoly.
  if (flags_ & 2) return OdDb::k2dFitCurvePoly;
  if (flags_ & 4) return OdDb::k2dCubicSplinePoly;
  return OdDb::k2dSimplePoly;
}

// The vertex's own z is ignored; the height comes from the polyline's elevation.
OdGePoint3d OdDb2dPolyline::vertexPosition(const OdDb2dVertex& v) const {
  OdGePoint3d p = v.position();
  return odOcsToWcs({p.x, p.y, elevation_}, normal_);
}

int OdDb2dPolyline::getGeomExtents(OdGeExtents3d& ext) const {
  ext = {};
  // Erased vertices are filtered out first, so that segments join the neighbours that remain.
  std::vector<const OdDb2dVertex*> vs;
  for (const OdDbVertexPtr& v : verts_)
    if (!v->isErased()) vs.push_back(static_cast<const OdDb2dVertex*>(v.get()));
  if (vs.empty()) return eInvalidExtents;
  OdGeOcs ocs(normal_);
  // Seeding with the first vertex gives a lone vertex valid extents, since the loop below then
  // adds nothing.
  ext.addPoint(vertexPosition(*vs[0]));
  const bool arcs = polyType() == OdDb::k2dSimplePoly;
  // An open polyline has one segment fewer than vertices; a closed one adds the segment from last
  // to first. With 4 vertices, i runs 0 to 2 when open and 0 to 3 when closed, where b wraps round
  // to vs[0]. The size test keeps a lone closed vertex from forming a segment with itself.
  for (size_t i = 0; i + 1 < vs.size() || (isClosed() && i < vs.size() && vs.size() > 1); ++i) {
    const OdDb2dVertex* a = vs[i];
    const OdDb2dVertex* b = vs[(i + 1) % vs.size()];
    odAddBulgeExtents(ext, ocs, {a->position().x, a->position().y},
                    {b->position().x, b->position().y}, arcs ? a->bulge() : 0, elevation_);
  }
  return eOk;
}

// Serves the forms whose vertex positions are used directly as world points. `take` chooses which
// vertices count, and being a plain function pointer it accepts only lambdas without captures. If
// none is taken, the extents stay invalid and eInvalidExtents is returned.
static int pointsExtents(const std::vector<OdDbVertexPtr>& verts, OdGeExtents3d& ext,
                         bool (*take)(const OdDbVertex*)) {
  ext = {};
  for (const OdDbVertexPtr& v : verts)
    if (!v->isErased() && take(v.get())) ext.addPoint(v->position());
  return ext.isValid() ? eOk : eInvalidExtents;
}

bool OdDb3dPolyline::acceptsVertex(const OdDbVertex* v) const {
  return dynamic_cast<const OdDb3dPolylineVertex*>(v) != nullptr;
}

int OdDb3dPolyline::getGeomExtents(OdGeExtents3d& ext) const {
  return pointsExtents(verts_, ext, [](const OdDbVertex*) { return true; });
}

bool OdDbPolygonMesh::acceptsVertex(const OdDbVertex* v) const {
  return dynamic_cast<const OdDbPolygonMeshVertex*>(v) != nullptr;
}

int OdDbPolygonMesh::getGeomExtents(OdGeExtents3d& ext) const {
  return pointsExtents(verts_, ext, [](const OdDbVertex*) { return true; });
}

// Corner positions and face records share one vertex list, so both kinds are accepted.
bool OdDbPolyFaceMesh::acceptsVertex(const OdDbVertex* v) const {
  return dynamic_cast<const OdDbPolyFaceMeshVertex*>(v) != nullptr ||
         dynamic_cast<const OdDbFaceRecord*>(v) != nullptr;
}

// Counts corner vertices alone, erased ones included. It hides the base numVertices, which is not
// virtual and counts face records too, so a call through a base reference gives a different
// number.
int OdDbPolyFaceMesh::numVertices() const {
  int n = 0;
  for (const OdDbVertexPtr& v : verts_) n += dynamic_cast<OdDbPolyFaceMeshVertex*>(v.get()) != nullptr;
  return n;
}

int OdDbPolyFaceMesh::numFaces() const {
  int n = 0;
  for (const OdDbVertexPtr& v : verts_) n += dynamic_cast<OdDbFaceRecord*>(v.get()) != nullptr;
  return n;
}

std::vector<OdSmartPtr<OdDbFace>> OdDbPolyFaceMesh::explode() const {
  // Face records refer to corners by their place among the position vertices. Erased ones are
  // therefore kept here, as leaving one out would shift the indexes after it.
  std::vector<OdGePoint3d> pts;
  for (const OdDbVertexPtr& v : verts_)
    if (dynamic_cast<OdDbPolyFaceMeshVertex*>(v.get())) pts.push_back(v->position());
  std::vector<OdSmartPtr<OdDbFace>> faces;
  const int64_t count = static_cast<int64_t>(pts.size());
  for (const OdDbVertexPtr& v : verts_) {
    auto* rec = dynamic_cast<OdDbFaceRecord*>(v.get());
    if (!rec || rec->isErased()) continue;
    // Indexes come from the file: 0 is an unused corner, which the first corner cannot be.
    // Magnitudes are taken in 64 bits, where -2^31 has one.
    int64_t idx[4];
    int used = 0;
    bool bad = false;
    for (int i = 0; i < 4; ++i) {
      idx[i] = rec->getVertexAt(i);
      const int64_t mag = idx[i] < 0 ? -idx[i] : idx[i];
      if (mag == 0) {
        if (i == 0) bad = true;
        continue;
      }
      // Indexes count from 1: with 8 vertices, 8 is valid and 9 rejects the face.
      if (mag > count) bad = true;
      ++used;
    }
    // Fewer than three named corners make no face, so {5, 6, 0, 0} is left out.
    if (bad || used < 3) continue;
    auto face = odNew<OdDbFace>();
    // A face record that is ByLayer, or has no layer of its own, inherits from the mesh.
    face->setColor(rec->color().isByLayer() ? color() : rec->color());
    face->setLayer(rec->layerId().isNull() ? layerId() : rec->layerId());
    // `last` carries the sign along with the index. {1, -2, 3, 0} gives corners 1, 2, 3, 3 with
    // the second edge hidden; {1, 2, -3, 0} gives the same corners with the third and fourth edges
    // hidden. The first index is non-zero by now, so `last` is set before it is needed.
    int64_t last = 0;
    for (int i = 0; i < 4; ++i) {
      // An unused corner repeats the one before, as the fourth of a triangle face does.
      const int64_t k = idx[i] != 0 ? idx[i] : last;
      last = k;
      face->setVertexAt(i, pts[static_cast<size_t>(k < 0 ? -k : k) - 1]);
      if (k < 0) face->makeEdgeInvisibleAt(i);
    }
    faces.push_back(face);
  }
  return faces;
}

// Face records hold indexes rather than a corner, so just the position vertices are measured.
int OdDbPolyFaceMesh::getGeomExtents(OdGeExtents3d& ext) const {
  return pointsExtents(verts_, ext, [](const OdDbVertex* v) {
    return dynamic_cast<const OdDbPolyFaceMeshVertex*>(v) != nullptr;
  });
}

// The order of the archive calls is the record's layout in both directions, so a field moved here
// would misread existing drawings.
void dwgFields(DwgArchive& ar, OdDb2dPolyline& e, DwgOwned& owned) {
  int flags = e.polylineFlags(), curve = 0;
  double sw = e.defaultStartWidth(), ew = e.defaultEndWidth(), th = e.thickness(),
         elevation = e.elevation();
  OdGeVector3d n = e.normal();
  ar.bs(flags);
  ar.bs(curve);
  ar.bd(sw);
  ar.bd(ew);
  ar.bt(th);
  ar.bd(elevation);
  ar.be(n);
  // This has to stand before the early return, because the owned vertices are handled when writing
  // as well as reading.
  odDwgHeavyOwned(ar, owned);
  if (!ar.isReading()) return;
  e.setPolylineFlags(flags);
  e.setDefaultWidths(sw, ew);
  e.setThickness(th);
  e.setElevation(elevation);
  e.setNormal(odDwgFileNormal(n));
}

void dwgFields(DwgArchive& ar, OdDb3dPolyline& e, DwgOwned& owned) {
  // This form is stored as two small fields instead of the DXF flags. Flags of 13 (8 + 4 + 1) are
  // written as 1 and 1, and reading builds 13 again; other bits are not carried.
  int splineFlags = (e.polylineFlags() & 4) ? 1 : 0, closedFlags = e.polylineFlags() & 1;
  ar.rc(splineFlags);
  ar.rc(closedFlags);
  odDwgHeavyOwned(ar, owned);
  if (!ar.isReading()) return;
  // The kit keeps the DXF flags: 8 marks a 3-D polyline, 1 closed, 4 spline-fit.
  e.setPolylineFlags(8 | (closedFlags & 1) | (splineFlags ? 4 : 0));
}

void dwgFields(DwgArchive& ar, OdDbPolygonMesh& e, DwgOwned& owned) {
  // Bit 16 marks a mesh in the DXF flags and is not stored in DWG: it is removed here and put back
  // after reading, so 17 is written as 1.
  int flags = e.polylineFlags() & ~16, curve = 0, m = e.mSize(), n = e.nSize(),
      md = e.mSurfaceDensity(), nd = e.nSurfaceDensity();
  ar.bs(flags);
  ar.bs(curve);
  ar.bs(m);
  ar.bs(n);
  ar.bs(md);
  ar.bs(nd);
  odDwgHeavyOwned(ar, owned);
  if (!ar.isReading()) return;
  e.setPolylineFlags(flags | 16);
  e.setMSize(m);
  e.setNSize(n);
  e.setMSurfaceDensity(md);
  e.setNSurfaceDensity(nd);
}

void dwgFields(DwgArchive& ar, OdDbPolyFaceMesh& e, DwgOwned& owned) {
  // The counts are worked out from the vertex list for writing. When read they are consumed to
  // keep the archive in step and then dropped, since the list itself gives them.
  int verts = e.numVertices(), faces = e.numFaces();
  ar.bs(verts);
  ar.bs(faces);
  odDwgHeavyOwned(ar, owned);
  if (!ar.isReading()) return;
  e.setPolylineFlags(64);
}

namespace {

OdDbEntityPtr readPolyline(OdDxfEntityIn& in) {
  // The flags are fetched ahead of the other groups because they decide which class to create.
  const int flags = in.intOf(70, 0);
  OdSmartPtr<OdDbHeavyPolyline> pl;
  // `pl2` and `mesh` point to the same object as `pl` and stay null for the other forms, so they
  // double as type tests in the switch below.
  OdSmartPtr<OdDb2dPolyline> pl2;
  OdSmartPtr<OdDbPolygonMesh> mesh;
  // The tests run from 64 down, so a record with both 64 and 16 set becomes a polyface mesh.
  if (flags & 64) pl = odNew<OdDbPolyFaceMesh>();
  else if (flags & 16) pl = mesh = odNew<OdDbPolygonMesh>();
  else if (flags & 8) pl = odNew<OdDb3dPolyline>();
  else pl = pl2 = odNew<OdDb2dPolyline>();
  in.make(pl);
  pl->setPolylineFlags(flags);
  // The setter takes both widths at once, so they are gathered first; one that is missing counts
  // as 0.
  double sw = 0, ew = 0;
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 10: {
        OdGePoint3d p = in.point(i);
        if (pl2) pl2->setElevation(p.z);
        break;
      }
      case 30: if (pl2) pl2->setElevation(r.asDouble()); break;
      case 39: if (pl2) pl2->setThickness(r.asDouble()); break;
      case 40: sw = r.asDouble(); break;
      case 41: ew = r.asDouble(); break;
      case 210: if (pl2) pl2->setNormal(in.normal(i)); break;
      // Groups 71 and 72 are sizes for a polygon mesh alone. A polyface mesh writes its vertex and
      // face counts there, which are not needed on reading.
      case 71: if (mesh) mesh->setMSize(r.asInt32()); break;
      case 72: if (mesh) mesh->setNSize(r.asInt32()); break;
      case 73: if (mesh) mesh->setMSurfaceDensity(r.asInt32()); break;
      case 74: if (mesh) mesh->setNSurfaceDensity(r.asInt32()); break;
    }
  });
  if (pl2) pl2->setDefaultWidths(sw, ew);
  // The vertices are separate records after this one and are taken in once the header is complete.
  in.takeFollowers();
  return pl;
}

void writePolyline(OdDxfEntityOut& o, const OdDbEntity* ent) {
  OdDxfSink& out = o.out;
  if (auto p2 = dynamic_cast<const OdDb2dPolyline*>(ent)) {
    out.str8(100, "AcDb2dPolyline");
    out.i(66, 1);
    out.pt(10, {0, 0, p2->elevation()});
    odDxfThickness(out, p2->thickness());
    out.i(70, p2->polylineFlags());
    // Widths of 0 are left out, which reads back the same because the reader starts from 0.
    if (p2->defaultStartWidth() != 0) out.d(40, p2->defaultStartWidth());
    if (p2->defaultEndWidth() != 0) out.d(41, p2->defaultEndWidth());
    if (p2->polyType() != OdDb::k2dSimplePoly) out.i(75, p2->polyType());
    odDxfNormal(out, p2->normal());
  } else if (auto mesh = dynamic_cast<const OdDbPolygonMesh*>(ent)) {
    out.str8(100, "AcDbPolygonMesh");
    out.i(66, 1);
    out.pt(10, {0, 0, 0});
    // The form bit is added in case the flags were never given it, as on a mesh built in code;
    // without it readPolyline would create another class.
    out.i(70, mesh->polylineFlags() | 16);
    out.i(71, mesh->mSize());
    out.i(72, mesh->nSize());
    out.i(73, mesh->mSurfaceDensity());
    out.i(74, mesh->nSurfaceDensity());
  } else if (auto pf = dynamic_cast<const OdDbPolyFaceMesh*>(ent)) {
    out.str8(100, "AcDbPolyFaceMesh");
    out.i(66, 1);
    out.pt(10, {0, 0, 0});
    out.i(70, pf->polylineFlags() | 64);
    out.i(71, pf->numVertices());
    out.i(72, pf->numFaces());
  } else {
    out.str8(100, "AcDb3dPolyline");
    out.i(66, 1);
    out.pt(10, {0, 0, 0});
    out.i(70, static_cast<const OdDbHeavyPolyline*>(ent)->polylineFlags() | 8);
  }
}

// Writes the whole sequence itself: the header, a VERTEX record for each vertex and the closing
// SEQEND. No subclass markers are written.
void r12Polyline(OdDxfR12Out& o, const OdDbEntity* ent) {
  auto hp = static_cast<const OdDbHeavyPolyline*>(ent);
  OdDxfSink& out = o.sink();
  o.common(hp, "POLYLINE");
  out.i(66, 1);
  const auto* p2 = dynamic_cast<const OdDb2dPolyline*>(ent);
  out.pt(10, {0, 0, p2 ? p2->elevation() : 0});
  if (p2) odDxfThickness(out, p2->thickness());  // R12 has the group too
  int flags = hp->polylineFlags();
  if (dynamic_cast<const OdDb3dPolyline*>(ent)) flags |= 8;
  if (auto mesh = dynamic_cast<const OdDbPolygonMesh*>(ent)) {
    out.i(70, flags | 16);
    out.i(71, mesh->mSize());
    out.i(72, mesh->nSize());
  } else if (auto pf = dynamic_cast<const OdDbPolyFaceMesh*>(ent)) {
    out.i(70, flags | 64);
    out.i(71, pf->numVertices());
    out.i(72, pf->numFaces());
  } else {
    out.i(70, flags);
  }
  if (p2) o.normal(p2->normal());
  // Extended data belongs to the header record, so it must go out before the first VERTEX starts a
  // new one.
  o.xdata(hp);
  for (auto it = hp->vertexIterator(); !it.done(); it.step()) {
    OdDbVertexPtr v = it.entity();
    o.common(v.get(), "VERTEX");
    out.pt(10, v->position());
    if (auto v2 = odCast<OdDb2dVertex>(v)) {
      if (v2->startWidth() != 0) out.d(40, v2->startWidth());
      if (v2->endWidth() != 0) out.d(41, v2->endWidth());
      if (v2->bulge() != 0) out.d(42, v2->bulge());
    }
    out.i(70, v->vertexFlags());
    // An unused corner is skipped but the rest keep their codes: {1, 2, 3, 0} writes 71, 72 and
    // 73.
    if (auto fr = odCast<OdDbFaceRecord>(v))
      for (int k = 0; k < 4; ++k)
        if (fr->getVertexAt(k) != 0) out.i(71 + k, fr->getVertexAt(k));
  }
  o.seqend(hp);
}

// Returns pointers to the polyline's own vertices, not copies, so a change made through them
// changes the polyline.
std::vector<OdDbEntityPtr> polylineVertices(const OdDbEntity* ent) {
  std::vector<OdDbEntityPtr> out;
  auto p = static_cast<const OdDbHeavyPolyline*>(ent);
  for (auto it = p->vertexIterator(); !it.done(); it.step()) out.push_back(it.entity());
  return out;
}

// All entries share the DXF name and functions, because the reader and writer work out the form
// themselves. The first stands for the base class and has no DWG fields; the others differ in
// class, DWG type and field function.
const OdDbEntityKind kKinds[] = {
    {.dxfName = "POLYLINE", .dwgType = 0, .desc = OdDbHeavyPolyline::desc,
     .dxfRead = readPolyline, .dxfWrite = writePolyline, .r12Write = r12Polyline,
     .followers = polylineVertices},
    // One DXF record each, a DWG kind per form.
    {.dxfName = "POLYLINE", .dwgType = dwgtype::kPolyline2d, .desc = OdDb2dPolyline::desc,
     .dxfRead = readPolyline, .dxfWrite = writePolyline, .r12Write = r12Polyline,
     .followers = polylineVertices, .dwgFields = odDwgOwnedFieldsOf<OdDb2dPolyline>},
    {.dxfName = "POLYLINE", .dwgType = dwgtype::kPolyline3d, .desc = OdDb3dPolyline::desc,
     .dxfRead = readPolyline, .dxfWrite = writePolyline, .r12Write = r12Polyline,
     .followers = polylineVertices, .dwgFields = odDwgOwnedFieldsOf<OdDb3dPolyline>},
    {.dxfName = "POLYLINE", .dwgType = dwgtype::kPolylinePface, .desc = OdDbPolyFaceMesh::desc,
     .dxfRead = readPolyline, .dxfWrite = writePolyline, .r12Write = r12Polyline,
     .followers = polylineVertices, .dwgFields = odDwgOwnedFieldsOf<OdDbPolyFaceMesh>},
    {.dxfName = "POLYLINE", .dwgType = dwgtype::kPolylineMesh, .desc = OdDbPolygonMesh::desc,
     .dxfRead = readPolyline, .dxfWrite = writePolyline, .r12Write = r12Polyline,
     .followers = polylineVertices, .dwgFields = odDwgOwnedFieldsOf<OdDbPolygonMesh>},
};

}  // namespace

std::span<const OdDbEntityKind> odDbHeavyPolylineKinds() { return kKinds; }
