// Plot style tables come with drawings and from other people's machines.

#include <cstddef>
#include <cstdint>

#include "exchange/kit/od_error.h"
#include "exchange/kit/plotstyle/od_plotstyle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    OdPsPlotStyleTablePtr table = odReadPlotStyleTable(data, size);
    OdPsPlotStyleData d;
    for (uint32_t i = 0; i < table->plotStyleSize(); ++i) table->getPlotStyleDataAt(i, d);
  } catch (const OdError&) {
  }
  return 0;
}
