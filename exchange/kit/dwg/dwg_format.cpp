/*
 * Thin adapters give the DWG reader and writer the signatures the format registry takes, and one
 * call hands both over.
 */
#include "exchange/kit/dwg/dwg_format.h"

#include "exchange/kit/db_file_formats.h"
#include "exchange/kit/dwg/dwg_reader.h"
#include "exchange/kit/dwg/dwg_writer.h"

namespace {

OdDbDatabasePtr readDwg(OdDbHostAppServices* host, const uint8_t* data, size_t size) {
  return odDwgReadBuffer(host, data, size);
}

void writeDwg(OdDbDatabase* db, OdStreamBuf* stream, const OdDbWriteRequest& request) {
  OdDwgWriteOptions opt;
  // Only these two settings come from the request; anything else in `opt` keeps its default.
  opt.version = request.version;
  opt.saveThumbnail = request.saveThumbnail;
  odWriteDwg(db, stream, opt);
}

}  // namespace

void odDwgRegisterFormat() {
  odDbRegisterReader({"DWG", ".dwg", odDwgLooksLike, readDwg});
  // Save types go in as a bit mask, hence the shift.
  odDbRegisterWriter({"DWG", 1u << OdDb::kDwg, writeDwg});
}
