// Plot style tables come with drawings and from other people's machines.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "exchange/kit/od_error.h"
#include "exchange/kit/plotstyle/od_plotstyle.h"

namespace {

void read_table(const uint8_t* data, size_t size) {
  try {
    OdPsPlotStyleTablePtr table = odReadPlotStyleTable(data, size);
    OdPsPlotStyleData d;
    for (uint32_t i = 0; i < table->plotStyleSize(); ++i) table->getPlotStyleDataAt(i, d);
  } catch (const OdError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr char kMagic[] = "PIAFILEVERSION_2.0,";
  if (size >= sizeof kMagic - 1 && std::memcmp(data, kMagic, sizeof kMagic - 1) == 0) {
    read_table(data, size);
    return 0;
  }
  // Anything else is taken as the table's text: deflated behind a header, so the fuzzer
  // reaches the parser, which it could not through zlib's checksum.
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> file(60, 0);
  static constexpr char kHead[] = "PIAFILEVERSION_2.0,CTBVER1,compress\r\npmzlibcodec";
  std::memcpy(file.data(), kHead, sizeof kHead - 1);
  uLongf packed = compressBound(uLong(size));
  file.resize(60 + packed);
  if (compress(file.data() + 60, &packed, data, uLong(size)) != Z_OK) return 0;
  file.resize(60 + packed);
  read_table(file.data(), file.size());
  return 0;
}
