/*
 * Sends group sequences that several record kinds share straight to the sink, dropping normals and
 * thicknesses that equal the default.
 */
#include "exchange/kit/dxf_entities.h"

#include "exchange/kit/db_symtab.h"

void OdDxfEntityOut::worldUcs() {
  out.pt(110, {0, 0, 0});
  out.pt(111, {1, 0, 0});
  out.pt(112, {0, 1, 0});
  out.i(79, 0);
  out.d(146, 0.0);
}

void odDxfNormal(OdDxfSink& out, const OdGeVector3d& n) {
  // The world Z axis is what readers assume when the group is absent.
  if (n.x == 0 && n.y == 0 && n.z == 1) return;
  odDxfVector(out, 210, n);
}

void odDxfThickness(OdDxfSink& out, double t) {
  // The test is exact, so a negative or tiny thickness is still written.
  if (t != 0) out.d(39, t);
}

void odDxfVector(OdDxfSink& out, int code, const OdGeVector3d& v) { out.pt(code, {v.x, v.y, v.z}); }

OdString odDxfRecordName(const OdDbObjectId& id, const char16_t* fallback) {
  auto rec = odOpen<OdDbSymbolTableRecord>(id);
  // An existing record with an empty name gives that empty name, not the fallback.
  return rec ? rec->getName() : OdString(fallback);
}

bool odDxfR12DimCode(int c) {
  // Range ends are included: 48 passes, 49 does not.
  return (c >= 3 && c <= 4) || (c >= 40 && c <= 48) || (c >= 140 && c <= 147) ||
         (c >= 71 && c <= 78) || (c >= 170 && c <= 178);
}

void OdDxfR12Out::normal(const OdGeVector3d& n) {
  // Same exact test as odDxfNormal: (0, 0, -1) is written.
  if (!(n.x == 0 && n.y == 0 && n.z == 1)) sink().pt(210, {n.x, n.y, n.z});
}
