// DWG files are untrusted: reading any bytes must give a database or an OdError, and the
// preview reader a picture or nothing, never a crash, a hang or unbounded memory.

#include <cstddef>
#include <cstdint>

#include "exchange/kit/dwg/dwg_reader.h"
#include "exchange/kit/od_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    OdDbDatabasePtr db = odDwgReadBuffer(nullptr, data, size);
    auto btr = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId());
    for (OdDbObjectIterator it = btr->newIterator(); !it.done(); it.step()) {
      OdGeExtents3d ext;
      if (OdDbEntityPtr e = it.entity()) (void)e->getGeomExtents(ext);
    }
  } catch (const OdError&) {
  }
  OdDwgPreview preview;
  (void)odDwgReadPreview(data, size, preview);
  return 0;
}
