#pragma once

// The file formats a database is read from and written to. Each format registers its reader
// and writer here once (odRegisterKitFormats, exchange/kit/formats/kit_formats.h, registers
// all of the kit's), so that the database opens and saves files without knowing them.
//
// Registration is explicit, not done by static initialisers: a static library drops the
// objects nobody references, and with them any registration they would make.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "exchange/kit/od_rx.h"
#include "exchange/kit/od_stream.h"

class OdDbDatabase;
class OdDbHostAppServices;

struct OdDbFileReader {
  const char* format;     // "DWG"; a second reader of the same format replaces the first
  const char* extension;  // the usual file ending, ".dwg"
  // The content decides, not the file name.
  bool (*looksLike)(const uint8_t* data, size_t size);
  // A new database from the whole file; the format's errors raise.
  OdSmartPtr<OdDbDatabase> (*read)(OdDbHostAppServices* host, const uint8_t* data, size_t size);
  // When set, reads the rest of a file stream in pieces instead of whole.
  OdSmartPtr<OdDbDatabase> (*readStream)(OdDbHostAppServices* host, OdStreamBuf* stream) = nullptr;
};

// What a save asks of a writer.
struct OdDbWriteRequest {
  int saveType = 0;  // OdDb::SaveType
  int version = 0;   // the kit's version number
  bool saveThumbnail = false;
  int dxfPrecision = 16;  // significant digits of reals, where the format writes text
};

struct OdDbFileWriter {
  const char* format;  // a second writer of the same format replaces the first
  // The save types it writes, as bits (1 << OdDb::SaveType). Versions are its own to check:
  // one it lacks raises eInvalidDwgVersion before anything is written.
  unsigned saveTypes;
  void (*write)(OdDbDatabase* db, OdStreamBuf* stream, const OdDbWriteRequest& request);
};

void odDbRegisterReader(const OdDbFileReader& reader);
void odDbRegisterWriter(const OdDbFileWriter& writer);
// The first reader, in registration order, whose looksLike takes the bytes.
std::optional<OdDbFileReader> odDbReaderFor(const uint8_t* data, size_t size);
std::optional<OdDbFileWriter> odDbWriterFor(int saveType);
// What is registered, in registration order.
std::vector<OdDbFileReader> odDbFileReaders();
std::vector<OdDbFileWriter> odDbFileWriters();
