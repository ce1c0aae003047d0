// DXF reading and writing of REGION, 3DSOLID, BODY and MLINE.

#include "exchange/kit/dxf_entity_in.h"
#include "exchange/kit/dxf_entities.h"
#include "exchange/kit/entities/db_acis.h"
#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/entities/db_other_entities.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_version.h"

namespace {

// ---- REGION, 3DSOLID and BODY ----

template <class T>
OdDbEntityPtr readModeler(OdDxfEntityIn& in) {
  // One reader serves the three modeler kinds; only the class it creates differs.
  OdSmartPtr<OdDbModelerEntity> e = in.make(odNew<T>());
  std::vector<OdString> lines;
  // Group 3 continues the line begun by the last group 1, so "ab" then "cd" becomes the single
  // line "abcd". A 3 before any 1 is dropped.
  in.each([&](const OdDxfGroup& r, size_t&) {
    if (r.code == 70) e->setModelerVersion(r.asInt32());
    else if (r.code == 1) lines.push_back(in.text(r));
    else if (r.code == 3 && !lines.empty()) lines.back() += in.text(r);
  });
  // Decoding waits until every line is joined, because a continuation may still extend the last
  // one.
  e->setAcisData(odAcisDecodeDxfLines(lines));
  return e;
}

// ---- MLINE ----

OdDbEntityPtr readMline(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbMline>());
  std::vector<OdGePoint3d> pts;
  // Vertices are collected in file order and handed over in one call; groups without a case are
  // passed over.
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

// Rows are positional and must follow the field order of OdDbEntityKind; fields after the reader
// keep their defaults.
const OdDbEntityKind kKinds[] = {
    {"REGION", dwgtype::kRegion, OdDbRegion::desc, readModeler<OdDbRegion>},
    {"3DSOLID", dwgtype::k3dSolid, OdDb3dSolid::desc, readModeler<OdDb3dSolid>},
    {"BODY", dwgtype::kBody, OdDbBody::desc, readModeler<OdDbBody>},
    {"MLINE", dwgtype::kMline, OdDbMline::desc, readMline},
};

}  // namespace

// The table has static storage, so the span stays valid after the return.
std::span<const OdDbEntityKind> odDbOtherKinds() { return kKinds; }
