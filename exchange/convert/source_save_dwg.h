#pragma once

// The save of a drawing opened from a DWG file, or from a DXF file and saved as DWG or as DXF
// of another version.
// Unchanged, a DWG 2000 file saved as DWG 2000 is written as it came, and any other goes from
// the kit's reading of the file straight to the target. Edited, the file is read again into the
// kit and carried as DXF text with the file's handles, which the open noted, the changes are
// put into that text as the DXF route puts them, and the text is read into the kit and written
// in the target's form and version. Whatever the kit holds of the file (header variables, page
// setups, other applications' extended data, transparency, groups, kinds the kernel leaves
// out) is kept; what the kit or the target cannot hold is named in the note by kind and count.
// Saved as DWG over its own file, the file written becomes the drawing's source.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "exchange/convert/source_save.h"

class GX_Drawing;
class GX_Object;
class OdDbDatabase;
class OdDbHostAppServices;
class OdStreamBuf;
struct OdDwgSourceRecords;

namespace zydwg {

struct Kit_Route {
  OdDbHostAppServices* host = nullptr;  // reads the source and the edited text
  std::vector<std::string>* warnings = nullptr;  // where `host` keeps the readers' and writers' warnings
  // Today's export of the drawing as DXF of `version` (as the DXF route asks it).
  std::function<Rebuilt_Dxf(int version, const std::unordered_set<const GX_Object*>& wanted)> rebuild;
  // Writes a database in the target's form and version; `source`, when given, holds the DWG
  // source's records the writer may keep as they came.
  std::function<void(OdDbDatabase* db, OdStreamBuf* out, const OdDwgSourceRecords* source)> write;
  // The version `write` writes when it is not the one asked (a 2007 DWG, whose container the
  // writer does not write, saved in the 2010 form), and the note that says so; 0 when it is.
  int written_version = 0;
  std::string written_note;
};

// True when a whole-drawing save of `saveType` and `version` goes this way: the drawing was
// opened from DWG, or from ASCII DXF and is saved as DWG or as DXF of another version.
bool kit_route_wanted(const GX_Drawing& d, int saveType, int version);

// Writes `target` (UTF-8 path) from the source and the changes, `notes` naming what the
// saved file lacks. False with `why` set, and nothing written, when the source cannot serve
// (gone or changed on disk, unreadable now, or changes a copy of it cannot carry); a failed
// write is raised.
bool save_through_kit(GX_Drawing& d, const std::string& target, int saveType, int version,
                      const Kit_Route& how, std::vector<std::string>& notes, std::string& why);

// Records of a file or a kit database, each by its file handle and kind (kinds by the names
// DXF gives them). A record without a handle is counted by its kind alone.
class Record_List {
 public:
  void add(uint64_t handle, std::string_view kind);
  // The same, by the number `kind_id` gave its kind.
  void add(uint64_t handle, uint32_t kind);
  uint32_t kind_id(std::string_view kind);
  // Sorts the records by handle; called once all are added.
  void finish();
  // The records of `file` this list lacks, by kind: a record is kept when one of the same
  // kind stands under its handle here. Records `file` gives one handle twice, or none, are
  // matched by kind against what here stands under a handle `file` does not have, as are
  // those of the kinds `remade` (made anew under other handles on every save).
  std::map<std::string, size_t> missing_from(const Record_List& file, const std::set<std::string>& remade = {}) const;
  // The records of `was` not in `is`, by handle, leave; those of `is` not in `was` join.
  void apply_edits(const Record_List& was, const Record_List& is);

 private:
  struct Record {
    uint64_t handle;
    uint32_t kind;
  };
  std::vector<Record> records_;
  std::vector<std::unique_ptr<std::string>> names_;
  std::unordered_map<std::string_view, uint32_t> ids_;
  std::map<std::string, size_t> unhandled_;
};

// The records of DXF text: entities of every space and block (vertices and attributes travel
// with their owner and are not counted), and the objects of the OBJECTS section.
Record_List dxf_records(std::string_view text);

// Object records of DWG bytes: the non-graphic objects and the kinds the file numbers by
// class. Empty when the file cannot be read.
Record_List dwg_records(const uint8_t* data, size_t size);

// The objects a kit database holds, by the same names and their file handles; those of kinds
// the kit does not model, by the kind they came as, only when a save of `saveType` (DWG or
// DXF) and `version` writes them.
Record_List kit_records(OdDbDatabase& db, int saveType, int version);

}  // namespace zydwg
