#pragma once

// Plot style tables (".ctb" colour-dependent, ".stb" named): a 60-byte header, then a zlib
// stream holding a nested text of name=value lines and name{ ... } blocks. The kit's
// "PlotStyleServices" module loads them.

#include <cstdint>
#include <string>
#include <vector>

#include "exchange/kit/od_rx.h"
#include "exchange/kit/od_stream.h"

// One style as the kit hands it out.
class OdPsPlotStyleData {
 public:
  // 0x00RRGGBB: red in bits 16 to 23.
  uint32_t color() const { return color_; }
  // Bit 1 dithering, bit 2 greyscale, bit 4 the style's own colour.
  int colorPolicy() const { return colorPolicy_; }
  // Index into the lineweight list the printing side builds: 0 means the object's own
  // width, k + 1 the table's lineweight k.
  double lineweight() const { return lineweight_; }
  const std::string& name() const { return name_; }

  uint32_t color_ = 0;
  int colorPolicy_ = 1;
  double lineweight_ = 0;
  std::string name_;
};

class OdPsPlotStyleTable : public OdRxObject {
  ODRX_DECLARE_MEMBERS(OdPsPlotStyleTable);
  uint32_t plotStyleSize() const { return uint32_t(styles_.size()); }
  // Raises eInvalidIndex past the end.
  void getPlotStyleDataAt(uint32_t index, OdPsPlotStyleData& data) const;
  // Lineweights in millimetres, in table order.
  uint32_t lineweightSize() const { return uint32_t(lineweights_.size()); }
  double getLineweightAt(uint32_t index) const;
  bool isAciTableAvailable() const { return aci_; }

  std::vector<OdPsPlotStyleData> styles_;
  std::vector<double> lineweights_;
  bool aci_ = false;
};
using OdPsPlotStyleTablePtr = OdSmartPtr<OdPsPlotStyleTable>;

class OdPsPlotStyleServices : public OdRxModule {
  ODRX_DECLARE_MEMBERS(OdPsPlotStyleServices);
  // Loads a table from the rest of `stream`. A damaged or hostile file raises
  // eInvalidInput (header, sizes, nesting) or eDecompressionError (the zlib stream).
  virtual OdPsPlotStyleTablePtr loadPlotStyleTable(OdStreamBuf* stream);
};

// The module's entry point for the built-in module table.
OdRxModule* odPlotStyleServicesEntry();

// The same from bytes, for tests and fuzzing.
OdPsPlotStyleTablePtr odReadPlotStyleTable(const uint8_t* data, size_t size);
