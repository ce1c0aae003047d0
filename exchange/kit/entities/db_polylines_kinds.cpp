// DXF reading and writing of the polyline kinds: LWPOLYLINE, POLYLINE and its VERTEX records.

#include "exchange/kit/dxf_entity_in.h"
#include "exchange/kit/dxf_entities.h"
#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/entities/db_polylines.h"

namespace {

// ---- LWPOLYLINE ----

OdDbEntityPtr readLwPolyline(OdDxfEntityIn& in) {
  // The groups are gathered first and the vertices added after the loop, because a vertex's widths
  // and bulge arrive in groups of their own after its point.
  auto e = in.make(odNew<OdDbPolyline>());
  struct V {
    // One vertex as collected so far: b is the bulge, s and w the start and end widths. A width of
    // -1 means the file gave none, which writeLwPolyline later turns back into the constant width.
    OdGePoint2d p;
    double b = 0, s = -1, w = -1;
  };
  std::vector<V> vs;
  double constWidth = 0;
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 70: e->setClosed(r.asInt() & 1); break;
      case 43: constWidth = r.asDouble(); break;
      case 38: e->setElevation(r.asDouble()); break;
      case 39: e->setThickness(r.asDouble()); break;
      case 210: e->setNormal(in.normal(i)); break;
      case 10: {
        OdGePoint3d p = in.point(i);
        // Each group 10 opens a new vertex, and the 40, 41 and 42 groups that follow belong to it
        // until the next 10.
        vs.push_back({{p.x, p.y}});
        break;
      }
      case 40: case 41: case 42:
        // A width or bulge ahead of the first point has no vertex to go to. The call must not
        // return here, since back() on an empty vector is undefined.
        if (vs.empty()) in.bad();
        (r.code == 40 ? vs.back().s : r.code == 41 ? vs.back().w : vs.back().b) = r.asDouble();
        break;
    }
  });
  if (constWidth != 0) e->setConstantWidth(constWidth);
  // Passing numVerts() as the index appends, so the vertices keep the file's order.
  for (const V& v : vs) e->addVertexAt(e->numVerts(), v.p, v.b, v.s, v.w);
  return e;
}

// Group 43 and the per-vertex groups 40 and 41 exclude each other: hasWidth() decides which form
// is written. The vertex groups must follow their own group 10, since readLwPolyline attaches them
// to the last point seen.
void writeLwPolyline(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto p = static_cast<const OdDbPolyline*>(ent);
  OdDxfSink& out = o.out;
  out.str8(100, "AcDbPolyline");
  out.i(90, p->numVerts());
  out.i(70, p->isClosed() ? 1 : 0);
  const bool widths = p->hasWidth();
  if (!widths) out.d(43, p->getConstantWidth());
  if (p->elevation() != 0) out.d(38, p->elevation());
  odDxfThickness(out, p->thickness());
  for (unsigned k = 0; k < p->numVerts(); ++k) {
    OdGePoint2d pt;
    p->getPointAt(k, pt);
    out.pt2(10, pt);
    if (widths) {
      double sw, ew;
      p->getWidthsAt(k, sw, ew);
      // No width of its own (-1): the polyline's constant width.
      out.d(40, sw < 0 ? p->getConstantWidth() : sw);
      out.d(41, ew < 0 ? p->getConstantWidth() : ew);
    }
    // A straight segment is left out, which loses nothing because the reader starts each bulge at
    // 0.
    if (double b = p->getBulgeAt(k); b != 0) out.d(42, b);
  }
  odDxfNormal(out, p->normal());
}

// R12 has no light polyline: a 2D polyline with the same vertices.
void r12LwPolyline(OdDxfR12Out& o, const OdDbEntity* ent) {
  // The header, the vertices and the closing SEQEND all come from this one call, as a light
  // polyline has no vertex entities that could be written separately. Each VERTEX takes its common
  // groups from the polyline itself.
  auto lw = static_cast<const OdDbPolyline*>(ent);
  OdDxfSink& out = o.sink();
  o.common(lw, "POLYLINE");
  out.i(66, 1);
  out.pt(10, {0, 0, lw->elevation()});
  out.i(70, lw->isClosed() ? 1 : 0);
  // One constant width becomes the header's default start and end widths, and the vertices then
  // carry none. With a width of 5 the header gets 40 and 41 both as 5. When vertices have widths
  // of their own, the header stays silent and the loop below writes both for each vertex.
  if (!lw->hasWidth() && lw->getConstantWidth() != 0) {
    out.d(40, lw->getConstantWidth());
    out.d(41, lw->getConstantWidth());
  }
  o.normal(lw->normal());
  o.xdata(lw);
  for (unsigned k = 0; k < lw->numVerts(); ++k) {
    o.common(lw, "VERTEX");
    OdGePoint2d q;
    lw->getPointAt(k, q);
    // The light polyline stores flat points and a single elevation, so that elevation is repeated
    // as the z of each vertex.
    out.pt(10, {q.x, q.y, lw->elevation()});
    double sw, ew;
    lw->getWidthsAt(k, sw, ew);
    if (lw->hasWidth()) {
      out.d(40, sw < 0 ? lw->getConstantWidth() : sw);
      out.d(41, ew < 0 ? lw->getConstantWidth() : ew);
    }
    if (double b = lw->getBulgeAt(k); b != 0) out.d(42, b);
    out.i(70, 0);
  }
  o.seqend(lw);
}

// ---- POLYLINE ----

OdDbEntityPtr readPolyline(OdDxfEntityIn& in) {
  // The flags must be known before the loop because they choose the class to create. They are
  // tested in the order 64, 16, 8, so 64 wins if several are set, and none of them gives a 2D
  // polyline. For example, 17 (16 + 1) makes a polygon mesh. pl2 and mesh stay null unless that
  // class was made, and the loop uses them as guards, so groups that don't fit the class are
  // ignored.
  const int flags = in.intOf(70, 0);
  OdSmartPtr<OdDbHeavyPolyline> pl;
  OdSmartPtr<OdDb2dPolyline> pl2;
  OdSmartPtr<OdDbPolygonMesh> mesh;
  if (flags & 64) pl = odNew<OdDbPolyFaceMesh>();
  else if (flags & 16) pl = mesh = odNew<OdDbPolygonMesh>();
  else if (flags & 8) pl = odNew<OdDb3dPolyline>();
  else pl = pl2 = odNew<OdDb2dPolyline>();
  in.make(pl);
  pl->setPolylineFlags(flags);
  double sw = 0, ew = 0;
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 10: {
        OdGePoint3d p = in.point(i);
        // For a 2D polyline only the z of the header point matters: it is the elevation. Its x and
        // y are dropped, and writePolyline puts zeros there.
        if (pl2) pl2->setElevation(p.z);
        break;
      }
      case 30: if (pl2) pl2->setElevation(r.asDouble()); break;
      case 39: if (pl2) pl2->setThickness(r.asDouble()); break;
      case 40: sw = r.asDouble(); break;
      case 41: ew = r.asDouble(); break;
      case 210: if (pl2) pl2->setNormal(in.normal(i)); break;
      case 71: if (mesh) mesh->setMSize(r.asInt32()); break;
      case 72: if (mesh) mesh->setNSize(r.asInt32()); break;
      case 73: if (mesh) mesh->setMSurfaceDensity(r.asInt32()); break;
      case 74: if (mesh) mesh->setNSurfaceDensity(r.asInt32()); break;
    }
  });
  // Both widths are set together after the loop, so their order in the record doesn't matter and a
  // missing one counts as 0.
  if (pl2) pl2->setDefaultWidths(sw, ew);
  // This has to stay behind the default widths: readVertex looks up the parent polyline and copies
  // its defaults into each 2D vertex.
  in.takeFollowers();
  return pl;
}

// Picks the subclass marker and groups by the entity's real class. The vertices are not written
// here; polylineVertices lists them for the kind table.
void writePolyline(OdDxfEntityOut& o, const OdDbEntity* ent) {
  OdDxfSink& out = o.out;
  if (auto p2 = dynamic_cast<const OdDb2dPolyline*>(ent)) {
    out.str8(100, "AcDb2dPolyline");
    out.i(66, 1);
    out.pt(10, {0, 0, p2->elevation()});
    odDxfThickness(out, p2->thickness());
    out.i(70, p2->polylineFlags());
    // Default widths of 0 can be left out because readPolyline starts both from 0.
    if (p2->defaultStartWidth() != 0) out.d(40, p2->defaultStartWidth());
    if (p2->defaultEndWidth() != 0) out.d(41, p2->defaultEndWidth());
    if (p2->polyType() != OdDb::k2dSimplePoly) out.i(75, p2->polyType());
    odDxfNormal(out, p2->normal());
  } else if (auto mesh = dynamic_cast<const OdDbPolygonMesh*>(ent)) {
    out.str8(100, "AcDbPolygonMesh");
    out.i(66, 1);
    out.pt(10, {0, 0, 0});
    // The class bit is forced on, here and in the two branches below, so that readPolyline picks
    // the same class again even if the stored flags lack it. Flags of 1 are written as 17 for a
    // mesh.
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
    // The face mesh counts are taken from the entity at writing time; readPolyline does not take
    // them from the file, as its 71 and 72 cases act on polygon meshes only.
    out.i(71, pf->numVertices());
    out.i(72, pf->numFaces());
  } else {
    out.str8(100, "AcDb3dPolyline");
    out.i(66, 1);
    out.pt(10, {0, 0, 0});
    // Whatever is none of the three classes above ends up here, so a new heavy polyline class
    // needs a branch of its own before this one.
    out.i(70, static_cast<const OdDbHeavyPolyline*>(ent)->polylineFlags() | 8);
  }
}

// Unlike writePolyline, this writes the whole sequence, from header through vertices to SEQEND,
// which is why the VERTEX kinds have no R12 writer in the table. R12 output has no subclass
// markers, so the bits in group 70 alone tell the forms apart.
void r12Polyline(OdDxfR12Out& o, const OdDbEntity* ent) {
  auto hp = static_cast<const OdDbHeavyPolyline*>(ent);
  OdDxfSink& out = o.sink();
  o.common(hp, "POLYLINE");
  out.i(66, 1);
  const auto* p2 = dynamic_cast<const OdDb2dPolyline*>(ent);
  out.pt(10, {0, 0, p2 ? p2->elevation() : 0});
  int flags = hp->polylineFlags();
  // Set ahead of the branches because a 3D polyline has none of its own and reaches the last one,
  // which writes the flags as they are.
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
  // The extended data closes the header record, so it must come after the header's last group and
  // before the first VERTEX.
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
    // Corners 0 to 3 go to groups 71 to 74, and a corner of 0 is unused and left out. A triangle
    // with corners 1, 2, 3, 0 writes 71, 72 and 73 only.
    if (auto fr = odCast<OdDbFaceRecord>(v))
      for (int k = 0; k < 4; ++k)
        if (fr->getVertexAt(k) != 0) out.i(71 + k, fr->getVertexAt(k));
  }
  o.seqend(hp);
}

// Hands out the vertices in the polyline's own order, which is what defines the shape; an empty
// polyline gives an empty list.
std::vector<OdDbEntityPtr> polylineVertices(const OdDbEntity* ent) {
  std::vector<OdDbEntityPtr> out;
  auto p = static_cast<const OdDbHeavyPolyline*>(ent);
  for (auto it = p->vertexIterator(); !it.done(); it.step()) out.push_back(it.entity());
  return out;
}

// ---- VERTEX ----

OdDbEntityPtr readVertex(OdDxfEntityIn& in) {
  // A vertex record has no meaning alone: its class follows from the polyline being read. Without
  // such a parent the result is empty.
  auto* pl = dynamic_cast<OdDbHeavyPolyline*>(in.parent());
  if (!pl) return {};
  const int vflags = in.intOf(70, 0);
  OdDbVertexPtr v;
  if (dynamic_cast<OdDbPolyFaceMesh*>(pl)) {
    // Only a face mesh mixes two kinds of record, so the vertex's own flags decide here: bit 64
    // marks a position, its absence a face that refers to positions by number.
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
    // The static cast relies on readPolyline: a 2D vertex is made only when the parent is none of
    // the other three classes, and the remaining class it creates is the 2D polyline. The defaults
    // go in before the loop so that groups 40 and 41 can override them.
    auto* p2 = static_cast<OdDb2dPolyline*>(pl);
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
      case 71: case 72: case 73: case 74:
        // Groups 71 to 74 map to corners 0 to 3, so 73 sets corner 2. Corners the file omits keep
        // the value of a new face record.
        if (face) face->setVertexAt(r.code - 71, r.asInt32());
        break;
    }
  });
  return v;
}

// All vertices open with the common marker, followed by that of their class. The 2D vertex
// finishes early because it alone has widths, a bulge and a tangent; the others share the tail,
// where only a face record adds groups.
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
  if (face)
    for (int k = 0; k < 4; ++k)
      if (face->getVertexAt(k) != 0) out.i(71 + k, face->getVertexAt(k));
}

// One reader and one writer serve all rows of a record name, since they tell the classes apart
// themselves. The rows differ in class descriptor and DWG number; the base classes have 0 there.
// Adding a class means a row here as well as a branch in the reader and writers.
const OdDbEntityKind kKinds[] = {
    {"LWPOLYLINE", dwgtype::kLwPolyline, OdDbPolyline::desc, readLwPolyline, writeLwPolyline, r12LwPolyline},
    {"POLYLINE", 0, OdDbHeavyPolyline::desc, readPolyline, writePolyline, r12Polyline,
     polylineVertices},
    // One DXF record each, a DWG kind per form.
    {"POLYLINE", dwgtype::kPolyline2d, OdDb2dPolyline::desc, readPolyline, writePolyline,
     r12Polyline, polylineVertices},
    {"POLYLINE", dwgtype::kPolyline3d, OdDb3dPolyline::desc, readPolyline, writePolyline,
     r12Polyline, polylineVertices},
    {"POLYLINE", dwgtype::kPolylinePface, OdDbPolyFaceMesh::desc, readPolyline, writePolyline,
     r12Polyline, polylineVertices},
    {"POLYLINE", dwgtype::kPolylineMesh, OdDbPolygonMesh::desc, readPolyline, writePolyline,
     r12Polyline, polylineVertices},
    {"VERTEX", 0, OdDbVertex::desc, readVertex, writeVertex, nullptr, nullptr, true},
    {"VERTEX", dwgtype::kVertex2d, OdDb2dVertex::desc, readVertex, writeVertex, nullptr, nullptr,
     true},
    {"VERTEX", dwgtype::kVertex3d, OdDb3dPolylineVertex::desc, readVertex, writeVertex, nullptr,
     nullptr, true},
    {"VERTEX", dwgtype::kVertexMesh, OdDbPolygonMeshVertex::desc, readVertex, writeVertex,
     nullptr, nullptr, true},
    {"VERTEX", dwgtype::kVertexPface, OdDbPolyFaceMeshVertex::desc, readVertex, writeVertex,
     nullptr, nullptr, true},
    {"VERTEX", dwgtype::kVertexPfaceFace, OdDbFaceRecord::desc, readVertex, writeVertex, nullptr,
     nullptr, true},
};

}  // namespace

// The span refers to the static table above and stays valid for the whole run.
std::span<const OdDbEntityKind> odDbPolylineKinds() { return kKinds; }
