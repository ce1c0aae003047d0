// LWPOLYLINE: the class, its DXF groups, its DWG fields and its entry.

#include "exchange/kit/entities/db_polyline.h"

#include <cmath>

#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_kind_fields.h"
#include "exchange/kit/od_error.h"

ODRX_DEFINE_MEMBERS(OdDbPolyline, OdDbEntity)

void odAddBulgeExtents(OdGeExtents3d& ext, const OdGeOcs& ocs, const OdGePoint2d& a,
                        const OdGePoint2d& b, double bulge, double z) {
  // Both ends go in before any arc work, so a straight segment, a non-finite bulge or coincident
  // ends still leave a box that covers them.
  ext.addPoint(ocs.toWcs({a.x, a.y, z}));
  ext.addPoint(ocs.toWcs({b.x, b.y, z}));
  if (std::fabs(bulge) < 1e-12 || !std::isfinite(bulge)) return;
  const double dx = b.x - a.x, dy = b.y - a.y, chord = std::hypot(dx, dy);
  // Coincident ends have no chord direction, and the chord is a divisor further down.
  if (chord < 1e-300) return;
  // The bulge is the tangent of a quarter of the included angle. A bulge of 1 gives theta = pi, a
  // half circle, and a chord of 2 then gives r = 2 / (2 * sin(pi / 2)) = 1.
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

const OdDbPolyline::Vertex& OdDbPolyline::at(unsigned i) const {
  if (i >= verts_.size()) odThrow(eInvalidIndex);
  return verts_[i];
}

void OdDbPolyline::addVertexAt(unsigned index, const OdGePoint2d& pt, double bulge,
                               double startWidth, double endWidth) {
  // Unlike at(), this accepts an index equal to the size, which appends.
  if (index > verts_.size()) odThrow(eInvalidIndex);
  verts_.insert(verts_.begin() + index, Vertex{pt, bulge, startWidth, endWidth});
}

void OdDbPolyline::removeVertexAt(unsigned index) {
  // Called only for its range check, as erasing at the end iterator or past it is undefined.
  at(index);
  verts_.erase(verts_.begin() + index);
}

void OdDbPolyline::getPointAt(unsigned i, OdGePoint2d& pt) const { pt = at(i).pt; }

void OdDbPolyline::getPointAt(unsigned i, OdGePoint3d& pt) const {
  // The stored point is planar; the elevation supplies its z before the turn from the normal's
  // plane into world coordinates.
  const OdGePoint2d& p = at(i).pt;
  pt = odOcsToWcs({p.x, p.y, elevation_}, normal_);
}

double OdDbPolyline::getBulgeAt(unsigned i) const { return at(i).bulge; }

void OdDbPolyline::setBulgeAt(unsigned i, double bulge) {
  // at() returns a const vertex, so it serves as the range check and the write goes to the array
  // itself.
  at(i);
  verts_[i].bulge = bulge;
}

void OdDbPolyline::getWidthsAt(unsigned i, double& s, double& e) const {
  // A negative stored width means none given. With a constant width of 0.5 such a vertex reports
  // 0.5, and with a constant of -1 it reports 0.
  const Vertex& v = at(i);
  // Without widths of its own a vertex uses the constant width.
  s = v.startWidth < 0 ? std::max(constWidth_, 0.0) : v.startWidth;
  e = v.endWidth < 0 ? std::max(constWidth_, 0.0) : v.endWidth;
}

void OdDbPolyline::setConstantWidth(double w) {
  if (!std::isfinite(w)) odThrow(eInvalidInput);
  constWidth_ = w;
  // Vertices present now lose their own widths and follow the constant one. Widths given to
  // addVertexAt after this call are kept.
  for (Vertex& v : verts_) v.startWidth = v.endWidth = -1;
}

bool OdDbPolyline::hasWidth() const {
  // The constant width counts too, so a true result doesn't mean that some vertex has a width of
  // its own.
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
  // One vertex makes no segment, so the loop below would leave the box empty.
  if (n == 1) ext.addPoint(ocs.toWcs({verts_[0].pt.x, verts_[0].pt.y, elevation_}));
  // A closed polyline gets one more segment, from the last vertex back to the first: with n = 3, i
  // = 2 joins vertex 2 to (2 + 1) % 3 = 0. An open one stops at i = 1. Thickness and widths don't
  // enter the box.
  for (size_t i = 0; i + 1 < n || (closed_ && i < n && n > 1); ++i) {
    const Vertex& a = verts_[i];
    const Vertex& b = verts_[(i + 1) % n];
    odAddBulgeExtents(ext, ocs, a.pt, b.pt, a.bulge, elevation_);
  }
  return eOk;
}

// Reads or writes the fields in one sequence. Writing fills the locals from the entity first;
// reading fills them from the archive and builds the entity at the end.
void dwgFields(DwgArchive& ar, OdDbPolyline& e) {
  const bool writing = !ar.isReading();
  int np = writing ? int(e.numVerts()) : 0;
  // The arrays are all or nothing when writing: a single nonzero bulge makes the count np, so
  // every vertex gets an entry.
  int nb = writing && e.hasBulges() ? np : 0, nw = writing && e.hasWidth() ? np : 0, nid = 0;
  double constWidth = e.getConstantWidth(), elevation = e.elevation(), th = e.thickness();
  OdGeVector3d n = writing ? e.normal() : OdGeVector3d{0, 0, 1};
  // Each bit announces an optional field or count. A closed polyline at elevation 5 with bulges
  // and nothing else special has 8 + 16 + 512 = 536.
  int flags = !writing ? 0
                       : (constWidth != 0 ? 4 : 0) | (elevation != 0 ? 8 : 0) |
                             (th != 0 ? 2 : 0) | (n == OdGeVector3d::kZAxis() ? 0 : 1) |
                             (nb ? 16 : 0) | (nw ? 32 : 0) | (e.isClosed() ? 512 : 0);
  ar.bs(flags);
  if (flags & 4) ar.bd(constWidth);
  if (flags & 8) ar.bd(elevation);
  if (flags & 2) ar.bd(th);
  if (flags & 1) ar.bd3(n);
  // The counts come before all the arrays, and the arrays follow in the same order: points,
  // bulges, ids, widths. Moving one would shift every field after it.
  ar.bl(np);
  if (flags & 16) ar.bl(nb);
  if (ar.version() >= OdDb::vAC29 && (flags & 1024)) ar.bl(nid);
  if (flags & 32) ar.bl(nw);
  // The vectors below are sized from what listCount returns, not from the raw counts in the file.
  np = ar.listCount(np, 4);
  nb = ar.listCount(nb, 2);
  nid = ar.listCount(nid, 2);
  nw = ar.listCount(nw, 4);
  std::vector<OdGePoint2d> pts(static_cast<size_t>(np));
  std::vector<double> bulges(static_cast<size_t>(nb));
  std::vector<std::pair<double, double>> widths(static_cast<size_t>(nw));
  for (unsigned i = 0; writing && i < unsigned(np); ++i) {
    e.getPointAt(i, pts[i]);
    if (nb) bulges[i] = e.getBulgeAt(i);
    if (nw) e.getWidthsAt(i, widths[i].first, widths[i].second);
  }
  for (int i = 0; i < np; ++i) {
    // Later points are coded with the point before as reference, so when reading, point i - 1 must
    // already be in place.
    if (!ar.r2000() || i == 0)
      ar.rd2(pts[size_t(i)]);
    else
      ar.dd2(pts[size_t(i)], pts[size_t(i - 1)]);
  }
  for (double& b : bulges) ar.bd(b);
  // These ids are read only to get past them to the widths; the flags built for writing don't
  // include 1024.
  for (int i = 0; i < nid; ++i) {
    int id = 0;
    ar.bl(id);
  }
  for (auto& w : widths) {
    ar.bd(w.first);
    ar.bd(w.second);
  }
  // A failed read returns before the first setter, so no partly read values reach the entity.
  if (writing || ar.failed()) return;
  e.setClosed(flags & 512);
  e.setElevation(elevation);
  e.setThickness(th);
  e.setNormal(odDwgFileNormal(n));
  for (int i = 0; i < np; ++i) {
    // The arrays may be shorter than the point list: a missing bulge becomes 0 and missing widths
    // become -1, none given.
    const double b = size_t(i) < bulges.size() ? bulges[size_t(i)] : 0;
    const auto w = size_t(i) < widths.size() ? widths[size_t(i)] : std::make_pair(-1.0, -1.0);
    e.addVertexAt(unsigned(i), pts[size_t(i)], b, w.first, w.second);
  }
  if (constWidth != 0) e.setConstantWidth(constWidth);
}

namespace {

OdDbEntityPtr readLwPolyline(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbPolyline>());
  struct V {
    OdGePoint2d p;
    double b = 0, s = -1, w = -1;
  };
  // Vertices are held back until all groups are seen, because the constant width must be set
  // before they are added, wherever group 43 stands.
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
        // Only the point is given; the bulge starts at 0 and both widths at -1 until groups 40 to
        // 42 change them.
        vs.push_back({{p.x, p.y}});
        break;
      }
      case 40: case 41: case 42:
        // Widths and bulge belong to the latest group 10, so one that comes before any vertex has
        // nothing to attach to.
        if (vs.empty()) in.bad();
        (r.code == 40 ? vs.back().s : r.code == 41 ? vs.back().w : vs.back().b) = r.asDouble();
        break;
    }
  });
  // This must precede the vertices: setConstantWidth resets the widths of those already present
  // and would wipe out groups 40 and 41.
  if (constWidth != 0) e->setConstantWidth(constWidth);
  for (const V& v : vs) e->addVertexAt(e->numVerts(), v.p, v.b, v.s, v.w);
  return e;
}

void writeLwPolyline(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto p = static_cast<const OdDbPolyline*>(ent);
  OdDxfSink& out = o.out;
  out.str8(100, "AcDbPolyline");
  out.i(90, p->numVerts());
  out.i(70, p->isClosed() ? 1 : 0);
  // A positive constant width makes this true as well, so it goes out as 40 and 41 on each vertex
  // instead of as 43.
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
    if (double b = p->getBulgeAt(k); b != 0) out.d(42, b);
  }
  odDxfNormal(out, p->normal());
}

// R12 has no light polyline: a 2D polyline with the same vertices.
void r12LwPolyline(OdDxfR12Out& o, const OdDbEntity* ent) {
  auto lw = static_cast<const OdDbPolyline*>(ent);
  OdDxfSink& out = o.sink();
  // The output is a header, one VERTEX for each vertex and a closing seqend. The vertices take
  // their common properties from the same light polyline, having no entities of their own.
  o.common(lw, "POLYLINE");
  out.i(66, 1);
  out.pt(10, {0, 0, lw->elevation()});
  out.i(70, lw->isClosed() ? 1 : 0);
  if (!lw->hasWidth() && lw->getConstantWidth() != 0) {
    out.d(40, lw->getConstantWidth());
    out.d(41, lw->getConstantWidth());
  }
  o.normal(lw->normal());
  // Extended data goes on the header alone and is not repeated for the vertices.
  o.xdata(lw);
  for (unsigned k = 0; k < lw->numVerts(); ++k) {
    o.common(lw, "VERTEX");
    OdGePoint2d q;
    lw->getPointAt(k, q);
    // Each vertex repeats the elevation as its z, in the same plane coordinates as the header's
    // point.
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

const OdDbEntityKind kKinds[] = {
    {.dxfName = "LWPOLYLINE", .dwgType = dwgtype::kLwPolyline, .desc = OdDbPolyline::desc,
     .dxfRead = readLwPolyline, .dxfWrite = writeLwPolyline, .r12Write = r12LwPolyline,
     .dwgFields = odDwgFieldsOf<OdDbPolyline>},
};

}  // namespace

std::span<const OdDbEntityKind> odDbPolylineKinds() { return kKinds; }
