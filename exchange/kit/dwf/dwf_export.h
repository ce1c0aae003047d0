#pragma once

// The kit's DWF writer: a database's model space drawn as a 2-D graphics stream (W2D), saved
// as a single-stream DWF (versions 0.42 and 0.55) or as a DWF 6 package (a ZIP holding a
// manifest, a section descriptor and the stream).
//
// The stream is a plot, not a drawing: block references, dimensions and hatch boundaries are
// drawn as their pieces, curves the format lacks as polylines, and only entities on layers
// that are on and thawed appear.

#include <array>
#include <cstdint>
#include <string>

#include "exchange/kit/od_string.h"

class OdDbDatabase;

struct OdDwfExportParams {
  OdDbDatabase* database = nullptr;
  OdString fileName;  // UTF-16, as every kit path
  // Paper in thousandths of an inch.
  double paperWidth = 36000, paperHeight = 24000;
  // Opcode form: 0 compact binary (16-bit deltas where they fit), 1 binary, 2 readable ASCII.
  int format = 2;
  // 42 or 55: a single-stream file of that version; 600: a DWF 6 package.
  int version = 600;
  uint32_t background = 0xFFFFFF;  // 0xRRGGBB
  // The stream's colour map (0xRRGGBB); odDwfWhitePalette() when not set.
  bool hasPalette = false;
  std::array<uint32_t, 256> palette{};
  // The caller's option flags and texts; the writer keeps them but draws the same either way.
  std::array<bool, 8> options{true, false, false, false, false, false, true, true};
  OdString title, author, subject, keywords;
};

// The colour-index palette for a white page: index 0 white, 7 black, 8 and 9 greys, the rest
// the standard values.
const std::array<uint32_t, 256>& odDwfWhitePalette();

// The file's bytes. A format or version the writer lacks raises eInvalidInput or
// eInvalidDwgVersion before anything is drawn.
std::string odDwfBytes(const OdDwfExportParams& params);

// Writes the file through odSaveFileSafely: a failure leaves an existing file as it was.
void odExportDwf(const OdDwfExportParams& params);
