// The import explodes what it reads: polyface meshes into faces and regions into curves
// through the ACIS text reader, and asks every entity, polygon meshes included, for its
// extents. Input that looks like DXF is read as a drawing; anything else is taken as ACIS
// text lines, stored plain or in the DXF character form.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/entities/db_acis.h"
#include "exchange/kit/entities/db_other_entities.h"
#include "exchange/kit/entities/db_polylines.h"
#include "exchange/kit/od_error.h"

namespace {

void bounds(const OdDbEntityPtr& e) {
  OdGeExtents3d ext;
  (void)e->getGeomExtents(ext);
}

void explodeAll(const OdDbObjectId& btrId) {
  auto btr = odOpen<OdDbBlockTableRecord>(btrId);
  if (!btr) return;
  for (OdDbObjectIterator it = btr->newIterator(); !it.done(); it.step()) {
    OdDbEntityPtr e = it.entity();
    if (!e) continue;
    bounds(e);
    if (auto pface = odCast<OdDbPolyFaceMesh>(e)) {
      (void)pface->numFaces();
      for (const auto& face : pface->explode()) bounds(face);
    } else if (auto region = odCast<OdDbRegion>(e)) {
      for (const OdDbEntityPtr& part : region->explode()) bounds(part);
    } else if (auto mesh = odCast<OdDbPolygonMesh>(e)) {
      (void)mesh->numVertices();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (odDxfLooksLike(data, size)) {
    try {
      OdDbDatabasePtr db = odDxfReadBuffer(nullptr, data, size);
      auto blocks = odOpen<OdDbBlockTable>(db->getBlockTableId());
      for (OdDbSymbolTableIterator it = blocks->newIterator(); !it.done(); it.step())
        explodeAll(it.getRecordId());
    } catch (const OdError&) {
    }
    return 0;
  }
  std::vector<OdString> lines;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.push_back(odWide(text.substr(0, end)));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  for (const OdDbEntityPtr& e : odAcisEdgeCurves(odAcisDecodeDxfLines(lines))) bounds(e);
  return 0;
}
