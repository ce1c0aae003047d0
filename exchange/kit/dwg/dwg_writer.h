#pragma once

// Writes a database as a DWG file of the 2000 format (AC1015), the 2004 one (AC1018: the same
// objects, with true colours, transparency and gradients, in a paged container) or the 2010,
// 2013 and 2018 ones (AC1024, AC1027, AC1032: that container, the objects' texts in a stream
// of their own):
// the file header, the preview, the header variables, the classes, every object of the
// database (control objects, table records, blocks with their entity chains, entities,
// dictionaries, layouts) through the same field descriptions the reader uses, and the object
// map, each part with its checksum and sentinels.
//
// Ownership: the writer borrows the database and the stream for the call; it does not change
// the database (extents and the update date are computed for the file only).

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "exchange/kit/db_database.h"
#include "exchange/kit/dxfout/dxf_writer.h"
#include "exchange/kit/od_stream.h"
#include "exchange/kit/od_version.h"

class OdDbDatabase;

// The records of the DWG file a drawing was read from that a save of its version and form may
// write as they came, in place of encoding their objects anew. A record is taken when the
// writer writes an object of the same kind under its handle and every object it names is
// written too; its class number is made the written file's.
struct OdDwgSourceRecords {
  // The file's record under `handle`, from its size to its checksum; empty: encoded anew.
  std::function<std::span<const uint8_t>(uint64_t handle)> record;
  // The DXF name of the file's class numbered `type` (500 on); empty when it has none.
  std::function<std::string(int type)> className;
  // True when the file has a record under `handle`: a reference to one it lacks stays as the
  // file had it.
  std::function<bool(uint64_t handle)> holds;
  // The file header's maintenance release, code page and the release of the program that
  // wrote it (-1: the writer's own).
  int maintenance = -1;
  int codePage = -1;
  int appRelease = -1, appMaintenance = -1;
  // Header references the kit keeps nothing of, by their place in the header's list.
  std::map<size_t, uint64_t> headerRefs;
};

struct OdDwgWriteOptions {
  int version = OdDb::vAC23;
  bool saveThumbnail = false;
  // The preview as a device-independent bitmap, the same hook the DXF writer has.
  OdDxfThumbnailSource thumbnail;
  // The update date written (Julian day); 0 takes the current time.
  double now = 0;
  // The source's records to keep (null: every object is encoded).
  const OdDwgSourceRecords* source = nullptr;
};

// What a whole record of a DWG file (from its size to its checksum) names: its type, its own
// handle and the references of its handle stream in order (absolute; 0 for null ones).
struct OdDwgRecordRefs {
  int type = 0;
  int typeCode = -1;   // from 2010, the two bits that say how the type is stored
  size_t dataAt = 0;   // where the record's data starts after its size fields
  size_t typeEnd = 0;  // the bit of the data where the type ends
  uint64_t self = 0;
  size_t selfEnd = 0;    // the bit after the record's own handle
  size_t handlesAt = 0;  // the bit where the handle stream starts
  std::vector<uint64_t> targets;
  std::vector<size_t> refAt;  // where each reference starts, then where the last ends
  size_t refsEnd = 0;
};
// False when the record does not hold together. `version` is the file's.
bool odDwgReadRecordRefs(std::span<const uint8_t> rec, int version, OdDwgRecordRefs& out);

// True when the writer can write `version` with `saveType`: DWG of the 2000, 2004, 2010, 2013
// and 2018 forms (not 2007, whose container differs).
bool odDwgCanWrite(int saveType, int version);

// The handle each object of `db` is written under in DWG: the file's (odDbWrittenHandles), or
// the file handle of a record kept from another reading.
OdDbWrittenHandles odDwgWrittenHandles(const OdDbDatabase& db);

// The file image of `db`. Raises eInvalidDwgVersion for a version the writer does not handle
// and eInvalidInput for a value no file can hold.
std::vector<uint8_t> odDwgFileImage(OdDbDatabase* db, const OdDwgWriteOptions& options);

// Writes `db` to `stream`; nothing is written when the image cannot be made.
void odWriteDwg(OdDbDatabase* db, OdStreamBuf* stream, const OdDwgWriteOptions& options);

// Writes `db` to `path` through odSaveFileSafely: the old file stays whole on any failure.
void odSaveDwgFile(OdDbDatabase* db, const OdString& path, const OdDwgWriteOptions& options);
