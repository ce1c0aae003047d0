#pragma once

#include <cstdint>

// Result of every KRX stream and object read/write operation; 0 is success and callers stop at
// the first non-zero result. The values are part of the file reader's contract with hosts.
using GX_Result = int32_t;

namespace gx_result {
constexpr GX_Result ok = 0;
constexpr GX_Result waiting_for_data = 1;  // fewer bytes available than asked
constexpr GX_Result corrupt_data = 2;
constexpr GX_Result end_of_file = 3;
constexpr GX_Result read_error = 4;
constexpr GX_Result out_of_memory = 5;  // also "no object" from the object factory
constexpr GX_Result file_already_open = 6;
constexpr GX_Result no_file_open = 7;
constexpr GX_Result write_error = 8;
constexpr GX_Result open_failed = 9;
constexpr GX_Result internal_error = 10;
constexpr GX_Result not_krx_file = 11;
constexpr GX_Result end_of_file_record = 16;
constexpr GX_Result usage_error = 18;
constexpr GX_Result end_of_compressed_data = 19;
// A whole-file load met damage after the header: what came before it was kept.
constexpr GX_Result read_with_losses = 20;
}  // namespace gx_result
