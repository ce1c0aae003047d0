#pragma once

// XRECORD: an application's values under DXF group codes, kept in a dictionary (the root
// dictionary, another application's or an object's extension dictionary). The kit does not
// read the values; it keeps them to write them back, in DWG and DXF alike.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "exchange/kit/db_object.h"
#include "exchange/kit/od_string.h"

class DwgArchive;
class OdDxfSink;
struct OdDxfGroup;

// One value: its group code and what the code holds. A reference holds an id; as read from a
// file, before every object has its id, it holds the file's handle with no database.
struct OdDbXrecordItem {
  int code = 0;
  std::variant<OdString, int64_t, double, OdGePoint3d, std::vector<uint8_t>, OdDbObjectId> value;
  bool operator==(const OdDbXrecordItem& o) const {
    return code == o.code && value == o.value;
  }
};

// What a group code holds in an XRECORD, and how the DWG form stores it.
enum class OdDbXrecordValue { kNone, kText, kPoint, kReal, kInt8, kInt16, kInt32, kInt64, kBinary, kHandle };
OdDbXrecordValue odXrecordValueOf(int code);

class OdDbXrecord : public OdDbObject {
  ODRX_DECLARE_MEMBERS(OdDbXrecord);
  const std::vector<OdDbXrecordItem>& items() const { return items_; }
  void setItems(std::vector<OdDbXrecordItem> items) { items_ = std::move(items); }
  // How a copy merges with a record of the same key (DXF 280): 1 keeps the existing one.
  int cloning() const { return cloning_; }
  void setCloning(int c) { cloning_ = c; }

 private:
  std::vector<OdDbXrecordItem> items_;
  int cloning_ = 1;
};
using OdDbXrecordPtr = OdSmartPtr<OdDbXrecord>;

// ---- DWG ----
// The record's own part: the values' bytes, then the cloning flag (from 2000). The
// references the handle stream may list after it repeat those among the values and are not
// read; none are written.
struct DwgXrecordRecord {
  std::vector<uint8_t> bytes;
  int cloning = 1;
};
void dwgFields(DwgArchive& ar, DwgXrecordRecord& r);
// The values the bytes hold, read as `version` (an OdDb::DwgVersion) stores them with texts in
// `cp` before 2007. Stops at a value it cannot read; `cut` tells it did.
std::vector<OdDbXrecordItem> odDwgXrecordItems(const std::vector<uint8_t>& bytes, int version,
                                               OdCodePageId cp, bool& cut);
// The bytes of `items`, references through `handleOf`.
std::vector<uint8_t> odDwgXrecordBytes(const std::vector<OdDbXrecordItem>& items, int version,
                                       OdCodePageId cp,
                                       const std::function<uint64_t(const OdDbObjectId&)>& handleOf);

// ---- DXF ----
// Writes the record's part after the common object groups: the subclass, the cloning flag,
// then the values.
void odDxfWriteXrecord(OdDxfSink& out, const OdDbXrecord& x,
                       const std::function<uint64_t(const OdDbObjectId&)>& handleOf);
// The cloning flag and values of a record's groups (those after "AcDbXrecord"); points gather
// their coordinates. `decode` turns a text into the drawing's characters. A value that cannot
// be read raises eFilerError.
std::vector<OdDbXrecordItem> odDxfXrecordItems(const std::vector<OdDxfGroup>& groups, int& cloning,
                                               const std::function<OdString(const OdDxfGroup&)>& decode);
