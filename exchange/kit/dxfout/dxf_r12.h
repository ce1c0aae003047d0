#pragma once

// The R12 form of a DXF file (AC1009): no handles, subclass markers, classes or objects;
// kinds that came later are written as what R12 has (light polylines as polylines, ellipses
// and splines as polylines through points on the curve, multi-line texts as one text per
// line) or left out with a warning to the host.
//
// Ownership: borrows the database and the sink for the call.

#include <vector>

#include "exchange/kit/db_object.h"
#include "exchange/kit/dxf_entities.h"
#include "exchange/kit/dxfout/dxf_writer.h"

// Writes `db` in the R12 form. Curves are cut into `segmentsPerQuarter` pieces per quarter
// turn (the host's R12 save accuracy).
void odWriteDxfR12(OdDbDatabase* db, OdDxfSink& out, const OdDxfWriteOptions& options,
                   int segmentsPerQuarter);
