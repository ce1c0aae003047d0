#pragma once

// Objects of a DWG file of kinds the kit does not model (SCALE, VISUALSTYLE, MATERIAL,
// MLEADERSTYLE, TABLESTYLE, DICTIONARYVAR, other applications' classes), kept as their record
// came: the bits once, shared by every copy of the object, so that a DWG save in the same
// object encoding writes them back unchanged. The head of a record (class number, handle,
// extended data, size, checksum) is written anew; the references are the file's handles and
// are turned into the handles written, the rest is copied bit for bit.
//
// A reference to an object the save does not write: the record's owner, or a hard one (an
// object it owns or needs), leaves the record out (named by the writer); reactors, the
// extension dictionary and soft references become null.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "exchange/kit/db_opaque.h"
#include "exchange/kit/entities/db_proxy_entity.h"

class DwgBitWriter;
class OdDbDatabase;

// One record of the file, from its type to its end (no size, no checksum).
struct OdDwgRawRecord {
  int version = 0;  // the file's version, which fixes the object encoding of the bits
  std::vector<uint8_t> bytes;
  size_t bodyBit = 0;    // the record's own part: after the handle and the extended data
  size_t handleBit = 0;  // the handle stream
  size_t endBit = 0;     // its end
  bool xdict = false;    // the head's last reference is the extension dictionary's
  // An entity's: its bits are copied from its graphics' flag on (`bodyBit`); its mode and
  // links' flag (2000) are written anew. Its head's references: a colour book's, the owner
  // (in a block only), reactors, the extension dictionary, the links (2000).
  bool entity = false;
  int type = 0;  // a fixed type number (a proxy's); 0 for a class's
  // A proxy's data names the class it stands for by the file's number, at `classBit`, which
  // a save numbers anew.
  size_t classBit = SIZE_MAX;
  // An entity's from 2000: where the 2010 form has (or puts) its three visual styles' flags.
  size_t stylesBit = SIZE_MAX;
  size_t entmodeBit = 0, linksBit = SIZE_MAX;
  // An entity's own fields and own references, past its common part.
  size_t ownBit = 0, ownHandleBit = 0;
  int entmode = 0, bookRefs = 0;
  int reactors = 0;  // an object's too
  bool links = false;
  // Where the owner stands (or would) among the references, and the extension dictionary
  // and first link (-1 for none).
  int ownerAt() const { return bookRefs; }
  bool hasOwner() const { return !entity || entmode == 0; }
  int xdictAt() const { return xdict ? headRefs() - 1 - (links ? 2 : 0) : -1; }
  int linksAt() const { return links ? headRefs() - 2 : -1; }
  // How many references the head holds, first in the handles: a colour book's, the owner,
  // reactors, the extension dictionary, the links.
  int headRefs() const { return bookRefs + hasOwner() + reactors + xdict + (links ? 2 : 0); }
  // An entity's layer comes first after its head (kept entities are of 2000 on).
  int layerAt() const { return entity ? headRefs() : -1; }
};

class OdDbDwgRawObject : public OdDbOpaqueObject {
  ODRX_DECLARE_MEMBERS(OdDbDwgRawObject);
  bool dwgBits() const override { return true; }
  // The record's handle in the file its references name objects of.
  uint64_t fileHandle() const { return fileHandle_; }
  void setFileHandle(uint64_t h) { fileHandle_ = h; }
  const std::shared_ptr<const OdDwgRawRecord>& record() const { return record_; }
  void setRecord(std::shared_ptr<const OdDwgRawRecord> r) { record_ = std::move(r); }
  // A new object of the same kind, class, record and extended data (for another database).
  OdSmartPtr<OdDbDwgRawObject> copy() const;

 private:
  uint64_t fileHandle_ = 0;
  std::shared_ptr<const OdDwgRawRecord> record_;
};
using OdDbDwgRawObjectPtr = OdSmartPtr<OdDbDwgRawObject>;

// An entity of a kind the kit does not model (MULTILEADER, LIGHT, HELIX, MESH, surfaces,
// underlays, proxies, other applications' classes), kept as its record came, in its block in
// entity order. Still a proxy to everything else: the kernel leaves it out, and a save that
// cannot hold the record writes what its graphics show, as for any proxy.
class OdDbDwgRawEntity : public OdDbProxyEntity {
  ODRX_DECLARE_MEMBERS(OdDbDwgRawEntity);
  uint64_t fileHandle() const { return fileHandle_; }
  void setFileHandle(uint64_t h) { fileHandle_ = h; }
  const std::shared_ptr<const OdDwgRawRecord>& record() const { return record_; }
  void setRecord(std::shared_ptr<const OdDwgRawRecord> r) { record_ = std::move(r); }
  // The class the file declared (empty names for a fixed-type proxy).
  const OdDbOpaqueClass& dxfClass() const { return class_; }
  void setDxfClass(OdDbOpaqueClass c) { class_ = std::move(c); }
  // A new entity of the same record, class, graphics, colour and visibility, outside any
  // database (layer and linetype left for the caller).
  OdSmartPtr<OdDbDwgRawEntity> copy() const;

 private:
  uint64_t fileHandle_ = 0;
  std::shared_ptr<const OdDwgRawRecord> record_;
  OdDbOpaqueClass class_;
};
using OdDbDwgRawEntityPtr = OdSmartPtr<OdDbDwgRawEntity>;

// The file handle of a kept record (object or entity); 0 for any other object.
uint64_t odDwgRawFileHandle(const OdDbObject* o);

// The objects of a database a DWG file was read into, by the file's handles (kept records' too).
std::unordered_map<uint64_t, OdDbObjectId> odDwgIdsByFileHandle(const OdDbDatabase& db);

// True when DWG of `version` holds the record: in its own version, or a 2007 one in the 2010
// form when its kind's own data is the same in both (the head is written anew there) or is
// written anew field by field (visual and multileader styles, leaders' scale contexts,
// multileaders).
// An object also when its kind's fields are known and its groups fit the target's form
// (odDwgOpaqueWritable).
bool odDwgRawWritable(const OdDbDwgRawObject& o, int version);
bool odDwgRawWritable(const OdDbDwgRawEntity& e, int version);
// True when DWG of `version` holds an object kept as DXF groups (or a DWG record's groups):
// its kind's fields are known and its groups are those of the form.
bool odDwgOpaqueWritable(const OdDbOpaqueData& o, int version);

// True when a record of the fixed `type` (1 to 499), or else of the class `className`, has the
// same bits past its head in 2007 and 2010 files.
bool odDwgSameBodyIn2010(int type, std::string_view className);

// A whole record of a 2007 file (from its size to its checksum) in the 2010 form, its bits past
// the head as they were: the type as 2010 stores it, no bit size, an entity's graphics size and
// visual styles' flags as 2010 has them, the handle stream's size in front. `entity`: the
// record is of an entity's kind. Empty when the record does not hold together.
std::vector<uint8_t> odDwgRecordAs2010(std::span<const uint8_t> rec, bool entity);

// Appends the bits of `r` from `from` to `to` to `d`.
void odDwgRawCopyBits(const OdDwgRawRecord& r, size_t from, size_t to, DwgBitWriter& d);

// One reference of a record's handle stream.
struct OdDwgRawRef {
  uint8_t code = 0;
  uint64_t target = 0;  // absolute; 0 for a null reference
};

// The references of `r` (the object at file handle `self`); false when the stream is damaged.
bool odDwgRawRefs(const OdDwgRawRecord& r, uint64_t self, std::vector<OdDwgRawRef>& out);

// What a DWG writer needs to write the kept objects of a database.
class OdDwgRawPlan {
 public:
  // `handleOf` gives the handle written for an object of the database, 0 for one not written.
  OdDwgRawPlan(OdDbDatabase& db, int version, std::function<uint64_t(const OdDbObjectId&)> handleOf)
      : db_(db), version_(version), handleOf_(std::move(handleOf)) {}
  // True when `o` is a kept object the file takes: its encoding is the target's and every
  // reference it cannot do without is written. A kept object left out is counted by kind.
  bool take(const OdDbObject& o);
  // Numbers the classes of the objects taken from `next` on, beside the writer's own; the
  // bodies written after take a proxy's class number from `numbers`, which must outlive them.
  void number(std::map<std::string, int>& numbers, int& next);
  // The class records of the objects taken that number() numbered, in the class section's form.
  // `strings` is the string stream of a 2007+ section, null before.
  void classes(DwgBitWriter& d, DwgBitWriter* strings, bool r2004, const std::map<std::string, int>& numbers) const;
  // The record's own part and its references, after the head the writer wrote.
  void body(const OdDbDwgRawObject& o, uint64_t handle, DwgBitWriter& d, DwgBitWriter& h);
  // The same for a kept entity of a block written with `entmode` (0 in a block, 1 paper, 2
  // model space), owned by `owner`, between `prev` and `next` (2000; 0 at the list's ends).
  void body(const OdDbDwgRawEntity& e, uint64_t handle, int entmode, uint64_t owner, uint64_t prev,
            uint64_t next, DwgBitWriter& d, DwgBitWriter& h);
  // True when take() took `o` to be written from its DXF groups (read from a DXF file, or
  // from a DWG record of another encoding), through its kind's table.
  bool fromGroups(const OdDbObject& o) const { return fromGroups_.count(o.objectId().getHandle()) != 0; }
  // The class such an object is written with.
  const OdDbOpaqueClass& classOf(const OdDbOpaqueObject& o) const;
  // Kept objects of the database not written, by kind: of another encoding, naming what
  // was not written, or under an owner left out. Asked once the objects are written.
  const std::map<std::string, size_t>& leftOut();

 private:
  uint64_t written(uint64_t fileHandle);
  OdDbDatabase& db_;
  int version_;
  std::function<uint64_t(const OdDbObjectId&)> handleOf_;
  const std::map<std::string, int>* numbers_ = nullptr;
  std::set<std::string> numbered_;  // the classes number() numbered
  // The record's part from `from` to `to` in the target's form.
  void part(const OdDwgRawRecord& r, const OdDbOpaqueClass& cls, size_t from, size_t to, DwgBitWriter& d) const;
  bool mapped_ = false;
  std::map<uint64_t, OdDbObjectId> byFileHandle_;
  std::map<std::string, OdDbOpaqueClass> classes_;
  std::map<std::string, size_t> leftOut_;
  std::set<uint64_t> written_;
  bool counted_ = false;
  std::set<uint64_t> fromGroups_;
  bool takeGroups(const OdDbOpaqueObject& o);
};

// One record of the class section; its names go to `strings` when given (2007 on).
void odDwgClassRecord(DwgBitWriter& d, DwgBitWriter* strings, bool r2004, int number, const OdDbOpaqueClass& c);

// Files the kept objects of `from` (a database a DWG file was read into) into `into` (the same
// drawing edited and read again, whose objects know the file's handles): each under the owner
// of the same file handle, in a dictionary under the same key. Returns those that found no
// owner (or whose key was taken), by kind.
// Kept entities are carried in the edited text as stand-ins of their kind (no groups) in their
// place, so that they keep their place and go with an erased layer: they come back in the
// stand-ins' places.
std::map<std::string, size_t> odDwgCarryRawObjects(OdDbDatabase& from, OdDbDatabase& into);

// Puts a stand-in (an OdDbOpaqueEntity of its kind and class, its layer, linetype, colour,
// extended data and extension dictionary, no groups) in the place of each kept entity of `db`
// and returns them with their ids; odDwgRawEntitiesBack puts them back.
using OdDwgRawEntitiesAside = std::vector<std::pair<OdDbObjectId, OdSmartPtr<OdDbDwgRawEntity>>>;
OdDwgRawEntitiesAside odDwgRawEntitiesOut(OdDbDatabase& db);
void odDwgRawEntitiesBack(OdDbDatabase& db, const OdDwgRawEntitiesAside& aside);
