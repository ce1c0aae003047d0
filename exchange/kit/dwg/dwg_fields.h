#pragma once

// The DWG fields of each kit class, one description per class, in file order: the data
// stream fields first, then the class's own references in the handle stream (the common
// entity data and handles are read around them by the reader). Geometry stored in an OCS is
// converted to the world coordinates the kit keeps.

#include <vector>

#include "exchange/kit/db_objects.h"
#include "exchange/kit/dwg/dwg_archive.h"
#include "exchange/kit/dwg/dwg_limits.h"
#include "exchange/kit/entities/db_block_reference.h"
#include "exchange/kit/entities/db_curves.h"
#include "exchange/kit/entities/db_dimensions.h"
#include "exchange/kit/entities/db_hatch.h"
#include "exchange/kit/entities/db_other_entities.h"
#include "exchange/kit/entities/db_polylines.h"
#include "exchange/kit/entities/db_texts.h"

// What a polyline or block reference says about the entities it owns (vertices,
// attributes): the reader collects them by owner, so these only serve the order.
struct DwgOwned {
  uint64_t first = 0, last = 0, seqend = 0;
  // From 2004 every owned entity is listed.
  std::vector<uint64_t> all;
};

// The simple geometric kinds declare theirs beside their classes (db_curves.h).
void dwgFields(DwgArchive& ar, OdDbText& e);
void dwgFields(DwgArchive& ar, OdDbAttribute& e);
void dwgFields(DwgArchive& ar, OdDbAttributeDefinition& e);
void dwgFields(DwgArchive& ar, OdDbMText& e);
void dwgFields(DwgArchive& ar, OdDbBlockReference& e, DwgOwned& owned);
void dwgFields(DwgArchive& ar, OdDbMInsertBlock& e, DwgOwned& owned);
void dwgFields(DwgArchive& ar, OdDbPolyline& e);
void dwgFields(DwgArchive& ar, OdDb2dPolyline& e, DwgOwned& owned);
void dwgFields(DwgArchive& ar, OdDb3dPolyline& e, DwgOwned& owned);
void dwgFields(DwgArchive& ar, OdDbPolygonMesh& e, DwgOwned& owned);
void dwgFields(DwgArchive& ar, OdDbPolyFaceMesh& e, DwgOwned& owned);
void dwgFields(DwgArchive& ar, OdDb2dVertex& e);
// 3-D, mesh and face-mesh vertices share one layout.
void dwgFields(DwgArchive& ar, OdDbVertex& e);
void dwgFields(DwgArchive& ar, OdDbFaceRecord& e);
void dwgFields(DwgArchive& ar, OdDbLeader& e);
// The seven dimension kinds by their DWG type number (20..26). Writing, a non-zero
// `madeBlock` is the handle written for a dimension whose own block is missing.
void dwgFields(DwgArchive& ar, OdDbDimension& e, int type, uint64_t madeBlock = 0);

void dwgFields(DwgArchive& ar, OdDbFcf& e);
// The multiline's style is named by a handle; `style` receives it (writing, gives it).
void dwgFields(DwgArchive& ar, OdDbMline& e, uint64_t& style);
void dwgFields(DwgArchive& ar, OdDbViewport& e);
void dwgFields(DwgArchive& ar, OdDbModelerEntity& e);
// Images and wipeouts; `imageDef` receives the definition's handle. Writing, `reactor` is
// the handle of the link to the definition.
void dwgFields(DwgArchive& ar, OdDbRasterImage& e, uint64_t& imageDef, uint64_t reactor = 0);
void dwgFields(DwgArchive& ar, OdDbHatch& e);
void dwgFields(DwgArchive& ar, OdDbOle2Frame& e);
void dwgFields(DwgArchive& ar, OdDbRasterImageDef& e);

// What some kinds name by handle: a multiline's style, an image's definition and (writing)
// its link to the definition and the block made for a dimension without one. Reading fills
// the first two.
struct DwgEntityRefs {
  uint64_t mlineStyle = 0, imageDef = 0, imageReactor = 0, dimBlock = 0;
};
// The fields of `e` by its DWG type number (a fixed number, or below 0 for an image or wipeout,
// which files number through their class table), through its kind's entry or the descriptions
// above. Raises
// eInvalidInput for a number without a description.
void dwgEntityFields(DwgArchive& ar, OdDbEntity& e, int type, DwgOwned& owned,
                     DwgEntityRefs& refs);
