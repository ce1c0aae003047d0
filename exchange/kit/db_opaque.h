#pragma once

// Objects and entities of kinds the kit does not model (SCALE, VISUALSTYLE, MATERIAL,
// MLEADERSTYLE, MULTILEADER, HELIX, other applications' classes, proxies), kept as they
// came: their kind, their class, and the groups of their own part, so that a save in a form
// that holds the kind writes them back unchanged.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "exchange/kit/db_xrecord.h"

// A class record of the file's class list.
struct OdDbOpaqueClass {
  std::string dxfName, cppName, app;
  int proxyFlags = 0;
  bool isEntity = false;
  bool operator==(const OdDbOpaqueClass&) const = default;
};

// What a record of a kind the kit does not model keeps of itself.
class OdDbOpaqueData {
 public:
  // The record's name in DXF ("VISUALSTYLE").
  const std::string& kind() const { return kind_; }
  void setKind(std::string k) { kind_ = std::move(k); }
  // The class the file declared for it; empty names when it declared none.
  const OdDbOpaqueClass& dxfClass() const { return class_; }
  void setDxfClass(OdDbOpaqueClass c) { class_ = std::move(c); }
  // The DXF version (an OdDb::DwgVersion) the groups were written for.
  int dxfVersion() const { return version_; }
  void setDxfVersion(int v) { version_ = v; }
  // The groups after the record's head (handle, reactors, extension dictionary, owner; for an
  // entity its common part too): texts decoded, every coordinate a value of its own,
  // references as ids.
  const std::vector<OdDbXrecordItem>& groups() const { return groups_; }
  void setGroups(std::vector<OdDbXrecordItem> g) { groups_ = std::move(g); }
  // The objects the record listed as its reactors.
  const std::vector<OdDbObjectId>& reactors() const { return reactors_; }
  void setReactors(std::vector<OdDbObjectId> r) { reactors_ = std::move(r); }
  // Kept as a DWG record's bits: written as DXF only when its kind's groups were read from
  // them.
  virtual bool dwgBits() const { return false; }

 private:
  std::string kind_;
  OdDbOpaqueClass class_;
  int version_ = 0;
  std::vector<OdDbXrecordItem> groups_;
  std::vector<OdDbObjectId> reactors_;
};

class OdDbOpaqueObject : public OdDbObject, public OdDbOpaqueData {
  ODRX_DECLARE_MEMBERS(OdDbOpaqueObject);
};
using OdDbOpaqueObjectPtr = OdSmartPtr<OdDbOpaqueObject>;

// An entity of a kind the kit does not model (MULTILEADER, HELIX, MESH, LIGHT, surfaces,
// underlays, other applications' classes), kept in its block as it came. Layer, linetype,
// colour, lineweight, transparency, visibility and extended data are the entity's own; the
// groups of its common part the kit does not hold (material, plot style, proxy graphics)
// come first among the groups, before its own subclass. Nothing draws it.
class OdDbOpaqueEntity : public OdDbEntity, public OdDbOpaqueData {
  ODRX_DECLARE_MEMBERS(OdDbOpaqueEntity);
  // How many of the groups belong to the common part.
  size_t commonGroups() const { return common_; }
  void setCommonGroups(size_t n) { common_ = n; }

 private:
  size_t common_ = 0;
};
using OdDbOpaqueEntityPtr = OdSmartPtr<OdDbOpaqueEntity>;

// ---- DXF ----
// The head of a record (its groups after 0): the handle, the owner and the groups in braces
// (reactors, extension dictionary, other applications' groups), in any order, up to the first
// other group. References hold the file's handle.
struct OdDxfRecordHead {
  uint64_t handle = 0, owner = 0;
  std::vector<uint64_t> reactors;
  // Other applications' groups in braces, braces included: [first, end) of each.
  std::vector<std::pair<size_t, size_t>> apps;
  size_t end = 0;  // the first group after the head
};
OdDxfRecordHead odDxfRecordHead(std::span<const OdDxfGroup> record);
// The own groups of a record after its head, other applications' groups in braces first.
// References hold the file's handle with no database. `decode` turns a text into the
// drawing's characters. A value that cannot be read raises eFilerError.
std::vector<OdDbXrecordItem> odDxfOpaqueGroups(std::span<const OdDxfGroup> record, const OdDxfRecordHead& head,
                                               const std::function<OdString(const OdDxfGroup&)>& decode);
// Groups as values, as odDxfOpaqueGroups gives them.
std::vector<OdDbXrecordItem> odDxfOpaqueValues(std::span<const OdDxfGroup> groups,
                                               const std::function<OdString(const OdDxfGroup&)>& decode);
// True when DXF of `version` holds records of the object's kind as it was read: the kinds
// that came with a version go to that version or later (or to the earlier version of the file
// they came in), any other to its own version or later;
// groups read from a DWG record to the earliest version they hold for (its dxfVersion) or later.
bool odDxfOpaqueWritable(const OdDbOpaqueData& o, int version);
// True for the group codes of hard pointers and hard owners: a record whose such reference
// names an object the file lacks cannot stay.
bool odDxfIsHardReference(int code);
// Writes the object's own groups after the common head; of a kind whose forms convert, in the
// form of DXF of `version` (0: as held).
void odDxfWriteOpaque(OdDxfSink& out, const OdDbOpaqueData& o,
                      const std::function<uint64_t(const OdDbObjectId&)>& handleOf, int version = 0);
