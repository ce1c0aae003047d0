// DXF files are untrusted: reading any bytes must give a database or an OdError, and the
// preview reader the same, never a crash, a hang or unbounded memory.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/od_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    OdDbDatabasePtr db = odDxfReadBuffer(nullptr, data, size);
    // Walk what was read: extents reach through blocks and must stay bounded.
    auto btr = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId());
    for (OdDbObjectIterator it = btr->newIterator(); !it.done(); it.step()) {
      OdGeExtents3d ext;
      if (OdDbEntityPtr e = it.entity()) (void)e->getGeomExtents(ext);
    }
  } catch (const OdError&) {
  }
  try {
    std::vector<uint8_t> image;
    (void)odDxfReadThumbnail(data, size, image);
  } catch (const OdError&) {
  }
  return 0;
}
