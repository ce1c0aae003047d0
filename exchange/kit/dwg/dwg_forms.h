#pragma once

// Kinds the kit keeps as records without modelling them, described once, field by field: the
// DWG bit code, the DXF group code and the versions that have the field. The one table reads a
// DWG record of the kind into the kind's DXF groups, and writes such groups (from a DXF file, or
// read from a DWG of another version) as a DWG record, so the two directions cannot disagree.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "exchange/kit/db_opaque.h"
#include "exchange/kit/dwg/dwg_archive.h"

class OdDbDatabase;
struct OdDwgRawRecord;

// The class files declare for a kind with a table; null for any other kind.
const OdDbOpaqueClass* odDwgFormClass(std::string_view kind);

// Reads the own data of `r` (an object of `kind` at file handle `self`, not a proxy) into the
// kind's DXF groups, its references as ids through `ids`; its reactors (the file handles its
// head lists) go to `reactors`. False when the kind has no table or the record does not read
// as one of its kind, field for field up to its end.
bool odDwgFormRead(std::string_view kind, const OdDwgRawRecord& r, OdCodePageId cp, uint64_t self,
                   const DwgIdResolver& ids, std::vector<OdDbXrecordItem>& out,
                   std::vector<uint64_t>* reactors = nullptr);

// True when the kit knows the own fields of entities of `kind` (lights): such entities are kept
// as their records in files of every version.
bool odDwgEntityForm(std::string_view kind);

// Reads the own fields of `r` (an entity of `kind` at file handle `self`, past its common part)
// into the kind's DXF groups from its subclass marker on; false when the kind has no table or
// the record does not read as one of its kind, field for field up to its end.
bool odDwgEntityFormRead(std::string_view kind, const OdDwgRawRecord& r, OdCodePageId cp, uint64_t self,
                         const DwgIdResolver& ids, std::vector<OdDbXrecordItem>& out);

// The earliest version whose files hold `groups`, as odDwgFormRead gave them for a record of
// `kind` of `version`: the fields added since then hold their usual values (2000 at the
// earliest, the record's own version for an older one).
int odDwgFormEarliest(std::string_view kind, int version, std::span<const OdDbXrecordItem> groups);

// How many of `groups` (as a DXF file gave them) are the record's own: its extended data
// follows them, from the first 1001 group.
size_t odDwgFormOwnGroups(std::span<const OdDbXrecordItem> groups);

// Writes `groups` as the own data of a record of `kind`, after the object's common part,
// through `ar` (writing, in its version). Text styles that DXF names are looked up in `names`
// (none: null references). False, with a part written, when the groups are not those of the
// kind's table in that version: check with a scratch archive first.
bool odDwgFormWrite(std::string_view kind, std::span<const OdDbXrecordItem> groups, DwgArchive& ar,
                    const OdDbDatabase* names = nullptr);

// True when `groups` (a record's own) are those of a form of a kind whose forms convert into
// one another (visual styles, section and detail view styles): odDwgFormWrite and DXF saves
// take them in any version's form.
bool odDwgFormConverts(std::string_view kind, std::span<const OdDbXrecordItem> groups);

// `groups` (as odDwgFormConverts takes them, or of a kind whose forms differ only in values) in
// the form files of `version` give them; false when a value has no place there and does not
// hold its usual setting, or is not of its type.
bool odDwgFormIn(std::string_view kind, std::span<const OdDbXrecordItem> groups, int version,
                 std::vector<OdDbXrecordItem>& out);

// True when a 2000 to 2007 table style's `style` groups, written in the 2010 form, hold the cell
// styles of its cell style map's `map` groups as they are: 2010 files keep no map then.
bool odDwgTableStyleHoldsMap(std::span<const OdDbXrecordItem> style, std::span<const OdDbXrecordItem> map);
