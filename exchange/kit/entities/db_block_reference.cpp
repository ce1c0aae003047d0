// INSERT and MINSERT: the classes, their DXF groups, their DWG fields and their entries.

#include "exchange/kit/entities/db_block_reference.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_map>

#include "exchange/kit/db_symtab.h"
#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_kind_fields.h"
#include "exchange/kit/od_error.h"

// Places blocks in the drawing, singly or as arrays, and carries them through DXF, R12 DXF and
// DWG. Positions are kept in world coordinates but filed in the OCS of the normal, so the readers
// and the DWG code convert them once the normal is known. Extents recurse through nested blocks;
// per-thread counters and a table of known results, shared by the nested calls, bound that walk.
// The entry table at the end ties both classes to these functions.
ODRX_DEFINE_MEMBERS(OdDbBlockReference, OdDbEntity)
ODRX_DEFINE_MEMBERS(OdDbMInsertBlock, OdDbBlockReference)

namespace {
// Nesting depth of the extents walk on this thread, and the entities it has visited.
thread_local int gExtentsDepth = 0;
// Counted per thread, while the budget it is checked against is shared by all threads.
thread_local int64_t gExtentsSteps = 0;
// Extents of the references met in the current walk; cleared when the walk ends.
thread_local std::unordered_map<const void*, OdGeExtents3d> gExtentsKnown;
std::atomic<int64_t> gExtentsBudget{OdDbExtentsNesting::kDefaultWorkBudget};
}  // namespace

// The depth is tested before it is raised, so depths 0 to 31 enter and the next is refused. A
// refused guard changes nothing, and its destructor must not either.
OdDbExtentsNesting::OdDbExtentsNesting() : entered_(gExtentsDepth < kMaxNesting) {
  if (!entered_) return;
  // Only the outermost guard resets the count; nested ones add to the same total, which stays
  // readable after the walk.
  if (gExtentsDepth == 0) gExtentsSteps = 0;
  ++gExtentsDepth;
}

// The budget is loaded at each call, so a new value takes effect in a walk already running. With a
// budget of 3, three calls succeed and the fourth returns false without counting.
bool OdDbExtentsNesting::step() {
  if (gExtentsSteps >= gExtentsBudget.load(std::memory_order_relaxed)) return false;
  ++gExtentsSteps;
  return true;
}

int64_t OdDbExtentsNesting::lastWalkSteps() { return gExtentsSteps; }
int64_t OdDbExtentsNesting::workBudget() { return gExtentsBudget.load(); }
void OdDbExtentsNesting::setWorkBudget(int64_t entities) { gExtentsBudget.store(entities); }

OdDbExtentsNesting::~OdDbExtentsNesting() {
  // The short circuit matters: a guard that never entered must not lower the depth. The table is
  // keyed by address, so it has to be emptied before the objects can be freed and their addresses
  // used again.
  if (entered_ && --gExtentsDepth == 0) gExtentsKnown.clear();
}

// Outside a walk nothing is recalled, and on a miss `ext` is left as it was.
bool OdDbExtentsNesting::recall(const void* ref, OdGeExtents3d& ext) {
  if (gExtentsDepth == 0) return false;
  const auto it = gExtentsKnown.find(ref);
  if (it == gExtentsKnown.end()) return false;
  ext = it->second;
  return true;
}

void OdDbExtentsNesting::remember(const void* ref, const OdGeExtents3d& ext) {
  if (gExtentsDepth > 0) gExtentsKnown[ref] = ext;
}

OdDbAttributeIterator::OdDbAttributeIterator(std::vector<OdDbAttributePtr> atts)
    : atts_(std::move(atts)) {
  skip();
}

void OdDbAttributeIterator::skip() {
  while (pos_ < atts_.size() && atts_[pos_]->isErased()) ++pos_;
}

// Opens the block afresh at each call, so a renamed block gives its new name.
OdString OdDbBlockReference::blockName() const {
  auto btr = odOpen<OdDbBlockTableRecord>(block_);
  return btr ? btr->getName() : OdString();
}

void OdDbBlockReference::setScaleFactors(const OdGeScale3d& s) {
  // All three factors are checked before any is stored, so a refused scale leaves the old one
  // whole.
  for (double f : {s.sx, s.sy, s.sz})
    if (f == 0 || !std::isfinite(f)) odThrow(eInvalidInput);
  scale_ = s;
}

void OdDbBlockReference::appendAttribute(const OdDbAttributePtr& att) {
  if (!att) odThrow(eNullObjectPointer);
  atts_.push_back(att);
}

void OdDbBlockReference::subSetColor(const OdCmColor& c) {
  for (const OdDbAttributePtr& a : atts_) a->setColor(c);
}

// Lists erased attributes too, since it goes over the vector and not the iterator. The sequence
// end has no object here, so a key made from the reference stands for it.
void OdDbBlockReference::fileFollowers(FileFollowers& out) const {
  for (const OdDbAttributePtr& a : atts_) out.emplace_back(a.get(), a->fileHandle());
  if (!atts_.empty()) out.emplace_back(odDbSeqendKey(this), seqend_);
}

namespace {

// A reference's map from block to world coordinates, worked out once for all the points of
// an extents walk.
struct Placement {
  // Members are initialised in the order they are declared below, and the sine and cosine are
  // taken once here instead of at each point.
  Placement(const OdDbBlockReference& r, const OdGePoint3d& blockOrigin)
      : origin(blockOrigin), pos(r.position()), scale(r.scaleFactors()), ocs(r.normal()),
        c(std::cos(r.rotation())), s(std::sin(r.rotation())) {}
  // The order is fixed: take off the block origin, scale, rotate, go from OCS to world, then add
  // the position. With origin (1,0,0), scale 2, a quarter turn, normal +Z and position (10,0,0),
  // the point (2,0,0) becomes (2,0,0), then (0,2,0), then (10,2,0).
  OdGePoint3d apply(const OdGePoint3d& p) const {
    const double x = (p.x - origin.x) * scale.sx, y = (p.y - origin.y) * scale.sy,
                 z = (p.z - origin.z) * scale.sz;
    // The insertion point is stored in world coordinates; the rotation and scale act in the
    // reference's OCS.
    return pos + odVec(ocs.toWcs({x * c - y * s, x * s + y * c, z}));
  }
  OdGePoint3d origin, pos;
  OdGeScale3d scale;
  OdGeOcs ocs;
  double c, s;
};

}  // namespace

OdGePoint3d OdDbBlockReference::blockToWorld(const OdGePoint3d& p) const {
  OdGePoint3d origin;
  if (auto btr = odOpen<OdDbBlockTableRecord>(block_)) origin = btr->origin();
  return Placement(*this, origin).apply(p);
}

// Recall comes before the guard is taken, so a repeated reference costs neither depth nor a new
// walk. A reference still being worked out is not yet known, so a block that contains itself goes
// on down until the guard refuses.
int OdDbBlockReference::getGeomExtents(OdGeExtents3d& ext) const {
  ext = {};
  // A reference met again in the same walk (blocks that insert each other many times over)
  // gives what it gave before.
  if (OdDbExtentsNesting::recall(this, ext)) return ext.isValid() ? eOk : eInvalidExtents;
  auto btr = odOpen<OdDbBlockTableRecord>(block_);
  OdDbExtentsNesting nesting;
  if (btr && nesting.entered()) {
    const Placement place(*this, btr->origin());
    // The budget is charged only when an entity is there to visit, as `done()` is tested first.
    for (OdDbObjectIterator it = btr->newIterator(); !it.done() && nesting.step(); it.step()) {
      OdDbEntityPtr ent = it.entity();
      OdGeExtents3d e;
      if (!ent || ent->getGeomExtents(e) != eOk) continue;
      // All eight corners are mapped, because after a rotation the two extreme corners no longer
      // bound the box. The result encloses the contents but can be larger than their tightest box.
      for (double x : {e.min.x, e.max.x})
        for (double y : {e.min.y, e.max.y})
          for (double z : {e.min.z, e.max.z}) ext.addPoint(place.apply({x, y, z}));
    }
  }
  // Attributes already lie in world coordinates, so their boxes are added without the placement.
  for (const OdDbAttributePtr& a : atts_) {
    OdGeExtents3d e;
    if (!a->isErased() && a->getGeomExtents(e) == eOk) ext.addExt(e);
  }
  // Must run while `nesting` is alive: at the outermost level its destructor clears the table.
  OdDbExtentsNesting::remember(this, ext);
  return ext.isValid() ? eOk : eInvalidExtents;
}

void OdDbMInsertBlock::setRows(int n) {
  if (n < 1) odThrow(eInvalidInput);
  rows_ = n;
}

void OdDbMInsertBlock::setColumns(int n) {
  if (n < 1) odThrow(eInvalidInput);
  cols_ = n;
}

int OdDbMInsertBlock::getGeomExtents(OdGeExtents3d& ext) const {
  OdGeExtents3d one;
  int rc = OdDbBlockReference::getGeomExtents(one);
  if (rc != eOk) return rc;
  // The array's corner copies bound it: the offsets run along the rotated OCS axes.
  ext = {};
  OdGeOcs ocs(normal());
  const double c = std::cos(rotation()), s = std::sin(rotation());
  // The offset of the last copy: 3 columns spaced 10 apart give 20, and a single column gives 0
  // whatever the spacing. Negative spacings work too, as the box takes in both ends.
  const double dc = colSpacing_ * (cols_ - 1), dr = rowSpacing_ * (rows_ - 1);
  for (double u : {0.0, dc})
    for (double v : {0.0, dr}) {
      OdGeVector3d off = odVec(ocs.toWcs({u * c - v * s, u * s + v * c, 0}));
      ext.addPoint(one.min + off);
      ext.addPoint(one.max + off);
    }
  return eOk;
}

// ---- DWG fields ----

namespace {

// Block-reference scale: the R13/R14 form is three doubles; from 2000 two bits say which
// factors are stored.
void insertScale(DwgArchive& ar, OdGeScale3d& s) {
  if (!ar.r2000()) {
    OdGePoint3d p{s.sx, s.sy, s.sz};
    ar.bd3(p);
    s = {p.x, p.y, p.z};
    return;
  }
  // Writing, the most compact form that fits is chosen, and the tests run in that order because
  // (1,1,1) would also pass as uniform. (2,2,2) gives 2, (1,2,3) gives 1 and (2,3,4) gives 0.
  // Reading, the flag comes from the file.
  int flag = 0;
  if (!ar.isReading())
    flag = s.sx == 1 && s.sy == 1 && s.sz == 1 ? 3
           : s.sx == s.sy && s.sx == s.sz      ? 2
           : s.sx == 1                         ? 1
                                               : 0;
  ar.bb(flag);
  switch (flag) {
    case 3:
      s = {1, 1, 1};
      break;
    case 1:
      s.sx = 1;
      ar.dd(s.sy, 1.0);
      ar.dd(s.sz, 1.0);
      break;
    case 2:
      ar.rd(s.sx);
      s.sy = s.sz = s.sx;
      break;
    default:
      ar.rd(s.sx);
      ar.dd(s.sy, s.sx);
      ar.dd(s.sz, s.sx);
      break;
  }
}

// One routine serves both directions and both classes; `m` is null for a plain reference. The
// sequence of archive calls is the record layout, so moving one breaks reading and writing alike.
void insertFields(DwgArchive& ar, OdDbBlockReference& e, DwgOwned& owned, OdDbMInsertBlock* m) {
  const bool writing = !ar.isReading();
  OdGeVector3d normal = e.normal();
  // Reading, the position cannot be converted yet, because the normal comes later in the record.
  OdGePoint3d pos = writing ? odWcsToOcs(e.position(), normal) : OdGePoint3d();
  OdGeScale3d scale = e.scaleFactors();
  double rotation = e.rotation();
  // Writing, the caller gives the handles of the owned attributes.
  bool hasAttribs = writing && owned.seqend != 0;
  ar.bd3(pos);
  insertScale(ar, scale);
  ar.bd(rotation);
  ar.bd3(normal);
  ar.b(hasAttribs);
  int owned2004 = int(owned.all.size());
  if (ar.r2004() && hasAttribs) ar.bl(owned2004);
  int cols = m ? m->columns() : 1, rows = m ? m->rows() : 1;
  double colSpacing = m ? m->columnSpacing() : 0, rowSpacing = m ? m->rowSpacing() : 0;
  if (m) {
    ar.bs(cols);
    ar.bs(rows);
    ar.bd(colSpacing);
    ar.bd(rowSpacing);
  }
  OdDbObjectId block = e.blockTableRecord();
  ar.id(block);
  odDwgOwnedRefs(ar, owned, hasAttribs, owned2004);
  // A failed read stops here, before any setter, so half-read values do not reach the entity.
  if (writing || ar.failed()) return;
  normal = odDwgFileNormal(normal);
  e.setNormal(normal);
  e.setPosition(odOcsToWcs(pos, normal));  // stored in the OCS
  e.setRotation(rotation);
  // A zero or non-finite scale would collapse the block; it is read as 1.
  for (double* f : {&scale.sx, &scale.sy, &scale.sz})
    if (*f == 0 || !std::isfinite(*f)) *f = 1;
  e.setScaleFactors(scale);
  e.setBlockTableRecord(block);
  if (m) {
    // The setters raise on counts below 1, so a file's 0 is raised to 1 first.
    m->setColumns(std::max(cols, 1));
    m->setRows(std::max(rows, 1));
    m->setColumnSpacing(colSpacing);
    m->setRowSpacing(rowSpacing);
  }
}

}  // namespace

void dwgFields(DwgArchive& ar, OdDbBlockReference& e, DwgOwned& owned) {
  insertFields(ar, e, owned, nullptr);
}

void dwgFields(DwgArchive& ar, OdDbMInsertBlock& e, DwgOwned& owned) {
  insertFields(ar, e, owned, &e);
}

// ---- DXF groups and the entries ----

namespace {

OdDbEntityPtr readInsert(OdDxfEntityIn& in) {
  // The counts are looked up ahead of the loop because they decide which class to create. 3
  // columns and 0 rows still make an array, whose row count becomes 1.
  const int cols = in.intOf(70, 1), rows = in.intOf(71, 1);
  auto minsert = (rows > 1 || cols > 1) ? odNew<OdDbMInsertBlock>() : OdSmartPtr<OdDbMInsertBlock>();
  OdDbBlockReferencePtr e = minsert ? OdDbBlockReferencePtr(in.make(minsert))
                                    : OdDbBlockReferencePtr(in.make(odNew<OdDbBlockReference>()));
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
      case 44: if (minsert) minsert->setColumnSpacing(r.asDouble()); break;
      case 45: if (minsert) minsert->setRowSpacing(r.asDouble()); break;
    }
  });
  if (minsert) minsert->setRows(std::max(rows, 1)), minsert->setColumns(std::max(cols, 1));
  e->setPosition(odOcsToWcs(pos, n));  // stored in the OCS
  // A zero scale would collapse the block; it is read as 1.
  for (double* f : {&sc.sx, &sc.sy, &sc.sz})
    if (*f == 0) *f = 1;
  e->setScaleFactors(sc);
  // Taken only after the whole record has been read, wherever group 66 stood in it.
  if (follows) in.takeFollowers();
  return e;
}

// The groups after the common data; R12 leaves out the subclass marker.
void insertPart(OdDxfSink& out, const OdDbBlockReference* br, bool r12) {
  if (!r12) out.str8(100, "AcDbBlockReference");
  if (!br->attributes().empty()) out.i(66, 1);
  out.str(2, br->blockName());
  out.pt(10, odWcsToOcs(br->position(), br->normal()));  // the readers take it in the OCS
  const OdGeScale3d sc = br->scaleFactors();
  if (sc.sx != 1) out.d(41, sc.sx);
  if (sc.sy != 1) out.d(42, sc.sy);
  if (sc.sz != 1) out.d(43, sc.sz);
  if (br->rotation() != 0) out.d(50, br->rotation() * OdDxfEntityOut::kDeg);
  // The object's class, not its counts, decides whether the array groups are written, so a 1 by 1
  // array writes them too.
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

void r12Insert(OdDxfR12Out& o, const OdDbEntity* ent) {
  auto br = static_cast<const OdDbBlockReference*>(ent);
  o.common(br, "INSERT");
  insertPart(o.sink(), br, true);
  o.xdata(br);
  // Tests the same list as group 66 does, erased attributes included, so the flag and the sequence
  // end go out together.
  if (br->attributes().empty()) return;
  for (auto it = br->attributeIterator(); !it.done(); it.step()) {
    OdDbAttributePtr at = it.entity();
    if (const OdDbEntityKind* k = odDbKindOf(at.get()); k && k->r12Write) k->r12Write(o, at.get());
  }
  o.seqend(br);
}

std::vector<OdDbEntityPtr> attributes(const OdDbEntity* ent) {
  std::vector<OdDbEntityPtr> out;
  auto r = static_cast<const OdDbBlockReference*>(ent);
  for (auto it = r->attributeIterator(); !it.done(); it.step()) out.push_back(it.entity());
  return out;
}

// Both entries share the name and the reader, which picks the class from the counts; `desc` and
// the DWG type tell them apart.
const OdDbEntityKind kKinds[] = {
    {.dxfName = "INSERT", .dwgType = dwgtype::kInsert, .desc = OdDbBlockReference::desc,
     .dxfRead = readInsert, .dxfWrite = writeInsert, .r12Write = r12Insert,
     .followers = attributes, .dwgFields = odDwgOwnedFieldsOf<OdDbBlockReference>},
    // Arrays of references are INSERT records with counts in DXF, a kind of their own in DWG.
    {.dxfName = "INSERT", .dwgType = dwgtype::kMinsert, .desc = OdDbMInsertBlock::desc,
     .dxfRead = readInsert, .dxfWrite = writeInsert, .r12Write = r12Insert,
     .followers = attributes, .dwgFields = odDwgOwnedFieldsOf<OdDbMInsertBlock>},
};

}  // namespace

std::span<const OdDbEntityKind> odDbBlockReferenceKinds() { return kKinds; }
