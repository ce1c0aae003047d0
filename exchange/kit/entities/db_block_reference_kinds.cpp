// DXF reading and writing of block references: INSERT (with rows and columns, MINSERT) and
// the attributes that follow it.

#include <algorithm>

#include "exchange/kit/dxf_entity_in.h"
#include "exchange/kit/dxf_entities.h"
#include "exchange/kit/entities/db_block_reference.h"
#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/entities/db_texts.h"

namespace {

// Builds either a plain reference or an array from one record. Position and scale are gathered in
// locals, since their groups can come in any order, and are set once the loop is over.
OdDbEntityPtr readInsert(OdDxfEntityIn& in) {
  const int cols = in.intOf(70, 1), rows = in.intOf(71, 1);
  auto minsert = (rows > 1 || cols > 1) ? odNew<OdDbMInsertBlock>() : OdSmartPtr<OdDbMInsertBlock>();
  OdDbBlockReferencePtr e = minsert ? OdDbBlockReferencePtr(in.make(minsert))
                                    : OdDbBlockReferencePtr(in.make(odNew<OdDbBlockReference>()));
  // Fetched before the loop because the position can be turned into world coordinates only with
  // the normal.
  const OdGeVector3d n = in.normal();
  e->setNormal(n);
  OdGePoint3d pos;
  OdGeScale3d sc;
  bool follows = false;
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 2: e->setBlockTableRecord(in.blockByName(r.text)); break;
      case 10: pos = in.point(i); break;
      case 41: sc.sx = r.asDouble(); break;
      case 42: sc.sy = r.asDouble(); break;
      case 43: sc.sz = r.asDouble(); break;
      case 50: e->setRotation(r.asDouble() * in.kDeg); break;
      case 66: follows = r.asInt() != 0; break;
      // Spacings in a record whose counts are both 1 or less are dropped, as a plain reference has
      // nowhere to keep them.
      case 44: if (minsert) minsert->setColumnSpacing(r.asDouble()); break;
      case 45: if (minsert) minsert->setRowSpacing(r.asDouble()); break;
    }
  });
  // Clamped because the setters raise on counts below 1: rows 4 with columns 0 becomes a 4 by 1
  // array.
  if (minsert) minsert->setRows(std::max(rows, 1)), minsert->setColumns(std::max(cols, 1));
  e->setPosition(odOcsToWcs(pos, n));  // stored in the OCS
  // A zero scale would collapse the block; it is read as 1.
  for (double* f : {&sc.sx, &sc.sy, &sc.sz})
    if (*f == 0) *f = 1;
  e->setScaleFactors(sc);
  if (follows) in.takeFollowers();
  return e;
}

// The groups after the common data; R12 leaves out the subclass marker.
void insertPart(OdDxfSink& out, const OdDbBlockReference* br, bool r12) {
  if (!r12) out.str8(100, "AcDbBlockReference");
  // Announces that attributes and a sequence end follow. The vector is tested as it stands, so
  // erased attributes count.
  if (!br->attributes().empty()) out.i(66, 1);
  out.str(2, br->blockName());
  out.pt(10, br->position());
  const OdGeScale3d sc = br->scaleFactors();
  // Factors of 1 are left out, and the reader's scale starts at 1, so they come back unchanged.
  // Scale (1,2,1) writes group 42 alone.
  if (sc.sx != 1) out.d(41, sc.sx);
  if (sc.sy != 1) out.d(42, sc.sy);
  if (sc.sz != 1) out.d(43, sc.sz);
  // The reader multiplies by its own `kDeg`, so the two constants must be reciprocal for an angle
  // to survive a round trip.
  if (br->rotation() != 0) out.d(50, br->rotation() * OdDxfEntityOut::kDeg);
  if (auto mi = dynamic_cast<const OdDbMInsertBlock*>(br)) {
    out.i(70, mi->columns());
    out.i(71, mi->rows());
    out.d(44, mi->columnSpacing());
    out.d(45, mi->rowSpacing());
  }
  odDxfNormal(out, br->normal());
}

void writeInsert(OdDxfEntityOut& o, const OdDbEntity* ent) {
  insertPart(o.out, static_cast<const OdDbBlockReference*>(ent), false);
}

// The order is the file's order: common data, insert groups, extended data, then the attributes
// and the sequence end that closes them.
void r12Insert(OdDxfR12Out& o, const OdDbEntity* ent) {
  auto br = static_cast<const OdDbBlockReference*>(ent);
  o.common(br, "INSERT");
  insertPart(o.sink(), br, true);
  o.xdata(br);
  if (br->attributes().empty()) return;
  for (auto it = br->attributeIterator(); !it.done(); it.step()) {
    OdDbAttributePtr at = it.entity();
    // An attribute whose kind has no R12 writer is passed over, and the sequence end is still
    // written.
    if (const OdDbEntityKind* k = odDbKindOf(at.get()); k && k->r12Write) k->r12Write(o, at.get());
  }
  o.seqend(br);
}

// Goes through the iterator, so erased attributes are not handed on as followers.
std::vector<OdDbEntityPtr> attributes(const OdDbEntity* ent) {
  std::vector<OdDbEntityPtr> out;
  auto r = static_cast<const OdDbBlockReference*>(ent);
  for (auto it = r->attributeIterator(); !it.done(); it.step()) out.push_back(it.entity());
  return out;
}

// These entries are filled by position, so their values must keep the order of the fields in
// `OdDbEntityKind`.
const OdDbEntityKind kKinds[] = {
    {"INSERT", dwgtype::kInsert, OdDbBlockReference::desc, readInsert, writeInsert, r12Insert,
     attributes},
    // Arrays of references are INSERT records with counts in DXF, a kind of their own in DWG.
    {"INSERT", dwgtype::kMinsert, OdDbMInsertBlock::desc, readInsert, writeInsert, r12Insert,
     attributes},
};

}  // namespace

std::span<const OdDbEntityKind> odDbBlockReferenceKinds() { return kKinds; }
