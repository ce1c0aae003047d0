#pragma once

// What a kind's DXF reading (entities and table records) sees of the reader: the groups of
// the record being read,
// typed values, names resolved to records, references resolved once the whole file is read,
// and the reports of repairs.
//
// Ownership: the groups and the services are the reader's, borrowed for one record.

#include <functional>
#include <span>
#include <string_view>

#include "exchange/kit/db_database.h"
#include "exchange/kit/db_symtab.h"
#include "exchange/kit/dxf_tokenizer.h"
#include "exchange/kit/od_gemath.h"
#include "exchange/kit/od_error.h"

class OdDxfEntityIn {
 public:
  static constexpr double kDeg = 3.14159265358979323846 / 180.0;

  // Applies the common entity data (layer, linetype, colour, ...) and returns `ent`; from
  // then on the groups are the entity's own (its extended data left out).
  template <class T>
  OdSmartPtr<T> make(OdSmartPtr<T> ent) {
    common(ent.get());
    return ent;
  }
  // The record's groups (after make(), its own only).
  size_t size() const { return own_; }
  // Whether the reader cut the record short at its group cap (DxfReadLimits): it may end in
  // the middle of what its counts announce.
  bool cut() const { return cut_; }
  const OdDxfGroup& operator[](size_t i) const { return groups_[i]; }
  // Calls fn(group, index) for each group; fn may advance the index past a point's groups.
  template <class Fn>
  void each(Fn&& fn) const {
    for (size_t i = 0; i < own_; ++i) fn(groups_[i], i);
  }
  // The last integer of `code` before the extended data, or `otherwise`.
  int32_t intOf(int code, int32_t otherwise) const;

  // The point at index i (code c, then c+10 and c+20 when they follow); i ends on its last
  // group.
  OdGePoint3d point(size_t& i) const;
  OdGeVector3d vec(size_t& i) const { return odVec(point(i)); }
  // A normal: a zero vector falls back to the z axis.
  OdGeVector3d normal(size_t& i) const;
  // The record's normal (210), or the z axis.
  OdGeVector3d normal() const;

  // Text in the file's encoding, escapes resolved.
  virtual OdString text(std::string_view raw) const = 0;
  OdString text(const OdDxfGroup& g) const { return text(g.text); }

  virtual OdDbDatabase* db() const = 0;
  // Records by name; missing ones are created (layers, linetypes, styles, blocks) or fall
  // back to the standard one (dimension styles).
  virtual OdDbObjectId layerByName(std::string_view raw) = 0;
  virtual OdDbObjectId styleByName(std::string_view raw) = 0;
  virtual OdDbObjectId dimStyleByName(std::string_view raw) = 0;
  virtual OdDbObjectId blockByName(std::string_view raw) = 0;
  virtual OdDbObjectId linetypeByName(std::string_view raw) = 0;
  // The record called `name` in the table `tableId`, added when missing; null when the table
  // cannot hold the name (the record is dropped).
  template <class Rec, class Table>
  static OdSmartPtr<Rec> record(const OdDbObjectId& tableId, const OdString& name);
  // True the first time the file's "*Active" viewport record comes: it fills the database's
  // own, further ones are added.
  virtual bool claimActiveViewport() = 0;
  // Calls `fn` with the object a file handle names once the file is read; a dangling handle
  // calls nothing.
  virtual void later(uint64_t handle, std::function<void(const OdDbObjectId&)> fn) = 0;
  // As `later`, for an object filed among the file's other objects (a visual style, say),
  // which have their ids last.
  virtual void laterObject(uint64_t handle, std::function<void(const OdDbObjectId&)> fn) = 0;
  // Calls `fn` with the block called `raw` once the file's blocks are read; a name no block
  // has calls nothing (older files name a dimension style's arrows).
  virtual void laterBlock(std::string_view raw, std::function<void(const OdDbObjectId&)> fn) = 0;

  // The entity the record follows (a polyline for a VERTEX, a block reference for an
  // ATTRIB); null for other records.
  OdDbEntity* parent() const { return parent_; }
  // The records that follow this one up to a SEQEND belong to it.
  void takeFollowers() { followers_ = true; }

  // Reports an entity repaired or left out (one warning per reason, with a count).
  virtual void repaired(std::string_view reason) = 0;
  // Leaves the entity out for `reason`: what has no repair that keeps the writer's drawing.
  OdDbEntityPtr leaveOut(std::string_view reason) {
    repaired(reason);
    return {};
  }
  // Malformed data that no repair can read past.
  [[noreturn]] static void bad();

 protected:
  virtual ~OdDxfEntityIn() = default;
  virtual void common(OdDbEntity* ent) = 0;

  std::span<const OdDxfGroup> groups_;
  size_t own_ = 0;
  OdDbEntity* parent_ = nullptr;
  bool followers_ = false;
  bool cut_ = false;
};

template <class Rec, class Table>
OdSmartPtr<Rec> OdDxfEntityIn::record(const OdDbObjectId& tableId, const OdString& name) {
  auto table = odOpen<Table>(tableId);
  if (!table) odThrow(eNullObjectId);
  OdDbObjectId id = table->getAt(name);
  if (auto rec = odOpen<Rec>(id)) return rec;
  auto rec = odNew<Rec>();
  try {
    rec->setName(name);
    table->add(rec);
  } catch (const OdError&) {
    return {};
  }
  return rec;
}
