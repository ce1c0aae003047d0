// DWF files are untrusted: reading any bytes, as a single stream or as a package, must give
// a database or an OdError, never a crash, a hang or unbounded memory.

#include <cstddef>
#include <cstdint>

#include "exchange/kit/db_database.h"
#include "exchange/kit/dwf/dwf_import.h"
#include "exchange/kit/dwf/dwf_w2d.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_services.h"

namespace {

// Creates databases; its warnings go nowhere.
class Host : public OdDbHostAppServices {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Host host;
  try {
    OdDbDatabasePtr db = host.createDatabase(true, 1);
    OdDwfImportParams p;
    p.database = db.get();
    odImportDwfBuffer(p, data, size);
  } catch (const OdError&) {
  }
  try {
    OdW2dDocument doc;
    (void)odW2dRead(data, size, doc);
  } catch (const OdError&) {
  }
  return 0;
}
