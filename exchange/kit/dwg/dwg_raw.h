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
#include <string>
#include <vector>

#include "exchange/kit/db_opaque.h"

class DwgBitWriter;
class OdDbDatabase;

// One record of the file, from its type to its end (no size, no checksum).
struct OdDwgRawRecord {
  int version = 0;  // the file's version, which fixes the object encoding of the bits
  std::vector<uint8_t> bytes;
  size_t bodyBit = 0;    // the record's own part: after the handle and the extended data
  size_t handleBit = 0;  // the handle stream
  size_t endBit = 0;     // its end
  int headRefs = 0;      // owner, reactors and extension dictionary, first in the handles
  bool xdict = false;    // the head's last reference is the extension dictionary's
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

// True when DWG of `version` holds the record's bits as they are.
bool odDwgRawWritable(const OdDbDwgRawObject& o, int version);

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
  // Numbers the classes of the objects taken from `next` on, beside the writer's own.
  void number(std::map<std::string, int>& numbers, int& next) const;
  // The class records of the objects taken, in the class section's form.
  // `strings` is the string stream of a 2007+ section, null before.
  void classes(DwgBitWriter& d, DwgBitWriter* strings, bool r2004, const std::map<std::string, int>& numbers) const;
  // The record's own part and its references, after the head the writer wrote.
  void body(const OdDbDwgRawObject& o, uint64_t handle, DwgBitWriter& d, DwgBitWriter& h);
  // Kept objects of the database not written, by kind: of another encoding, naming what
  // was not written, or under an owner left out. Asked once the objects are written.
  const std::map<std::string, size_t>& leftOut();

 private:
  uint64_t written(uint64_t fileHandle);
  OdDbDatabase& db_;
  int version_;
  std::function<uint64_t(const OdDbObjectId&)> handleOf_;
  bool mapped_ = false;
  std::map<uint64_t, OdDbObjectId> byFileHandle_;
  std::map<std::string, OdDbOpaqueClass> classes_;
  std::map<std::string, size_t> leftOut_;
  std::set<uint64_t> written_;
  bool counted_ = false;
};

// One record of the class section; its names go to `strings` when given (2007 on).
void odDwgClassRecord(DwgBitWriter& d, DwgBitWriter* strings, bool r2004, int number, const OdDbOpaqueClass& c);

// Files the kept objects of `from` (a database a DWG file was read into) into `into` (the same
// drawing edited and read again, whose objects know the file's handles): each under the owner
// of the same file handle, in a dictionary under the same key. Returns those that found no
// owner (or whose key was taken), by kind.
std::map<std::string, size_t> odDwgCarryRawObjects(OdDbDatabase& from, OdDbDatabase& into);
