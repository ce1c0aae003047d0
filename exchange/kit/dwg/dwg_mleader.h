#pragma once

// A multileader kept as its DWG record (2000 on) read into the groups DXF holds it as: its
// AcDbMLeader subclass with the annotation context (CONTEXT_DATA{ ... LEADER{ ...
// LEADER_LINE{ } } }), the content (text or block) and the multileader's own settings.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "exchange/kit/db_opaque.h"
#include "exchange/kit/db_xrecord.h"
#include "exchange/kit/dxfout/dxf_writer.h"
#include "exchange/kit/od_string.h"

class DwgArchive;
class OdDbDatabase;
class OdDbEntity;
struct OdDwgRawRecord;

// The groups of `r` (a multileader of a 2000 or later file, at file handle `self`; before 2007
// the 2007 fields, texts in code page `cp`) for DXF of `dxfVersion` (2007 on; the groups a
// later form added are left out of an earlier one), from its subclass marker on; references
// through `idOf` (a file handle to the object standing for it, null for none). False, `out`
// untouched, when the record does not read as a multileader field for field to its end, or
// holds what no file here shows (breaks on a leader line).
bool odDwgMLeaderGroups(const OdDwgRawRecord& r, uint64_t self, int dxfVersion,
                        const std::function<OdDbObjectId(uint64_t)>& idOf,
                        std::vector<OdDbXrecordItem>& out, OdCodePageId cp = CP_ANSI_1252);

// Writes `groups` (a multileader's own, from its subclass marker on, as a DXF file of 2007 on
// or odDwgMLeaderGroups gives them) as the record's data after its common entity part, through
// `ar` (writing, 2000 on: the 2007 fields there). False, with a part written, when they are not a multileader's or hold
// what the form written has no place for: check with a scratch archive first.
bool odDwgMLeaderWrite(std::span<const OdDbXrecordItem> groups, DwgArchive& ar);

// The multileaders of a database kept as DWG records, as a DXF writer of `dxfVersion` takes
// them: each read into its groups once, or left out.
class OdDxfKeptLeaders : public OdDxfKeptEntities {
 public:
  OdDxfKeptLeaders(const OdDbDatabase& db, int dxfVersion) : db_(db), version_(dxfVersion) {}
  Take take(const OdDbEntity& e) override;
  const OdDbOpaqueData* groups(const OdDbEntity& e) const override;
  static std::unique_ptr<OdDxfKeptEntities> make(const OdDbDatabase& db, int dxfVersion) {
    return std::make_unique<OdDxfKeptLeaders>(db, dxfVersion);
  }

 private:
  const OdDbDatabase& db_;
  int version_;
  std::map<uint64_t, OdDbOpaqueData> groups_;
  std::unordered_map<uint64_t, OdDbObjectId> byFileHandle_;
  OdCodePageId codePage_ = CP_ANSI_1252;  // the file's, found with the handles
};
