// SHAPE: the class, its DXF groups and its entry.

#include "exchange/kit/entities/db_shape.h"

#include "exchange/kit/dwg_types.h"
#include "exchange/kit/dxf_entities.h"
#include "exchange/kit/dxf_entity_in.h"
#include "exchange/kit/entities/db_entity_kinds.h"

// Boxes a shape and reads it from DXF; its entry names no writer and no DWG fields. The position
// is kept in world coordinates and goes through the OCS of the normal whenever the box is built.
ODRX_DEFINE_MEMBERS(OdDbShape, OdDbPlanarEntity)

int OdDbShape::getGeomExtents(OdGeExtents3d& ext) const {
  ext = {};
  OdGeOcs ocs(normal());
  OdGePoint3d o = ocs.toOcs(pos_);
  // Size 2 and width factor 0.5 give offsets 0 or 1 along and 0 or 2 up; turned by 90 degrees, the
  // far corner (1, 2) lands at (-2, 1) from the position.
  for (double dx : {0.0, size_ * width_})
    for (double dy : {0.0, size_}) {
      const double c = std::cos(rotation_), s = std::sin(rotation_);
      ext.addPoint(ocs.toWcs({o.x + dx * c - dy * s, o.y + dx * s + dy * c, o.z}));
    }
  return eOk;
}

namespace {

OdDbEntityPtr readShape(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbShape>());
  // Fetched ahead of the walk, since the OCS point can be turned to world coordinates only once
  // the normal is known.
  const OdGeVector3d n = in.normal();
  e->setNormal(n);
  OdGePoint3d pos;
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 10: pos = in.point(i); break;
      case 2: e->setName(in.text(r)); break;
      case 40: e->setSize(r.asDouble()); break;
      case 41: e->setWidthFactor(r.asDouble()); break;
      case 50: e->setRotation(r.asDouble() * in.kDeg); break;
      case 51: e->setOblique(r.asDouble() * in.kDeg); break;
      case 39: e->setThickness(r.asDouble()); break;
    }
  });
  e->setPosition(odOcsToWcs(pos, n));
  return e;
}

const OdDbEntityKind kKinds[] = {
    {.dxfName = "SHAPE", .dwgType = dwgtype::kShape, .desc = OdDbShape::desc, .dxfRead = readShape},
};

}  // namespace

std::span<const OdDbEntityKind> odDbShapeKinds() { return kKinds; }
