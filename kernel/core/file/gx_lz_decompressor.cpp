/*
 * Decodes LZ tokens with a resumable state machine: decompress runs one stage at a time, and the
 * stage, remaining counts and offset live in members, so a call can stop inside a token and the
 * next one picks up there. Literals are read from the stream and matches are copied from a 64 KiB
 * ring, and both are appended to that ring as they are delivered. start must succeed before
 * decompress, since it allocates the ring and loads the seed.
 */
#include "kernel/core/file/gx_lz_decompressor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/file/gx_krx_seed.h"

namespace {
constexpr int kRingMask = GX_LZ_Decompressor::kHistorySize - 1;
}  // namespace

GX_LZ_Decompressor::GX_LZ_Decompressor(GX_File_IO& stream) : stream_(stream) {}

GX_LZ_Decompressor::~GX_LZ_Decompressor() = default;

GX_Result GX_LZ_Decompressor::start() {
  if (!hist_) {
    hist_.reset(new (std::nothrow) uint8_t[kHistorySize]);
    if (!hist_) return gx_result::out_of_memory;
  }
  // A restart keeps the ring; old bytes left in it cannot be reached, because offsets are checked
  // against hist_size_, which begins again at zero and then counts the seed.
  hist_end_ = 0;
  hist_size_ = 0;
  stage_ = kControl;
  literals_ = 0;
  match_len_ = 0;
  match_code_ = 0;
  offset_ = 0;
  append_history(gx_krx_history_seed(), kKrxHistorySeedSize);
  return gx_result::ok;
}

void GX_LZ_Decompressor::append_history(const uint8_t* bytes, int n) {
  while (n > 0) {
    const int at = static_cast<int>(hist_end_ & kRingMask);
    // Splits at the ring's end: 10 bytes at index 65530 go in as 6, then 4 at index 0.
    const int k = std::min(n, kHistorySize - at);
    std::memcpy(hist_.get() + at, bytes, static_cast<size_t>(k));
    bytes += k;
    n -= k;
    hist_end_ += k;
    hist_size_ = std::min(hist_size_ + k, kHistorySize);
  }
}

void GX_LZ_Decompressor::copy_history(int64_t distance, uint8_t* out, int n) const {
  const int from = static_cast<int>((hist_end_ - distance) & kRingMask);
  const int k = std::min(n, kHistorySize - from);
  std::memcpy(out, hist_.get() + from, static_cast<size_t>(k));
  if (k < n) std::memcpy(out + k, hist_.get(), static_cast<size_t>(n - k));
}

GX_Result GX_LZ_Decompressor::read_byte(uint8_t& b) {
  // Control bytes come one at a time: take them from the stdio buffer directly, with the
  // outcomes of a one-byte read.
  auto* f = static_cast<FILE*>(stream_.stream_user_data());
  if (!f) return gx_result::no_file_open;
  if (feof_unlocked(f)) return gx_result::end_of_file;
  const int c = getc_unlocked(f);
  if (c == EOF) return gx_result::read_error;
  b = static_cast<uint8_t>(c);
  return gx_result::ok;
}

GX_Result GX_LZ_Decompressor::decompress(int n, int& got, void* buffer) {
  got = 0;
  if (!hist_) return gx_result::internal_error;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  while (got < n) {
    switch (stage_) {
      case kControl: {
        uint8_t c = 0;
        GX_TRY(read_byte(c));
        if (c == 0) {
          stream_.set_data_decompression(0);
          return gx_result::end_of_compressed_data;
        }
        // For 0x2F the literal code is 15 and the match code 2: the extension byte then gives 15
        // to 270 literals, and the match is 2 + 3 = 5 bytes long.
        literals_ = c & 0x0F;
        match_code_ = c >> 4;
        stage_ = literals_ == 0 ? kDecideMatch : literals_ == 15 ? kLiteralExtension : kCopyLiterals;
        break;
      }
      case kLiteralExtension: {
        uint8_t b = 0;
        GX_TRY(read_byte(b));
        literals_ += b;
        stage_ = kCopyLiterals;
        break;
      }
      case kCopyLiterals: {
        int want = std::min(literals_, n - got);
        int g = 0;
        GX_Result r = want > 0 ? GX_File_IO::default_read(stream_, want, g, out + got) : 0;
        // Bytes delivered along with an error are counted first, so the token stays in step with
        // the stream when the next call resumes.
        if (g > 0) {
          append_history(out + got, g);
          got += g;
          literals_ -= g;
        }
        if (r) return r;
        if (want > 0 && g == 0) return gx_result::waiting_for_data;
        if (literals_ == 0) stage_ = kDecideMatch;
        break;
      }
      case kDecideMatch:
        if (match_code_ == 0) {
          stage_ = kControl;
        } else if (match_code_ == 15) {
          match_len_ = 18;
          stage_ = kMatchExtension;
        } else {
          match_len_ = match_code_ + 3;
          stage_ = kOffsetLow;
        }
        break;
      case kMatchExtension: {
        uint8_t b = 0;
        GX_TRY(read_byte(b));
        match_len_ += b;
        stage_ = kOffsetLow;
        break;
      }
      case kOffsetLow: {
        uint8_t b = 0;
        GX_TRY(read_byte(b));
        offset_ = b;
        stage_ = kOffsetHigh;
        break;
      }
      case kOffsetHigh: {
        uint8_t b = 0;
        GX_TRY(read_byte(b));
        offset_ |= b << 8;
        // A reference before the oldest byte held is damage, never a valid file.
        if (offset_ >= hist_size_) return gx_result::corrupt_data;
        stage_ = kCopyMatch;
        break;
      }
      case kCopyMatch: {
        // In pieces no longer than the distance, so a match overlapping its own output
        // repeats it instead of reading bytes not yet produced.
        const int64_t distance = offset_ + 1;
        const int count = std::min(match_len_, n - got);
        for (int done = 0; done < count;) {
          // Distance 3 and 8 bytes give pieces of 3, 3 and 2; each is appended before the next
          // copy, so the fixed distance slides onto fresh bytes.
          const int k = static_cast<int>(std::min<int64_t>(count - done, distance));
          copy_history(distance, out + got, k);
          append_history(out + got, k);
          got += k;
          done += k;
        }
        match_len_ -= count;
        if (match_len_ == 0) stage_ = kControl;
        break;
      }
    }
  }
  return gx_result::ok;
}
