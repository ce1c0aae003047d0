#pragma once

// The 2-D graphics stream of DWF files (W2D): a flat list of drawing primitives in 32-bit
// logical coordinates, with the layers, colour map and units transform that go with them,
// written as readable ASCII opcodes, binary opcodes or compact binary opcodes, and read back
// from any mix of the three.
//
// Reading is a parser of untrusted input: every operand is checked against the bytes left,
// counts against caps, and an opcode the reader does not know ends the reading with a warning
// (what was read before it is kept).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct OdW2dPoint {
  int32_t x = 0, y = 0;
  bool operator==(const OdW2dPoint&) const = default;
};

// An indexed colour (into the stream's colour map) or an RGBA colour.
struct OdW2dColor {
  bool indexed = true;
  uint8_t index = 7;
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const OdW2dColor&) const = default;
};

// Angles are in 65536ths of a full turn, counter-clockwise from the x axis.
struct OdW2dPrim {
  enum Kind { kLine, kPolyline, kPolygon, kCircle, kArc, kEllipse, kText };
  Kind kind = kLine;
  int layer = 0;  // the file's layer number
  OdW2dColor color;
  std::vector<OdW2dPoint> pts;  // line: 2; polylines and polygons: 2 or more; others: the centre
  uint32_t radius = 0;          // circle, arc; ellipse: horizontal radius
  uint32_t radius2 = 0;         // ellipse: vertical radius
  uint16_t start = 0, end = 0;  // arc, elliptical arc (equal for a whole ellipse)
  uint16_t tilt = 0;            // ellipse
  int32_t height = 0;           // text
  int32_t rotation = 0;         // text
  std::u16string text;
};

struct OdW2dLayer {
  int number = 0;
  std::u16string name;
};

struct OdW2dDocument {
  std::vector<OdW2dLayer> layers;  // in order of first use
  std::vector<OdW2dPrim> prims;
  bool hasColorMap = false;
  std::array<uint32_t, 256> colorMap{};  // 0xAARRGGBB
  // Application units to logical coordinates, row-vector form (translation in m[12], m[13]).
  bool hasUnits = false;
  std::array<double, 16> units{};
  std::string unitsName;
  std::vector<std::string> warnings;
};

enum class OdW2dEncoding { kCompactBinary = 0, kBinary = 1, kAscii = 2 };

// The stream's file header ("(DWF V00.55)", "(W2D V06.00)"), its opcodes and the trailer.
std::string odW2dWrite(const OdW2dDocument& doc, OdW2dEncoding enc, const std::string& header);

// Reads a stream that starts with a "(DWF V" or "(W2D V" header. A missing header raises
// eUnknownFileType; damage after it ends the reading with a warning in `doc.warnings`.
// Returns the header's version (55 for "00.55", 600 for "06.00").
int odW2dRead(const uint8_t* data, size_t size, OdW2dDocument& doc);
// The bytes a primitive counts against DwfReadLimits::kMaxBuiltBytes.
size_t odW2dBuiltBytes(const OdW2dPrim& prim);

// True when `data` starts with a DWF or W2D header; `version` receives its version.
bool odW2dHeader(const uint8_t* data, size_t size, const char* tag, int* version);
