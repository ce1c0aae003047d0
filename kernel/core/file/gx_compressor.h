#pragma once

// Abstract compressor and decompressor of a KRX stream's compressed section. The stream owns
// at most one of each; both work on the plain bytes of the file below the stream's buffering.

#include "kernel/core/gx_result.h"
#include "kernel/zykern_export.h"

class ZYKERN_API GX_Compressor {
 public:
  virtual ~GX_Compressor() = default;
  // Writes the section's opening marker and primes the history.
  virtual GX_Result start() = 0;
  // Codes everything still pending and writes the section's end.
  virtual GX_Result stop() = 0;
  virtual GX_Result compress(int n, const void* data) = 0;
};

class ZYKERN_API GX_Decompressor {
 public:
  virtual ~GX_Decompressor() = default;
  virtual GX_Result start() = 0;
  // Delivers up to n bytes into buffer; got is how many. gx_result::end_of_compressed_data
  // when the section ended before n bytes were delivered.
  virtual GX_Result decompress(int n, int& got, void* buffer) = 0;
};
