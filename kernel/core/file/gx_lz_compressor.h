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
  struct Entry;

  void add_to_history(uint8_t byte, bool literal);
  void unlink_entry(int e);
  // Ring index -> distance from that entry to the history's end (1..kHistorySize).
  int distance_of(int e) const;
  // Bytes of pending input equal to the history from entry e on, counting from `from` bytes
  // already known to agree.
  void match_length(int e, int& length, bool& reached_end, int from = 0) const;
  // Walks the chain from entry e (inclusive); updates the current match.
  void search_from(int e);
  GX_Result write_match_token();
  GX_Result write_literal_token();
  GX_Result write_plain(const uint8_t* bytes, int n);
  GX_Result make_literal();
  GX_Result run();
  int pending_count() const { return static_cast<int>(pending_.size() - pending_first_); }
  uint8_t pending_at(int i) const { return pending_[pending_first_ + i]; }
  void drop_pending(int n);

  GX_File_IO& stream_;
  bool started_ = false;
  GX_Result error_ = gx_result::ok;

  // History ring with hash chains: each linked entry sits in the chain of the hash of the four
  // bytes starting at it, newest first.
  std::unique_ptr<uint8_t[]> hist_byte_;
  std::unique_ptr<int32_t[]> chain_next_;  // older neighbour in the chain, -1 for none
  std::unique_ptr<int32_t[]> chain_prev_;  // newer neighbour, -1 when the entry is the head
  std::unique_ptr<uint16_t[]> hash_of_;
  std::unique_ptr<uint8_t[]> linked_;
  std::unique_ptr<int32_t[]> heads_;
  int64_t hist_end_ = 0;  // bytes ever added
  int hist_size_ = 0;

  std::vector<uint8_t> pending_;  // input not coded yet, from pending_first_
  size_t pending_first_ = 0;
  std::vector<uint8_t> literals_;

  int match_ = -1;  // current match's ring index, -1 for none
  int match_len_ = 3;
  bool match_reached_end_ = false;
  int candidates_ = 0;
};
