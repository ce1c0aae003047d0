// DXF files are untrusted: reading any bytes must give a database or an OdError, and the
// preview reader the same, never a crash, a hang or unbounded memory. The input reaches the
// reader as the host hands it over: from memory, from a file path, or from the host's file
// stream (chosen by the input's size, so the seeds stay plain DXF files).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/od_error.h"
#include "exchange/services/file_streams.h"
#include "fuzz/fuzz_files.h"

namespace {

std::string g_path;

void walk(const OdDbDatabasePtr& db) {
  // Extents reach through blocks and must stay bounded.
  auto btr = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId());
  for (OdDbObjectIterator it = btr->newIterator(); !it.done(); it.step()) {
    OdGeExtents3d ext;
    if (OdDbEntityPtr e = it.entity()) (void)e->getGeomExtents(ext);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_path = zyfuzz::scratch_file("dxf_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)odDxfLooksLike(data, size);
  const int route = int(size % 3);
  if (route != 0) zyfuzz::write_file(g_path, data, size);
  try {
    if (route == 0) {
      // A small group cap, so records cut short (and the kinds reading them) are exercised.
      DxfReadLimits limits;
      limits.maxRecordGroups = 16;
      walk(odDxfReadBuffer(nullptr, data, size, limits));
    } else if (route == 1) {
      walk(odDxfReadFile(nullptr, odWide(g_path)));
    } else {
      auto stream = odNew<MappedFileReader>();
      stream->open(odWide(g_path), Oda::kShareDenyWrite, Oda::kFileRead, Oda::kOpenExisting);
      walk(odDxfReadStream(nullptr, stream.get()));
    }
  } catch (const OdError&) {
  }
  try {
    std::vector<uint8_t> image;
    if (route == 0) {
      (void)odDxfReadThumbnail(data, size, image);
    } else {
      auto stream = odNew<MappedFileReader>();
      stream->open(odWide(g_path), Oda::kShareDenyWrite, Oda::kFileRead, Oda::kOpenExisting);
      (void)odDxfReadThumbnail(stream.get(), image);
    }
  } catch (const OdError&) {
  }
  return 0;
}
