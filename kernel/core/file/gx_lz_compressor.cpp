#include "kernel/core/file/gx_lz_compressor.h"

#include <algorithm>
#include <new>

#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/file/gx_krx_seed.h"

namespace {

constexpr int kRingMask = GX_LZ_Compressor::kHistorySize - 1;
constexpr int kHashCount = 65536;

inline int hash4(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return b0 ^ ((b1 ^ ((b2 ^ (b3 * 8)) * 4)) * 8);
}

template <typename T>
std::unique_ptr<T[]> make_array(int n) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

}  // namespace

GX_LZ_Compressor::GX_LZ_Compressor(GX_File_IO& stream) : stream_(stream) {}

GX_LZ_Compressor::~GX_LZ_Compressor() = default;

GX_Result GX_LZ_Compressor::write_plain(const uint8_t* bytes, int n) {
  if (error_) return error_;
  error_ = GX_File_IO::default_write(stream_, n, bytes);
  return error_;
}

GX_Result GX_LZ_Compressor::start() {
  if (!hist_byte_) {
    hist_byte_ = make_array<uint8_t>(kHistorySize);
    chain_next_ = make_array<int32_t>(kHistorySize);
    chain_prev_ = make_array<int32_t>(kHistorySize);
    hash_of_ = make_array<uint16_t>(kHistorySize);
    linked_ = make_array<uint8_t>(kHistorySize);
    heads_ = make_array<int32_t>(kHashCount);
    if (!hist_byte_ || !chain_next_ || !chain_prev_ || !hash_of_ || !linked_ || !heads_) {
      hist_byte_.reset();
      return gx_result::out_of_memory;
    }
  }
  std::fill_n(heads_.get(), kHashCount, -1);
  std::fill_n(linked_.get(), kHistorySize, 0);
  hist_end_ = 0;
  hist_size_ = 0;
  pending_.clear();
  pending_first_ = 0;
  literals_.clear();
  match_ = -1;
  match_len_ = 3;
  match_reached_end_ = false;
  error_ = gx_result::ok;

  // The marker is a binary record; a stream limited to text cannot carry a compressed
  // section at all, so refuse instead of writing tokens nobody could find.
  if (!stream_.heuristics().allow_binary_data()) return gx_result::usage_error;
  const uint8_t marker[7] = {0x7B, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00};
  if (GX_Result r = write_plain(marker, 7)) return r;

  candidates_ = 0;
  started_ = true;
  const uint8_t* seed = gx_krx_history_seed();
  int from = stream_.heuristics().target_version() <= 36 ? kKrxSeedKeywordBytes : 0;
  for (int i = from; i < kKrxHistorySeedSize; ++i) add_to_history(seed[i], false);
  return gx_result::ok;
}

void GX_LZ_Compressor::unlink_entry(int e) {
  if (!linked_[e]) return;
  int next = chain_next_[e];
  int prev = chain_prev_[e];
  if (prev >= 0)
    chain_next_[prev] = next;
  else
    heads_[hash_of_[e]] = next;
  if (next >= 0) chain_prev_[next] = prev;
  linked_[e] = 0;
}

void GX_LZ_Compressor::add_to_history(uint8_t byte, bool literal) {
  int idx = static_cast<int>(hist_end_ & kRingMask);
  if (hist_size_ == kHistorySize) {
    unlink_entry(idx);  // the oldest entry shares the slot of the new one
    --hist_size_;
  }
  hist_byte_[idx] = byte;
  ++hist_end_;
  ++hist_size_;
  if (hist_size_ > 3) {
    int e = static_cast<int>((hist_end_ - 4) & kRingMask);
    int h = hash4(hist_byte_[e], hist_byte_[(e + 1) & kRingMask], hist_byte_[(e + 2) & kRingMask],
                  hist_byte_[(e + 3) & kRingMask]);
    int head = heads_[h];
    chain_next_[e] = head;
    chain_prev_[e] = -1;
    if (head >= 0) chain_prev_[head] = e;
    heads_[h] = e;
    hash_of_[e] = static_cast<uint16_t>(h);
    linked_[e] = 1;
  }
  if (literal) literals_.push_back(byte);
}

int GX_LZ_Compressor::distance_of(int e) const {
  return static_cast<int>((hist_end_ - 1 - e) & kRingMask) + 1;
}

void GX_LZ_Compressor::match_length(int e, int& length, bool& reached_end, int from) const {
  const int avail_history = distance_of(e);
  const int avail_pending = pending_count();
  const uint8_t* pend = pending_.data() + pending_first_;
  int len = from;
  reached_end = false;
  for (;;) {
    if (len >= kMaxMatch) break;
    if (len >= avail_pending) {
      reached_end = true;
      break;
    }
    if (len >= avail_history) break;
    if (pend[len] != hist_byte_[(e + len) & kRingMask]) break;
    ++len;
  }
  length = len;
}

void GX_LZ_Compressor::search_from(int e) {
  for (; e >= 0; e = chain_next_[e]) {
    int len = 0;
    bool reached = false;
    match_length(e, len, reached);
    if (len > match_len_ || (reached && len >= match_len_ && len > 3)) {
      match_ = e;
      match_len_ = len;
      match_reached_end_ = reached;
    }
    if (reached) return;
    if (++candidates_ > kMaxCandidates) return;
  }
}

GX_Result GX_LZ_Compressor::write_literal_token() {
  int count = static_cast<int>(literals_.size());
  if (count == 0) return gx_result::ok;
  uint8_t head[2];
  int h = 0;
  head[h++] = static_cast<uint8_t>(std::min(count, 15));
  if (count >= 15) head[h++] = static_cast<uint8_t>(count - 15);
  GX_Result r = write_plain(head, h);
  if (!r) r = write_plain(literals_.data(), count);
  literals_.clear();
  return r;
}

GX_Result GX_LZ_Compressor::write_match_token() {
  int lit = static_cast<int>(literals_.size());
  int lit_code = std::min(lit, 15);
  int match_code = std::min(match_len_ - 3, 15);
  uint8_t buf[2 + kMaxLiterals + 3];
  int n = 0;
  buf[n++] = static_cast<uint8_t>((match_code << 4) | lit_code);
  if (lit_code == 15) buf[n++] = static_cast<uint8_t>(lit - 15);
  std::copy(literals_.begin(), literals_.end(), buf + n);
  n += lit;
  if (match_code == 15) buf[n++] = static_cast<uint8_t>(match_len_ - 18);
  int offset = distance_of(match_) - 1;
  buf[n++] = static_cast<uint8_t>(offset & 0xFF);
  buf[n++] = static_cast<uint8_t>(offset >> 8);
  literals_.clear();
  GX_Result r = write_plain(buf, n);
  for (int i = 0; i < match_len_; ++i) add_to_history(pending_at(i), false);
  drop_pending(match_len_);
  match_ = -1;
  match_len_ = 3;
  match_reached_end_ = false;
  return r;
}

void GX_LZ_Compressor::drop_pending(int n) {
  pending_first_ += n;
  if (pending_first_ == pending_.size()) {
    pending_.clear();
    pending_first_ = 0;
  } else if (pending_first_ > 65536 && pending_first_ * 2 > pending_.size()) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pending_first_));
    pending_first_ = 0;
  }
}

GX_Result GX_LZ_Compressor::make_literal() {
  uint8_t b = pending_at(0);
  drop_pending(1);
  add_to_history(b, true);
  if (static_cast<int>(literals_.size()) == kMaxLiterals) return write_literal_token();
  return error_;
}

GX_Result GX_LZ_Compressor::run() {
  for (;;) {
    if (error_) return error_;
    if (match_ >= 0) {
      // New input may lengthen the match that was waiting for it.
      int len = 0;
      bool reached = false;
      match_length(match_, len, reached, match_len_);
      match_len_ = len;
      match_reached_end_ = reached;
      if (reached) return gx_result::ok;
      search_from(chain_next_[match_]);
      if (match_reached_end_) return gx_result::ok;
      if (GX_Result r = write_match_token()) return r;
      continue;
    }
    if (pending_count() < 4) return gx_result::ok;
    int h = hash4(pending_at(0), pending_at(1), pending_at(2), pending_at(3));
    if (heads_[h] >= 0) {
      candidates_ = 0;
      match_len_ = 3;
      match_reached_end_ = false;
      search_from(heads_[h]);
    }
    if (match_ < 0) {
      if (GX_Result r = make_literal()) return r;
      continue;
    }
    if (match_reached_end_) return gx_result::ok;
    if (GX_Result r = write_match_token()) return r;
  }
}

GX_Result GX_LZ_Compressor::compress(int n, const void* data) {
  if (!started_) return gx_result::internal_error;
  if (error_) return error_;
  if (n <= 0) return gx_result::ok;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  pending_.insert(pending_.end(), p, p + n);
  return run();
}

GX_Result GX_LZ_Compressor::stop() {
  if (!started_) return error_;
  if (match_ >= 0) write_match_token();
  while (!error_ && pending_count() > 0) make_literal();
  if (!error_) write_literal_token();
  const uint8_t tail[2] = {0x00, 0x7D};
  if (!error_) write_plain(tail, 2);
  started_ = false;  // start() sets up the window afresh
  return error_;
}
