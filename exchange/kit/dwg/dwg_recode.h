#pragma once

// The own data of kept 2007 records of kinds whose fields the 2010 form changed, written in
// the 2010 form field by field: multileader styles (a version number first, three text
// attachment settings last), visual styles (each property followed by how it applies), table
// styles (which take in the cell styles of their map), leaders' annotation scale contexts (a
// new class version) and multileaders (whose leader lines got their own fields).

#include <cstddef>
#include <string>

#include "exchange/kit/dwg/dwg_raw.h"

class DwgBitWriter;

// True for a kind whose 2007 data is written anew in the 2010 form.
bool odDwgRecodedKind(const std::string& kind);

// The part of `r` (a 2007 record of `kind`) from its reactors' count to its handles, in the
// 2010 form; false when the data does not read as the kind's, and then `d` holds a part.
bool odDwgRecodeData(const std::string& kind, const OdDwgRawRecord& r, DwgBitWriter& d);

// A 2007 table style keeps its cell styles in a cell style map in its extension dictionary;
// the 2010 form holds them itself. True when `style` and its `map` read as theirs and the
// style's table-wide settings are those whose 2010 form is known (its margins, any; its flow,
// flags and rows shown, the default).
bool odDwgTableStyleRecodes(const OdDwgRawRecord& style, const OdDwgRawRecord& map);
// The part of `style` from its reactors' count to its handles in the 2010 form, its map's cell
// styles and texts in it; false as odDwgTableStyleRecodes. Its references are the style's head
// ones, a null cell style and a null text style (the table's own cell style), then the map's
// own.
bool odDwgRecodeTableStyle(const OdDwgRawRecord& style, const OdDwgRawRecord& map, DwgBitWriter& d);

// A 2007 multileader's leader lines each have two references in the 2010 form (a line type
// and an arrow, null), ahead of the multileader's `own` last ones.
struct OdDwgMLeaderRefs {
  size_t lines = 0;
  size_t own = 0;
};
// True when `r` (a 2007 multileader) reads as one in a form whose 2010 form is known.
bool odDwgMLeaderRecodes(const OdDwgRawRecord& r, OdDwgMLeaderRefs* refs = nullptr);
// Its own data, from after its line weight to its handles, in the 2010 form; returns where
// that data began in `r` (0 when it does not recode).
size_t odDwgRecodeMLeader(const OdDwgRawRecord& r, DwgBitWriter& d);
