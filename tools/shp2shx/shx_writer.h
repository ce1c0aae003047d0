#pragma once

// Writes compiled shape sources in the binary SHX layouts: shape fonts and shape files,
// big fonts with their escape ranges, and Unicode fonts.

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/text/gx_shp_source.h"

// The SHX bytes of a compiled source; false (with `error`) when a shape does not fit the
// layout.
bool write_shx(const GX_Shp_Source& src, std::vector<uint8_t>& out, std::string& error);

// Compiles the SHP file `in` into the SHX file `out`; false with a message naming the line.
bool compile_shp_file(const std::string& in, const std::string& out, std::string& error);
