#pragma once

// GX_LZ_Compressor: the LZ coder of a KRX stream's compressed section. Its match search is part
// of the format's contract (files must come out byte for byte as other writers make them), so
// the search limits below are not tuning knobs. Borrows the stream; owns its history and
// pending data.
//
// Token: control byte (high nibble match code, low nibble literal code), a literal-count
// extension when the literal code is 15, the literals, a match-length extension when the
// match code is 15, and a 16-bit little-endian offset (distance - 1) when there is a match.

#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/core/file/gx_compressor.h"

class GX_File_IO;

class ZYKERN_API GX_LZ_Compressor : public GX_Compressor {
 public:
  static constexpr int kHistorySize = 65536;
  static constexpr int kMaxMatch = 273;
  static constexpr int kMaxLiterals = 270;
  static constexpr int kMaxCandidates = 64;

  explicit GX_LZ_Compressor(GX_File_IO& stream);
  ~GX_LZ_Compressor() override;

  GX_Result start() override;
  GX_Result stop() override;
  GX_Result compress(int n, const void* data) override;

  bool started() const { return started_; }

 private:
  // One history entry: how far back the previous entry of the same hash lies (0 for none or
  // one that left the window) and the four bytes the entry starts with.
  struct Link {
    uint32_t back;
    uint32_t tag;
  };

  // The per-byte helpers below are kept out of the export table so calls to them are direct
  // and can be inlined.
  [[gnu::visibility("hidden")]] void add_to_history(uint8_t byte);
  [[gnu::visibility("hidden")]] void add_run(const uint8_t* bytes, int n);
  // The entry before position p in its chain, -1 when there is none in the window.
  [[gnu::visibility("hidden")]] int64_t older(int64_t p) const;
  // The newest entry of hash h, -1 when there is none in the window.
  int64_t head(int h) const {
    const int64_t p = heads_[h];
    return p >= 0 && p >= hist_end_ - kHistorySize ? p : -1;
  }
  // Walks the chain from position p (inclusive); updates the current match.
  [[gnu::visibility("hidden")]] void search_from(int64_t p);
  GX_Result write_match_token();
  GX_Result write_literal_token();
  // Adds to the gathered output; it reaches the file in large pieces.
  [[gnu::visibility("hidden")]] GX_Result write_plain(const uint8_t* bytes, int n);
  GX_Result flush_output();
  [[gnu::visibility("hidden")]] GX_Result make_literal();
  GX_Result run();
  int pending_count() const { return static_cast<int>(pending_.size() - pending_first_); }
  const uint8_t* pending() const { return pending_.data() + pending_first_; }
  [[gnu::visibility("hidden")]] void drop_pending(int n);

  GX_File_IO& stream_;
  bool started_ = false;
  GX_Result error_ = gx_result::ok;

  // History ring with hash chains over absolute positions: each entry is in the chain of the
  // hash of the four bytes starting at it, newest first. An entry stays valid while it is
  // inside the window, so nothing is unlinked when the ring wraps.
  std::unique_ptr<uint8_t[]> hist_byte_;
  std::unique_ptr<Link[]> links_;
  std::unique_ptr<int64_t[]> heads_;  // newest entry of each hash, -1 for none
  int64_t hist_end_ = 0;  // bytes ever added
  uint32_t last4_ = 0;    // the last four bytes added, the newest in the high bits

  std::vector<uint8_t> pending_;  // input not coded yet, from pending_first_
  size_t pending_first_ = 0;
  std::vector<uint8_t> literals_;
  std::vector<uint8_t> out_;  // coded bytes not yet written

  int64_t match_ = -1;  // current match's position, -1 for none
  int match_len_ = 3;
  bool match_reached_end_ = false;
  int candidates_ = 0;
};
