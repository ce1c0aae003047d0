#include "exchange/kit/entities/db_block_reference.h"

#include <atomic>
#include <unordered_map>

#include "exchange/kit/db_symtab.h"
#include "exchange/kit/od_error.h"

ODRX_DEFINE_MEMBERS(OdDbBlockReference, OdDbEntity)
ODRX_DEFINE_MEMBERS(OdDbMInsertBlock, OdDbBlockReference)

namespace {
// Nesting depth of the extents walk on this thread, and the entities it has visited.
thread_local int gExtentsDepth = 0;
thread_local int64_t gExtentsSteps = 0;
// Extents of the references met in the current walk; cleared when the walk ends.
thread_local std::unordered_map<const void*, OdGeExtents3d> gExtentsKnown;
std::atomic<int64_t> gExtentsBudget{OdDbExtentsNesting::kDefaultWorkBudget};
}  // namespace

OdDbExtentsNesting::OdDbExtentsNesting() : entered_(gExtentsDepth < kMaxNesting) {
  if (!entered_) return;
  if (gExtentsDepth == 0) gExtentsSteps = 0;
  ++gExtentsDepth;
}

bool OdDbExtentsNesting::step() {
  if (gExtentsSteps >= gExtentsBudget.load(std::memory_order_relaxed)) return false;
  ++gExtentsSteps;
  return true;
}

int64_t OdDbExtentsNesting::lastWalkSteps() { return gExtentsSteps; }
int64_t OdDbExtentsNesting::workBudget() { return gExtentsBudget.load(); }
void OdDbExtentsNesting::setWorkBudget(int64_t entities) { gExtentsBudget.store(entities); }

OdDbExtentsNesting::~OdDbExtentsNesting() {
  if (entered_ && --gExtentsDepth == 0) gExtentsKnown.clear();
}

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

OdString OdDbBlockReference::blockName() const {
  auto btr = odOpen<OdDbBlockTableRecord>(block_);
  return btr ? btr->getName() : OdString();
}

void OdDbBlockReference::setScaleFactors(const OdGeScale3d& s) {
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

namespace {

// A reference's map from block to world coordinates, worked out once for all the points of
// an extents walk.
struct Placement {
  Placement(const OdDbBlockReference& r, const OdGePoint3d& blockOrigin)
      : origin(blockOrigin), pos(r.position()), scale(r.scaleFactors()), ocs(r.normal()),
        c(std::cos(r.rotation())), s(std::sin(r.rotation())) {}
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

int OdDbBlockReference::getGeomExtents(OdGeExtents3d& ext) const {
  ext = {};
  // A reference met again in the same walk (blocks that insert each other many times over)
  // gives what it gave before.
  if (OdDbExtentsNesting::recall(this, ext)) return ext.isValid() ? eOk : eInvalidExtents;
  auto btr = odOpen<OdDbBlockTableRecord>(block_);
  OdDbExtentsNesting nesting;
  if (btr && nesting.entered()) {
    const Placement place(*this, btr->origin());
    for (OdDbObjectIterator it = btr->newIterator(); !it.done() && nesting.step(); it.step()) {
      OdDbEntityPtr ent = it.entity();
      OdGeExtents3d e;
      if (!ent || ent->getGeomExtents(e) != eOk) continue;
      for (double x : {e.min.x, e.max.x})
        for (double y : {e.min.y, e.max.y})
          for (double z : {e.min.z, e.max.z}) ext.addPoint(place.apply({x, y, z}));
    }
  }
  for (const OdDbAttributePtr& a : atts_) {
    OdGeExtents3d e;
    if (!a->isErased() && a->getGeomExtents(e) == eOk) ext.addExt(e);
  }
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
  const double dc = colSpacing_ * (cols_ - 1), dr = rowSpacing_ * (rows_ - 1);
  for (double u : {0.0, dc})
    for (double v : {0.0, dr}) {
      OdGeVector3d off = odVec(ocs.toWcs({u * c - v * s, u * s + v * c, 0}));
      ext.addPoint(one.min + off);
      ext.addPoint(one.max + off);
    }
  return eOk;
}
