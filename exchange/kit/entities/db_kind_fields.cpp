/*
 * Serves the kinds that describe their DXF groups as a table of rows, and archives the DWG
 * references to owned entities. Reading looks up the table for each group, so a record may give
 * its groups in any order, while both writers follow the table's order and differ in which rows
 * they skip.
 */
#include "exchange/kit/entities/db_kind_fields.h"

void odDxfReadRows(OdDxfEntityIn& in, OdDbEntity& e, OdDxfGroupRows rows) {
  in.each([&](const OdDxfGroup& g, size_t& i) {
    for (const OdDxfGroupRow& row : rows)
      if (row.code == g.code && row.read) {
        row.read(in, i, e);
        // Leaves the lambda only: the walk goes on with the next group.
        return;
      }
  });
}

void odDxfWriteRows(OdDxfSink& out, const OdDbEntity& e, OdDxfGroupRows rows) {
  for (const OdDxfGroupRow& row : rows) {
    if (row.forms == OdDxfForms::kR12Only) continue;
    if (row.marker) out.str8(row.code, row.marker);
    else if (row.write) row.write(out, e);
  }
}

void odDxfR12Rows(OdDxfR12Out& o, const OdDbEntity& e, const char* type, OdDxfGroupRows rows) {
  o.common(&e, type);
  for (const OdDxfGroupRow& row : rows)
    if (row.forms != OdDxfForms::kNotR12 && row.write) row.write(o.sink(), e);
  o.xdata(&e);
}

bool odDxfHasGroup(const OdDxfEntityIn& in, int code) {
  for (size_t i = 0; i < in.size(); ++i)
    if (in[i].code == code) return true;
  return false;
}

void odDwgOwnedRefs(DwgArchive& ar, DwgOwned& owned, bool hasOwned, int count) {
  if (!hasOwned) return;
  if (!ar.r2004()) {
    ar.ref(owned.first, 4);
    ar.ref(owned.last, 4);
  } else {
    // Makes the slots that reading fills; from odDwgHeavyOwned the count, when writing, is the
    // list's own size.
    owned.all.resize(size_t(ar.checkedCount(count, ar.handles(), 8)));
    for (uint64_t& h : owned.all) ar.ref(h, 3);
  }
  ar.ref(owned.seqend, 3);
}

void odDwgHeavyOwned(DwgArchive& ar, DwgOwned& owned) {
  int n = int(owned.all.size());
  if (ar.r2004()) ar.bl(n);
  odDwgOwnedRefs(ar, owned, true, n);
}
