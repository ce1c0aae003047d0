#pragma once

// The own data of kept 2007 records of kinds whose fields the 2010 form changed, written in
// the 2010 form field by field: multileader styles (a version number first, three text
// attachment settings last) and visual styles (each property followed by how it applies).

#include <string>

#include "exchange/kit/dwg/dwg_raw.h"

class DwgBitWriter;

// True for a kind whose 2007 data is written anew in the 2010 form.
bool odDwgRecodedKind(const std::string& kind);

// The part of `r` (a 2007 record of `kind`) from its reactors' count to its handles, in the
// 2010 form; false when the data does not read as the kind's, and then `d` holds a part.
bool odDwgRecodeData(const std::string& kind, const OdDwgRawRecord& r, DwgBitWriter& d);
