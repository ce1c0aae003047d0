/*
 * Holds the geometry and rules of two families of polylines. The light one stores its vertices as
 * plain values, while the heavy ones and the meshes hold vertex entities, admitted by appendVertex
 * only if the container's acceptsVertex takes their class. Code further on relies on that check
 * when it casts. An erased vertex stays in the list, so walks that want live ones must test for
 * it. Boxes of planar kinds are built segment by segment through addBulgeSegment, and those of the
 * other kinds from vertex positions through pointsExtents.
 */
#include "exchange/kit/entities/db_polylines.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "exchange/kit/od_error.h"

ODRX_DEFINE_MEMBERS(OdDbPolyline, OdDbEntity)
ODRX_DEFINE_MEMBERS(OdDbVertex, OdDbEntity)
ODRX_DEFINE_MEMBERS(OdDb2dVertex, OdDbVertex)
ODRX_DEFINE_MEMBERS(OdDb3dPolylineVertex, OdDbVertex)
ODRX_DEFINE_MEMBERS(OdDbPolygonMeshVertex, OdDbVertex)
ODRX_DEFINE_MEMBERS(OdDbPolyFaceMeshVertex, OdDbVertex)
ODRX_DEFINE_MEMBERS(OdDbFaceRecord, OdDbVertex)
ODRX_DEFINE_MEMBERS(OdDbHeavyPolyline, OdDbEntity)
ODRX_DEFINE_MEMBERS(OdDb2dPolyline, OdDbHeavyPolyline)
ODRX_DEFINE_MEMBERS(OdDb3dPolyline, OdDbHeavyPolyline)
ODRX_DEFINE_MEMBERS(OdDbPolygonMesh, OdDbHeavyPolyline)
ODRX_DEFINE_MEMBERS(OdDbPolyFaceMesh, OdDbHeavyPolyline)

namespace {

// Adds a bulge segment's box (ends and the arc's axis crossings) in OCS coordinates.
void addBulgeSegment(OdGeExtents3d& ext, const OdGeOcs& ocs, const OdGePoint2d& a,
                     const OdGePoint2d& b, double bulge, double z) {
  // The ends are added first, so each early return below still leaves the segment's straight box.
  ext.addPoint(ocs.toWcs({a.x, a.y, z}));
  ext.addPoint(ocs.toWcs({b.x, b.y, z}));
  // The finite test is needed beside the size test, because a NaN compares false and would slip
  // through.
  if (std::fabs(bulge) < 1e-12 || !std::isfinite(bulge)) return;
  const double dx = b.x - a.x, dy = b.y - a.y, chord = std::hypot(dx, dy);
  if (chord < 1e-300) return;
  // With a bulge of 0.5 and a chord of 4, theta / 2 is 2 * atan(0.5), whose sine is 0.8, so r = 4
  // / (2 * 0.8) = 2.5.
  const double theta = 4 * std::atan(bulge);  // included angle, signed
  const double r = chord / (2 * std::sin(std::fabs(theta) / 2));
  // Centre: from the chord's midpoint along its normal, on the side the bulge turns to.
  const double h = r * std::cos(theta / 2) * (bulge > 0 ? 1 : -1);
  const double mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
  const double s = (bulge > 0 ? 1 : -1);
  OdGePoint3d c{mx - dy / chord * h * s, my + dx / chord * h * s, z};
  double a0 = std::atan2(a.y - c.y, a.x - c.x), a1 = std::atan2(b.y - c.y, b.x - c.x);
  if (bulge < 0) std::swap(a0, a1);
  odAddArcExtents(ext, ocs, c, r, a0, a1);
}

}  // namespace

// ---- Light-weight polyline ----

const OdDbPolyline::Vertex& OdDbPolyline::at(unsigned i) const {
  // The accessors come through here, so an index equal to the count raises eInvalidIndex.
  if (i >= verts_.size()) odThrow(eInvalidIndex);
  return verts_[i];
}

void OdDbPolyline::addVertexAt(unsigned index, const OdGePoint2d& pt, double bulge,
                               double startWidth, double endWidth) {
  // An index equal to the count is valid here and appends; a larger one raises before the array
  // changes.
  if (index > verts_.size()) odThrow(eInvalidIndex);
  verts_.insert(verts_.begin() + index, Vertex{pt, bulge, startWidth, endWidth});
}

void OdDbPolyline::removeVertexAt(unsigned index) {
  // The result is unused; the call raises eInvalidIndex before erase could get a bad iterator.
  at(index);
  verts_.erase(verts_.begin() + index);
}

void OdDbPolyline::getPointAt(unsigned i, OdGePoint2d& pt) const { pt = at(i).pt; }

void OdDbPolyline::getPointAt(unsigned i, OdGePoint3d& pt) const {
  const OdGePoint2d& p = at(i).pt;
  pt = odOcsToWcs({p.x, p.y, elevation_}, normal_);
}

double OdDbPolyline::getBulgeAt(unsigned i) const { return at(i).bulge; }

void OdDbPolyline::setBulgeAt(unsigned i, double bulge) {
  at(i);
  verts_[i].bulge = bulge;
}

void OdDbPolyline::getWidthsAt(unsigned i, double& s, double& e) const {
  // Reports the widths in effect, not the stored ones: a negative stored width is replaced by the
  // constant width, itself raised to at least 0.
  const Vertex& v = at(i);
  // Without widths of its own a vertex uses the constant width.
  s = v.startWidth < 0 ? std::max(constWidth_, 0.0) : v.startWidth;
  e = v.endWidth < 0 ? std::max(constWidth_, 0.0) : v.endWidth;
}

void OdDbPolyline::setConstantWidth(double w) {
  // The check comes first, so a rejected width leaves the constant and the vertices as they were.
  if (!std::isfinite(w)) odThrow(eInvalidInput);
  constWidth_ = w;
  for (Vertex& v : verts_) v.startWidth = v.endWidth = -1;
}

bool OdDbPolyline::hasWidth() const {
  if (constWidth_ > 0) return true;
  for (const Vertex& v : verts_)
    if (v.startWidth > 0 || v.endWidth > 0) return true;
  return false;
}

bool OdDbPolyline::hasBulges() const {
  for (const Vertex& v : verts_)
    if (v.bulge != 0) return true;
  return false;
}

int OdDbPolyline::getGeomExtents(OdGeExtents3d& ext) const {
  ext = {};
  if (verts_.empty()) return eInvalidExtents;
  OdGeOcs ocs(normal_);
  const size_t n = verts_.size();
  if (n == 1) ext.addPoint(ocs.toWcs({verts_[0].pt.x, verts_[0].pt.y, elevation_}));
  // The second condition adds the closing segment, and its n > 1 keeps a single closed vertex from
  // being joined to itself.
  for (size_t i = 0; i + 1 < n || (closed_ && i < n && n > 1); ++i) {
    const Vertex& a = verts_[i];
    const Vertex& b = verts_[(i + 1) % n];
    addBulgeSegment(ext, ocs, a.pt, b.pt, a.bulge, elevation_);
  }
  return eOk;
}

// ---- Vertices ----

OdDb::Vertex2dType OdDb2dVertex::vertexType() const {
  // The order of the tests decides when several bits are set: flags of 17 (16 + 1) report a spline
  // control vertex, not a curve fit one.
  if (vertexFlags() & 16) return OdDb::k2dSplineCtlVertex;
  if (vertexFlags() & 8) return OdDb::k2dSplineFitVertex;
  if (vertexFlags() & 1) return OdDb::k2dCurveFitVertex;
  return OdDb::k2dVertex;
}

OdDb::Vertex3dType OdDb3dPolylineVertex::vertexType() const {
  // Bit 16 wins over bit 8 here too; flags with neither report a simple vertex.
  if (vertexFlags() & 16) return OdDb::k3dControlVertex;
  if (vertexFlags() & 8) return OdDb::k3dFitVertex;
  return OdDb::k3dSimpleVertex;
}

int OdDbFaceRecord::getVertexAt(int i) const {
  odCheckIndex(i, 4);
  return idx_[i];
}

void OdDbFaceRecord::setVertexAt(int i, int index) {
  // Only the slot, 0 to 3, is checked. The index is stored as given, and explode later rejects
  // records whose indexes exceed the vertex count.
  odCheckIndex(i, 4);
  idx_[i] = index;
}

// The iterator walks its own list of pointers. Skipping at once puts it on the first live vertex,
// or at the end if there is none.
OdDbVertexIterator::OdDbVertexIterator(std::vector<OdDbVertexPtr> verts)
    : verts_(std::move(verts)) {
  skip();
}

void OdDbVertexIterator::skip() {
  while (pos_ < verts_.size() && verts_[pos_]->isErased()) ++pos_;
}

// ---- Heavy polylines ----

void OdDbHeavyPolyline::appendVertex(const OdDbVertexPtr& v) {
  // Null is tested first, so acceptsVertex gets a real object, and a refused vertex raises before
  // the list changes.
  if (!v || !acceptsVertex(v.get())) odThrow(eInvalidInput);
  verts_.push_back(v);
}

void OdDbHeavyPolyline::subSetColor(const OdCmColor& c) {
  // Erased vertices get the colour too.
  for (const OdDbVertexPtr& v : verts_) v->setColor(c);
}

bool OdDb2dPolyline::acceptsVertex(const OdDbVertex* v) const {
  return dynamic_cast<const OdDb2dVertex*>(v) != nullptr;
}

OdDb::Poly2dType OdDb2dPolyline::polyType() const {
  // With both bits set, the fit curve wins over the spline.
  if (flags_ & 2) return OdDb::k2dFitCurvePoly;
  if (flags_ & 4) return OdDb::k2dCubicSplinePoly;
  return OdDb::k2dSimplePoly;
}

OdGePoint3d OdDb2dPolyline::vertexPosition(const OdDb2dVertex& v) const {
  // The vertex's own z is ignored: the polyline's elevation puts every vertex in one plane.
  OdGePoint3d p = v.position();
  return odOcsToWcs({p.x, p.y, elevation_}, normal_);
}

int OdDb2dPolyline::getGeomExtents(OdGeExtents3d& ext) const {
  ext = {};
  std::vector<const OdDb2dVertex*> vs;
  // The static cast is valid because acceptsVertex admits nothing but 2-D vertices. Dropping the
  // erased ones here makes their live neighbours adjacent, so segments run straight past the gap.
  for (const OdDbVertexPtr& v : verts_)
    if (!v->isErased()) vs.push_back(static_cast<const OdDb2dVertex*>(v.get()));
  if (vs.empty()) return eInvalidExtents;
  OdGeOcs ocs(normal_);
  // Covers a polyline with a single live vertex, for which the loop doesn't run.
  ext.addPoint(vertexPosition(*vs[0]));
  // Bulges shape the box of a simple polyline only; the segments of fit curves and splines are
  // taken as straight.
  const bool arcs = polyType() == OdDb::k2dSimplePoly;
  for (size_t i = 0; i + 1 < vs.size() || (isClosed() && i < vs.size() && vs.size() > 1); ++i) {
    const OdDb2dVertex* a = vs[i];
    const OdDb2dVertex* b = vs[(i + 1) % vs.size()];
    addBulgeSegment(ext, ocs, {a->position().x, a->position().y},
                    {b->position().x, b->position().y}, arcs ? a->bulge() : 0, elevation_);
  }
  return eOk;
}

// Boxes the live vertices that `take` accepts, using their positions without any plane conversion.
// If none qualifies the box stays empty and the result is eInvalidExtents.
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

bool OdDbPolyFaceMesh::acceptsVertex(const OdDbVertex* v) const {
  // Positions and face records share one list, so code that needs one sort has to test the class
  // of each entry.
  return dynamic_cast<const OdDbPolyFaceMeshVertex*>(v) != nullptr ||
         dynamic_cast<const OdDbFaceRecord*>(v) != nullptr;
}

int OdDbPolyFaceMesh::numVertices() const {
  int n = 0;
  // Erased vertices are counted as well, in line with the numbering that explode uses.
  for (const OdDbVertexPtr& v : verts_) n += dynamic_cast<OdDbPolyFaceMeshVertex*>(v.get()) != nullptr;
  return n;
}

int OdDbPolyFaceMesh::numFaces() const {
  int n = 0;
  for (const OdDbVertexPtr& v : verts_) n += dynamic_cast<OdDbFaceRecord*>(v.get()) != nullptr;
  return n;
}

// Makes one face for each usable face record, in two passes: the positions first, then the records
// that index them. Records may therefore stand anywhere in the list.
std::vector<OdSmartPtr<OdDbFace>> OdDbPolyFaceMesh::explode() const {
  std::vector<OdGePoint3d> pts;
  // Erased vertices are kept in the array, since leaving one out would shift the number of every
  // vertex after it.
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
      // Indexes count from 1, so a magnitude equal to the count is the last vertex. One beyond it
      // rejects the whole record, not just the corner.
      if (mag > count) bad = true;
      ++used;
    }
    // Fewer than three corners in use span no face.
    if (bad || used < 3) continue;
    auto face = odNew<OdDbFace>();
    // Colour and layer fall back to the mesh's own when the record is ByLayer or has no layer.
    face->setColor(rec->color().isByLayer() ? color() : rec->color());
    face->setLayer(rec->layerId().isNull() ? layerId() : rec->layerId());
    // Keeps the sign along with the index. For 1, 2, -3, 0 the fourth corner becomes -3 again: it
    // repeats vertex 3 and hides edge 3 too, which is the triangle's closing edge.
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

int OdDbPolyFaceMesh::getGeomExtents(OdGeExtents3d& ext) const {
  // Face records are left out because they carry indexes, not corners of the shape.
  return pointsExtents(verts_, ext, [](const OdDbVertex* v) {
    return dynamic_cast<const OdDbPolyFaceMeshVertex*>(v) != nullptr;
  });
}
