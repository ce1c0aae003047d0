#pragma once

// The text source form of shape and font files (SHP): header lines "*number,bytes,name"
// followed by comma-separated definition bytes, compiled here into the shape bytes of the
// binary form, so that both forms are drawn by the same interpreter. Comments run from ';'
// to the line end; numbers with a leading zero are hexadecimal.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/zykern_export.h"

struct ZYKERN_API GX_Shp_Shape {
  uint32_t number = 0;
  std::string name;
  // The compiled definition bytes (the terminating zero included).
  std::vector<uint8_t> bytes;
  // The definition text as written (lines joined).
  std::string source;
};

// The shape numbers a definition text calls with code 7, in order.
ZYKERN_API std::vector<uint32_t> gx_shp_subshape_calls(std::string_view source, bool wide);

struct ZYKERN_API GX_Shp_Source {
  enum Kind { shapes = 0, bigfont = 1, unifont = 3 };
  // Caps against hostile input: source size and shape count.
  static constexpr size_t kMaxText = 64u << 20;
  static constexpr size_t kMaxShapes = 70000;

  Kind kind = shapes;
  // Escape-byte ranges of a big font ("*BIGFONT count,ranges,start,end,...").
  std::vector<uint16_t> ranges;
  std::vector<GX_Shp_Shape> shapes_;
  // The first problem met, with its line number; empty when the whole text compiled.
  std::string error;
  int error_line = 0;

  // Code 7 takes a two-byte shape number in big fonts and Unicode fonts.
  bool wide_subshapes() const { return kind != shapes; }
  // The font information record (number 0), or null.
  const GX_Shp_Shape* info() const;

  // Parses and compiles `text`. False when nothing usable was found (no shape at all); a
  // shape whose bytes do not compile is left out and noted in `error`.
  bool parse(std::string_view text);
};
