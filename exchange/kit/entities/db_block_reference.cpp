#include "exchange/kit/entities/db_block_reference.h"

#include <atomic>

#include "exchange/kit/db_symtab.h"
#include "exchange/kit/od_error.h"

ODRX_DEFINE_MEMBERS(OdDbBlockReference, OdDbEntity)
ODRX_DEFINE_MEMBERS(OdDbMInsertBlock, OdDbBlockReference)

namespace {
// Nesting depth of the extents walk on this thread, and the entities it has visited.
thread_local int gExtentsDepth = 0;
thread_local int64_t gExtentsSteps = 0;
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
  if (entered_) --gExtentsDepth;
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

OdGePoint3d OdDbBlockReference::blockToWorld(const OdGePoint3d& p) const {
  OdGePoint3d origin;
  if (auto btr = odOpen<OdDbBlockTableRecord>(block_)) origin = btr->origin();
  const double x = (p.x - origin.x) * scale_.sx, y = (p.y - origin.y) * scale_.sy,
               z = (p.z - origin.z) * scale_.sz;
  const double c = std::cos(rotation_), s = std::sin(rotation_);
  OdGeOcs ocs(normal_);
  // The insertion point is stored in world coordinates; the rotation and scale act in the
  // reference's OCS.
  return pos_ + odVec(ocs.toWcs({x * c - y * s, x * s + y * c, z}));
}

int OdDbBlockReference::getGeomExtents(OdGeExtents3d& ext) const {
  ext = {};
  auto btr = odOpen<OdDbBlockTableRecord>(block_);
  OdDbExtentsNesting nesting;
  if (btr && nesting.entered()) {
    for (OdDbObjectIterator it = btr->newIterator(); !it.done() && nesting.step(); it.step()) {
      OdDbEntityPtr ent = it.entity();
      OdGeExtents3d e;
      if (!ent || ent->getGeomExtents(e) != eOk) continue;
      for (double x : {e.min.x, e.max.x})
        for (double y : {e.min.y, e.max.y})
          for (double z : {e.min.z, e.max.z}) ext.addPoint(blockToWorld({x, y, z}));
    }
  }
  for (const OdDbAttributePtr& a : atts_) {
    OdGeExtents3d e;
    if (!a->isErased() && a->getGeomExtents(e) == eOk) ext.addExt(e);
  }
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
