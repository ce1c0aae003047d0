#pragma once

// Reading DWG drawings R13 to 2018 (AC1012 to AC1032) into a kit database, and
// reading a DWG file's stored preview without loading the drawing.
//
// Everything in a file is untrusted: every size, count, offset and string length is checked
// against its section and a cap before anything is allocated. A damaged object is skipped
// with a warning; checksum and sentinel mismatches are warnings and reading goes on while
// the structure holds. A file cut short keeps what it holds (the objects found by walking
// their records, from 2004 the pages by their own headers), with warnings that say so; a file
// of which nothing can be read raises an OdError (eInvalidDwgVersion, eUnexpectedEndOfFile,
// eFilerError).

#include <string>
#include <vector>

#include "exchange/kit/db_database.h"
#include "exchange/kit/dwg/dwg_file.h"

// What to read of a drawing (as the partial imports need it).
struct OdDwgReadOptions {
  // Tables, blocks and objects only: no entity of model or paper space (listing layers).
  bool tablesOnly = false;
  // When not empty, model-space entities on other layers (exact names) are left out.
  std::vector<OdString> layers;
};

// Reads a database from DWG bytes. `host` is borrowed by the database and receives the
// warnings (may be null). The database reports the file's version through
// originalFileVersion(); `warnings`, when given, receives them too.
OdDbDatabasePtr odDwgReadBuffer(OdDbHostAppServices* host, const uint8_t* data, size_t size,
                                const OdDwgReadOptions& options = {},
                                std::vector<std::string>* warnings = nullptr);

// The stored preview of DWG bytes. False when the file has none or is not a DWG this reader
// knows; never raises.
bool odDwgReadPreview(const uint8_t* data, size_t size, OdDwgPreview& out);
