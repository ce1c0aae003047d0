#pragma once

// Reading DXF drawings (ASCII and binary, AC1009 through AC1032) into a kit database, and
// reading a DXF file's stored preview without loading the drawing.
//
// Everything in a file is untrusted: numbers must parse and be finite, counts only steer
// parsing (nothing is allocated from a declared count) and references are resolved through
// maps. What can be read is read: an entity, table record or header variable whose data
// cannot be read is left out, and damage or a cut past what was read keeps everything before
// it; each kind of repair is reported once to the host (OdDbHostAppServices::warning) and kept
// in the database (readWarnings(), readState()). A file of which nothing can be read raises an
// OdError (eFilerError, eUnexpectedEndOfFile, eInvalidDwgVersion) naming the bad record.

#include <cstdint>
#include <memory>
#include <vector>

#include "exchange/kit/db_database.h"
#include "exchange/kit/dxf/dxf_limits.h"
#include "exchange/kit/od_stream.h"

// Registers this reader with the database's file formats (exchange/kit/db_file_formats.h).
void odDxfRegisterReader();

// True when the bytes start like a DXF file: the binary sentinel, or a first group of
// code 0 or 999 (leading blanks allowed).
bool odDxfLooksLike(const uint8_t* data, size_t size);

// Reads a database from DXF bytes. `host` is borrowed by the database (may be null). The
// database reports the file's version through originalFileVersion().
OdDbDatabasePtr odDxfReadBuffer(OdDbHostAppServices* host, const uint8_t* data, size_t size);
// The same within other limits than the defaults (tests lower them).
OdDbDatabasePtr odDxfReadBuffer(OdDbHostAppServices* host, const uint8_t* data, size_t size,
                                const DxfReadLimits& limits);
// The same from the rest of `stream` (read whole first; at most kMaxDxfSize bytes).
OdDbDatabasePtr odDxfReadStream(OdDbHostAppServices* host, OdStreamBuf* stream);
// The same from a file path (UTF-16); a missing file raises eCantOpenFile. A plain file is
// read in pieces, not held whole.
OdDbDatabasePtr odDxfReadFile(OdDbHostAppServices* host, const OdString& path);
OdDbDatabasePtr odDxfReadFile(OdDbHostAppServices* host, const OdString& path,
                              const DxfReadLimits& limits);

constexpr uint64_t kMaxDxfSize = DxfReadLimits::kMaxBytes;

// The THUMBNAILIMAGE section's bytes (a BMP without its file header, or a PNG for newer
// files). False when the file has none. Damage raises as the reader does.
bool odDxfReadThumbnail(const uint8_t* data, size_t size, std::vector<uint8_t>& image);
// From a stream: a text file is read from its end, in growing windows of at most 16 MB, so
// that a large drawing is not read whole for its picture.
bool odDxfReadThumbnail(OdStreamBuf* stream, std::vector<uint8_t>& image);

// Text from a file: bytes in `cp` (or UTF-8), with "\U+XXXX" and "\M+nXXXX" escapes
// resolved. Exposed for the tests and other readers.
OdString odDxfDecodeText(std::string_view bytes, OdCodePageId cp, bool utf8);
