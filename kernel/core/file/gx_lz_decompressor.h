#pragma once

// GX_LZ_Decompressor: decodes a KRX compressed section in stages, so a read that runs out of
// data can be continued by the next call. Offsets from the file are checked against the
// history; a reference before its start is corrupt data. Borrows the stream; owns its history.

#include <cstdint>
#include <memory>

#include "kernel/core/file/gx_compressor.h"

class GX_File_IO;

class ZYKERN_API GX_LZ_Decompressor : public GX_Decompressor {
 public:
  static constexpr int kHistorySize = 65536;

  explicit GX_LZ_Decompressor(GX_File_IO& stream);
  ~GX_LZ_Decompressor() override;

  GX_Result start() override;
  GX_Result decompress(int n, int& got, void* buffer) override;

  // An upper bound of the bytes the section can still deliver from what is already decoded
  // into the current token (remaining literals or match bytes).
  int64_t pending_output() const { return literals_ + match_len_; }

 private:
  enum Stage : int32_t {
    kCopyLiterals = 0,
    kControl = 1,
    kDecideMatch = 2,
    kLiteralExtension = 3,
    kMatchExtension = 4,
    kOffsetLow = 5,
    kOffsetHigh = 6,
    kCopyMatch = 7,
  };

  void append_history(const uint8_t* bytes, int n);
  // n bytes of history starting `distance` bytes before its end (n <= distance).
  void copy_history(int64_t distance, uint8_t* out, int n) const;
  GX_Result read_byte(uint8_t& b);

  GX_File_IO& stream_;
  Stage stage_ = kControl;
  int match_code_ = 0;
  int literals_ = 0;
  int match_len_ = 0;
  int offset_ = 0;
  std::unique_ptr<uint8_t[]> hist_;
  int64_t hist_end_ = 0;
  int hist_size_ = 0;
};
