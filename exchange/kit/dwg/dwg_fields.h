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
#include "exchange/kit/entities/db_viewport.h"

// Each kind declares its own beside its class (db_curves.h, db_polylines.h,
// db_block_reference.h, db_dimensions.h, db_texts.h, db_hatch.h, db_viewport.h,
// db_other_entities.h).

// The fields of `e` by its DWG type number (a fixed number, or below 0 for an image or wipeout,
// which files number through their class table), through its kind's entry. Raises
// eInvalidInput for a number without a description.
void dwgEntityFields(DwgArchive& ar, OdDbEntity& e, int type, DwgOwned& owned,
                     DwgEntityRefs& refs);
