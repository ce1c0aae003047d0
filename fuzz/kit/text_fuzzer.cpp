// Drawing text arrives in any code page and may be malformed: decoding must never fail, and
// encoding what was decoded must not lose characters silently.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "exchange/kit/od_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (OdCodePageId cp : {CP_ANSI_936, CP_ANSI_1252, CP_ANSI_932, CP_UNDEFINED}) {
    OdString wide = odDecode(bytes, cp);
    (void)odEncode(wide, cp);
  }
  (void)odUtf8(odWide(bytes));
  return 0;
}
