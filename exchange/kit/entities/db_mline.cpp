// MLINE: the class, its DXF groups, its DWG fields and its entry.

#include "exchange/kit/entities/db_mline.h"

#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_kind_fields.h"
#include "exchange/kit/od_error.h"

ODRX_DEFINE_MEMBERS(OdDbMline, OdDbEntity)

int OdDbMline::getGeomExtents(OdGeExtents3d& ext) const {
  ext = {};
  for (const OdGePoint3d& p : verts_) ext.addPoint(p);
  return ext.isValid() ? eOk : eInvalidExtents;
}

namespace {

// Writing: the kit keeps the vertices; each gets its direction and miter, and the two lines
// of the standard style their offsets along the miter.
void mlineOut(DwgArchive& ar, const OdDbMline& e, uint64_t style) {
  DwgBitWriter& d = *ar.out();
  const std::vector<OdGePoint3d>& v = e.vertices();
  const OdGeVector3d n = e.normal();
  d.bitDouble(e.scale());
  d.rawChar(e.justification());
  d.bit3d(v.empty() ? OdGePoint3d() : v.front());
  d.bit3d({n.x, n.y, n.z});
  d.bitShort(e.isClosed() ? 3 : 1);
  d.rawChar(2);
  d.bitShort(int(v.size()));
  for (size_t i = 0; i < v.size(); ++i) {
    const OdGePoint3d& a = v[i];
    const OdGePoint3d& b = i + 1 < v.size() ? v[i + 1] : (e.isClosed() ? v.front() : a);
    OdGeVector3d dir = {b.x - a.x, b.y - a.y, b.z - a.z};
    if (odLength(dir) < 1e-12 && i > 0)
      dir = {a.x - v[i - 1].x, a.y - v[i - 1].y, a.z - v[i - 1].z};
    dir = odLength(dir) < 1e-12 ? OdGeVector3d{1, 0, 0} : odNormalized(dir);
    const OdGeVector3d miter = odNormalized(odCross(n, dir));
    d.bit3d(a);
    d.bit3d({dir.x, dir.y, dir.z});
    d.bit3d({miter.x, miter.y, miter.z});
    for (double offset : {0.5, -0.5}) {
      d.bitShort(2);
      d.bitDouble(offset * e.scale());
      d.bitDouble(0.0);
      d.bitShort(0);
    }
  }
  ar.handleOut()->handle(5, style);
}

}  // namespace

void dwgFields(DwgArchive& ar, OdDbMline& e, uint64_t& style) {
  if (!ar.isReading()) return mlineOut(ar, e, style);
  double scale = 1;
  int just = 0, flags = 0, lines = 0, nv = 0;
  OdGePoint3d base;
  OdGeVector3d n;
  ar.bd(scale);
  ar.rc(just);
  ar.bd3(base);
  ar.bd3(n);
  ar.bs(flags);
  ar.rc(lines);
  ar.bs(nv);
  nv = ar.listCount(nv, 18);
  std::vector<OdGePoint3d> verts;
  for (int i = 0; i < nv && !ar.failed(); ++i) {
    OdGePoint3d v;
    OdGeVector3d dir, miter;
    ar.bd3(v);
    ar.bd3(dir);
    ar.bd3(miter);
    verts.push_back(v);
    for (int l = 0; l < lines && !ar.failed(); ++l) {
      for (int part = 0; part < 2; ++part) {  // segment, then area-fill parameters
        int k = 0;
        ar.bs(k);
        k = ar.listCount(k, 2);
        for (int q = 0; q < k; ++q) {
          double d = 0;
          ar.bd(d);
        }
      }
    }
  }
  style = ar.handle();
  if (ar.failed()) return;
  e.setScale(scale);
  e.setJustification(just);
  e.setClosed(flags & 2);
  e.setNormal(odDwgFileNormal(n));
  e.setVertices(std::move(verts));
}

namespace {

OdDbEntityPtr readMline(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbMline>());
  std::vector<OdGePoint3d> pts;
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 2: e->setStyleName(in.text(r)); break;
      case 40: e->setScale(r.asDouble()); break;
      case 70: e->setJustification(r.asInt32()); break;
      case 71: e->setClosed(r.asInt() & 2); break;
      case 11: pts.push_back(in.point(i)); break;
      case 210: e->setNormal(in.normal(i)); break;
    }
  });
  e->setVertices(std::move(pts));
  return e;
}

// The style's handle travels beside the fields.
void mlineFields(DwgArchive& ar, OdDbEntity& e, int, DwgOwned&, DwgEntityRefs& refs) {
  dwgFields(ar, static_cast<OdDbMline&>(e), refs.mlineStyle);
}

const OdDbEntityKind kKinds[] = {
    {.dxfName = "MLINE", .dwgType = dwgtype::kMline, .desc = OdDbMline::desc, .dxfRead = readMline,
     .dwgFields = mlineFields},
};

}  // namespace

std::span<const OdDbEntityKind> odDbMlineKinds() { return kKinds; }
