#pragma once

// Block references (inserts), array inserts and the attributes a reference carries. The
// kinds' whole home: db_block_reference.cpp has their DXF groups, their DWG fields and their
// entries.
//
// Ownership: a reference owns its attributes (one reference each) and frees them with
// itself; the block it shows is an id into the database.

#include <cstdint>
#include <vector>

#include "exchange/kit/entities/db_texts.h"

class DwgArchive;
struct DwgOwned;

// Guards the extents walk through blocks (references and dimensions both enter their
// blocks): damaged files can make a block contain itself. `entered()` is false once the
// walk is kMaxNesting blocks deep on this thread. Blocks that insert each other many times
// over are bounded by work: within the outermost walk each reference's extents are worked
// out once (`recall`, `remember`), and the walk may visit workBudget() entities (by default
// kDefaultWorkBudget), each taken with `step()`; past that it adds nothing more.
class OdDbExtentsNesting {
 public:
  static constexpr int kMaxNesting = 32;
  static constexpr int64_t kDefaultWorkBudget = 10'000'000;
  OdDbExtentsNesting();
  ~OdDbExtentsNesting();
  OdDbExtentsNesting(const OdDbExtentsNesting&) = delete;
  OdDbExtentsNesting& operator=(const OdDbExtentsNesting&) = delete;
  bool entered() const { return entered_; }
  // Takes one entity from the walk's budget; false once it is spent.
  bool step();
  // Within a walk: the extents already worked out for `ref` (false when none), and keeping
  // them for the rest of the walk.
  static bool recall(const void* ref, OdGeExtents3d& ext);
  static void remember(const void* ref, const OdGeExtents3d& ext);
  // The entities the last outermost walk on this thread visited (kept after it ends).
  static int64_t lastWalkSteps();
  static int64_t workBudget();
  static void setWorkBudget(int64_t entities);

 private:
  bool entered_;
};

// Walks a reference's attributes in order, skipping erased ones.
class OdDbAttributeIterator {
 public:
  explicit OdDbAttributeIterator(std::vector<OdDbAttributePtr> atts);
  void start() { pos_ = 0, skip(); }
  bool done() const { return pos_ >= atts_.size(); }
  void step() { ++pos_, skip(); }
  OdDbAttributePtr entity() const { return done() ? OdDbAttributePtr() : atts_[pos_]; }

 private:
  void skip();
  std::vector<OdDbAttributePtr> atts_;
  size_t pos_ = 0;
};

struct OdGeScale3d {
  double sx = 1, sy = 1, sz = 1;
  bool operator==(const OdGeScale3d&) const = default;
};

class OdDbBlockReference : public OdDbEntity {
  ODRX_DECLARE_MEMBERS(OdDbBlockReference);
  OdDbObjectId blockTableRecord() const { return block_; }
  void setBlockTableRecord(const OdDbObjectId& id) { block_ = id; }
  // The name of the referenced block; empty when it is missing.
  OdString blockName() const;
  // World coordinates.
  OdGePoint3d position() const { return pos_; }
  void setPosition(const OdGePoint3d& p) { pos_ = p; }
  OdGeScale3d scaleFactors() const { return scale_; }
  // A zero or non-finite factor raises eInvalidInput.
  void setScaleFactors(const OdGeScale3d& s);
  double rotation() const { return rotation_; }
  void setRotation(double a) { rotation_ = a; }
  OdGeVector3d normal() const { return normal_; }
  void setNormal(const OdGeVector3d& n) { normal_ = odNormalized(n); }

  // Takes one reference on `att`; it joins the reference's database with it.
  void appendAttribute(const OdDbAttributePtr& att);
  OdDbAttributeIterator attributeIterator() const { return OdDbAttributeIterator(atts_); }
  const std::vector<OdDbAttributePtr>& attributes() const { return atts_; }
  void subSetColor(const OdCmColor& c) override;
  // The handle the file gave the attributes' sequence end; 0 for none.
  uint64_t seqendFileHandle() const { return seqend_; }
  void setSeqendFileHandle(uint64_t h) { seqend_ = h; }
  void fileFollowers(FileFollowers& out) const override;

  // Maps a point of the block's coordinates to world coordinates.
  OdGePoint3d blockToWorld(const OdGePoint3d& p) const;
  // The block's contents placed by the reference (attributes included). Blocks nested
  // deeper than OdDbExtentsNesting allows (a block that contains itself) add nothing.
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  OdDbObjectId block_;
  OdGePoint3d pos_;
  OdGeScale3d scale_;
  double rotation_ = 0;
  OdGeVector3d normal_{0, 0, 1};
  std::vector<OdDbAttributePtr> atts_;
  uint64_t seqend_ = 0;
};
using OdDbBlockReferencePtr = OdSmartPtr<OdDbBlockReference>;

// A rectangular array of one block.
class OdDbMInsertBlock : public OdDbBlockReference {
  ODRX_DECLARE_MEMBERS(OdDbMInsertBlock);
  int rows() const { return rows_; }
  int columns() const { return cols_; }
  // Counts below 1 raise eInvalidInput.
  void setRows(int n);
  void setColumns(int n);
  double rowSpacing() const { return rowSpacing_; }
  double columnSpacing() const { return colSpacing_; }
  void setRowSpacing(double d) { rowSpacing_ = d; }
  void setColumnSpacing(double d) { colSpacing_ = d; }
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  int rows_ = 1, cols_ = 1;
  double rowSpacing_ = 0, colSpacing_ = 0;
};

// Writing, `owned` gives the handles of the attributes; reading, it receives them.
void dwgFields(DwgArchive& ar, OdDbBlockReference& e, DwgOwned& owned);
void dwgFields(DwgArchive& ar, OdDbMInsertBlock& e, DwgOwned& owned);
