// Hatch-pattern files come from the support folder and may be damaged or hostile.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "exchange/kit/od_hatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::map<OdString, OdHatchPattern> table;
  OdHatchPatternManager::parsePatternFile(
      std::string_view(reinterpret_cast<const char*>(data), size), table);
  return 0;
}
