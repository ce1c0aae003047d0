/*
 * Rejects a null database, then an unsupported version or save type, before odSaveFileSafely runs
 * the callback that writes the DXF.
 */
#include "exchange/kit/dxfout/safe_save.h"

#include "exchange/kit/od_error.h"

void odSaveDxfFile(OdDbDatabase* db, const OdString& path, const OdDxfWriteOptions& options) {
  if (!db) odThrow(eNullObjectPointer);
  if (!odDxfCanWrite(options.saveType, options.version)) odThrow(eInvalidDwgVersion);
  odSaveFileSafely(odUtf8(path), [&](OdStreamBuf* s) { odWriteDxf(db, s, options); });
}
