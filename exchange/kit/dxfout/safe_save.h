#pragma once

// Saving a DXF file without risking the previous one (exchange/kit/od_safe_save.h).

#include "exchange/kit/dxfout/dxf_writer.h"
#include "exchange/kit/od_safe_save.h"

class OdDbDatabase;

// Writes `db` as DXF (or binary DXF) to `path` through odSaveFileSafely. The version and type
// are checked before anything is created.
void odSaveDxfFile(OdDbDatabase* db, const OdString& path, const OdDxfWriteOptions& options);
