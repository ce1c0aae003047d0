/*
 * Bounding box of the multiline, and the split of a region into the edge curves of its ACIS data.
 */
#include "exchange/kit/entities/db_other_entities.h"

#include "exchange/kit/entities/db_acis.h"
#include "exchange/kit/od_error.h"

ODRX_DEFINE_MEMBERS(OdDbModelerEntity, OdDbEntity)
ODRX_DEFINE_MEMBERS(OdDbRegion, OdDbModelerEntity)
ODRX_DEFINE_MEMBERS(OdDb3dSolid, OdDbModelerEntity)
ODRX_DEFINE_MEMBERS(OdDbBody, OdDbModelerEntity)
ODRX_DEFINE_MEMBERS(OdDbMline, OdDbEntity)

int OdDbMline::getGeomExtents(OdGeExtents3d& ext) const {
  // Starting from an empty box makes a multiline without vertices return eInvalidExtents.
  ext = {};
  for (const OdGePoint3d& p : verts_) ext.addPoint(p);
  return ext.isValid() ? eOk : eInvalidExtents;
}

std::vector<OdDbEntityPtr> OdDbRegion::explode() const {
  std::vector<OdDbEntityPtr> parts = odAcisEdgeCurves(acisData());
  for (const OdDbEntityPtr& p : parts) {
    // The parts take over the region's own colour, layer, linetype and lineweight.
    p->setColor(color(), false);
    p->setLayer(layerId());
    p->setLinetype(linetypeId());
    p->setLineWeight(lineWeight());
  }
  return parts;
}
