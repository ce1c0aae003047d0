#pragma once

#include <cstdint>

// Result of every KRX stream and object read/write operation; 0 is success and callers stop at
// the first non-zero result. The values are part of the file reader's contract with hosts.
using GX_Result = int32_t;

// The kernel's result codes: name, number (fixed) and text, one line each.
#define GX_RESULT_CODES(X)                                                          \
  X(ok, 0, "No error")                                                              \
  X(waiting_for_data, 1, "Fewer bytes available than asked")                        \
  X(corrupt_data, 2, "Corrupt data")                                                \
  X(end_of_file, 3, "End of file")                                                  \
  X(read_error, 4, "Read error")                                                    \
  /* also "no object" from the object factory */                                    \
  X(out_of_memory, 5, "Out of memory")                                              \
  X(file_already_open, 6, "A file is already open")                                 \
  X(no_file_open, 7, "No file is open")                                             \
  X(write_error, 8, "Write error")                                                  \
  X(open_failed, 9, "The file cannot be opened")                                    \
  X(internal_error, 10, "Internal error")                                           \
  X(not_krx_file, 11, "Not a KRX file")                                             \
  X(end_of_file_record, 16, "End of file record")                                   \
  X(usage_error, 18, "Usage error")                                                 \
  X(end_of_compressed_data, 19, "End of compressed data")                           \
  /* a whole-file load met damage after the header: what came before it was kept */ \
  X(read_with_losses, 20, "Read with losses")

namespace gx_result {
#define GX_RESULT_CONSTANT(name, code, text) constexpr GX_Result name = code;
GX_RESULT_CODES(GX_RESULT_CONSTANT)
#undef GX_RESULT_CONSTANT
}  // namespace gx_result

// The text of a result code ("Corrupt data"); an empty string for a number without a name.
constexpr const char* gx_result_text(GX_Result r) {
  switch (r) {
#define GX_RESULT_TEXT(name, code, text) \
  case code: return text;
    GX_RESULT_CODES(GX_RESULT_TEXT)
#undef GX_RESULT_TEXT
    default: return "";
  }
}

// Evaluates a GX_Result expression and returns it from the calling function unless it is ok.
#define GX_TRY(expr)                                            \
  do {                                                          \
    const GX_Result gx_try_result_ = (expr);                    \
    if (gx_try_result_ != gx_result::ok) return gx_try_result_; \
  } while (0)
