#pragma once

// The container of DWG 2007 files (AC1021): a file header and pages protected by
// Reed-Solomon code words stored interleaved, a compression of their own, and page and
// section maps of 64-bit fields. The named sections it yields are the same as the 2004
// container's, so the rest of the reader does not tell the two apart.
//
// Ownership: the container copies what it decodes; the file's bytes are only borrowed while
// it is built.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "exchange/kit/dwg/dwg_r2004.h"

// Expands a stream of the 2007 compression into `out`, which holds `outSize` bytes at most.
// Returns the bytes written, or -1 when the stream reads or refers outside its bounds or
// would write more than `outSize`.
long odDwgDecompress2007(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize);

// The data bytes of `blocks` code words stored interleaved (byte k of word i at
// k * blocks + i), `dataBytes` of each; the check bytes are not used. Empty when `inSize`
// cannot hold them.
std::vector<uint8_t> odDwgDeinterleave(const uint8_t* in, size_t inSize, size_t blocks,
                                       size_t dataBytes);

class DwgContainer2007 : public DwgContainer2004 {
 public:
  // Reads the header, the maps and every section. A container that cannot be read raises
  // eFilerError or eUnexpectedEndOfFile; a drawing with encrypted sections raises
  // ePasswordNeeded. Pages that cannot be read are added to `warnings`.
  DwgContainer2007(const uint8_t* data, size_t size, std::vector<std::string>& warnings);
};
