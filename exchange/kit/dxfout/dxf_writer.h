#pragma once

// Writes a database as a DXF file, ASCII or binary, for the 2000 format (AC1015) and the later
// ones through AC1032, and in the R12 form (AC1009): header, classes, tables, blocks, entities, objects and, when asked,
// the preview picture.
//
// Ownership: the writer borrows the database and the stream for the call; it does not change
// the database (extents and the update date are computed for the file only).

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "exchange/kit/od_stream.h"
#include "exchange/kit/od_version.h"

class OdDbDatabase;
class OdDbEntity;
class OdDbOpaqueData;

// Entities kept as another format's records that DXF holds as groups of their own (a DWG's
// multileaders), as a writer of one database and version takes them. The formats'
// registration sets the maker; with none set they go as any proxy.
class OdDxfKeptEntities {
 public:
  virtual ~OdDxfKeptEntities() = default;
  enum class Take { kOther, kWritten, kTooEarly, kUnread };
  // What becomes of `e`: not such an entity; written from groups(); left out because the form
  // has no such kind, or because its record does not read as one.
  virtual Take take(const OdDbEntity& e) = 0;
  // Its kind, class and own groups; null when it is not written.
  virtual const OdDbOpaqueData* groups(const OdDbEntity& e) const = 0;
};
using OdDxfKeptEntitiesMaker = std::unique_ptr<OdDxfKeptEntities> (*)(const OdDbDatabase& db,
                                                                      int dxfVersion);
void odDxfSetKeptEntities(OdDxfKeptEntitiesMaker make);

// The preview picture as a device-independent bitmap (BITMAPINFOHEADER and pixels, no file
// header). The plug-in fills it from its renderer; empty means no picture.
using OdDxfThumbnailSource = std::function<std::vector<uint8_t>(OdDbDatabase*)>;

struct OdDxfWriteOptions {
  OdDb::SaveType saveType = OdDb::kDxf;  // kDxf or kDxb (binary DXF)
  // Kit numbering: 16 (R12, curves approximated by the host's R12 save accuracy), 23,
  // 24/25, 27, 29, 31, 33.
  int version = OdDb::vAC23;
  bool saveThumbnail = false;
  int precision = 16;  // significant digits of reals (more when needed to read back exactly)
  OdDxfThumbnailSource thumbnail;
  // The update date written (Julian day); 0 takes the current time.
  double now = 0;
};

// Registers this writer, for save types kDxf and kDxb, with the database's file formats
// (exchange/kit/db_file_formats.h).
void odDxfRegisterWriter();

// True when the writer can write `version` with `saveType`.
bool odDxfCanWrite(int saveType, int version);

// Writes `db` to `stream`. Raises eInvalidDwgVersion for a version or save type the writer
// does not handle (before writing anything), eInvalidInput for a value no file can hold (a
// coordinate that is not a number), and the stream's errors as they come.
void odWriteDxf(OdDbDatabase* db, OdStreamBuf* stream, const OdDxfWriteOptions& options);

// Extended-data texts are limited to this many bytes in the file's encoding; longer texts are
// written as consecutive 1000 items of at most this size, cut between characters.
constexpr size_t kOdDxfMaxXDataString = 255;
