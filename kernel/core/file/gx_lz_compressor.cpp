#include "kernel/core/file/gx_lz_compressor.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/file/gx_krx_seed.h"

namespace {

constexpr int kRingMask = GX_LZ_Compressor::kHistorySize - 1;
constexpr int kHashCount = 65536;
// The history keeps a copy of its first bytes after its end, so a match is compared as one
// contiguous run even where it wraps.
constexpr int kMirror = GX_LZ_Compressor::kMaxMatch + 8;
// Coded output is gathered and written in pieces of about this size.
constexpr size_t kOutChunk = 64 * 1024;

inline int hash4(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return b0 ^ ((b1 ^ ((b2 ^ (b3 * 8)) * 4)) * 8);
}

// Four bytes as one tag, the first in the low bits.
inline uint32_t tag4(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

template <typename T>
std::unique_ptr<T[]> make_array(int n) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

// Bytes a[0..n) and b[0..n) have in common from the start, compared eight at a time.
inline int common_prefix(const uint8_t* a, const uint8_t* b, int n) {
  int i = 0;
  while (i + 8 <= n) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (const uint64_t d = x ^ y) {
      if constexpr (std::endian::native == std::endian::little)
        return i + std::countr_zero(d) / 8;
      else
        return i + std::countl_zero(d) / 8;
    }
    i += 8;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// Length of the match of pending input pend[0..avail) against the history from hist[e] on,
// starting from `from` bytes known to agree; `distance` bounds it like the cap does. Reached:
// the input, not the cap or the history, ended it, so more input may lengthen it.
inline int match_run(const uint8_t* pend, int avail, const uint8_t* hist, int e, int distance,
                     int from, bool& reached) {
  const int limit = std::min({GX_LZ_Compressor::kMaxMatch, avail, distance});
  int len = from;
  if (len < limit) len += common_prefix(pend + len, hist + e + len, limit - len);
  reached = len >= avail && len < GX_LZ_Compressor::kMaxMatch;
  return len;
}

}  // namespace

GX_LZ_Compressor::GX_LZ_Compressor(GX_File_IO& stream) : stream_(stream) {}

GX_LZ_Compressor::~GX_LZ_Compressor() = default;

GX_Result GX_LZ_Compressor::write_plain(const uint8_t* bytes, int n) {
  if (error_) return error_;
  out_.insert(out_.end(), bytes, bytes + n);
  if (out_.size() >= kOutChunk) return flush_output();
  return gx_result::ok;
}

GX_Result GX_LZ_Compressor::flush_output() {
  if (!error_ && !out_.empty())
    error_ = GX_File_IO::default_write(stream_, static_cast<int>(out_.size()), out_.data());
  out_.clear();
  return error_;
}

GX_Result GX_LZ_Compressor::start() {
  if (!hist_byte_) {
    hist_byte_ = make_array<uint8_t>(kHistorySize + kMirror);
    links_ = make_array<Link>(kHistorySize);
    heads_ = make_array<int64_t>(kHashCount);
    if (!hist_byte_ || !links_ || !heads_) {
      hist_byte_.reset();
      return gx_result::out_of_memory;
    }
  }
  std::fill_n(heads_.get(), kHashCount, -1);
  hist_end_ = 0;
  last4_ = 0;
  pending_.clear();
  pending_first_ = 0;
  literals_.clear();
  out_.clear();
  out_.reserve(kOutChunk + 2 * kMaxLiterals);
  match_ = -1;
  match_len_ = 3;
  match_reached_end_ = false;
  error_ = gx_result::ok;

  // The marker is a binary record; a stream limited to text cannot carry a compressed
  // section at all, so refuse instead of writing tokens nobody could find.
  if (!stream_.heuristics().allow_binary_data()) return gx_result::usage_error;
  const uint8_t marker[7] = {0x7B, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00};
  GX_TRY(write_plain(marker, 7));

  candidates_ = 0;
  started_ = true;
  const uint8_t* seed = gx_krx_history_seed();
  int from = stream_.heuristics().target_version() <= 36 ? kKrxSeedKeywordBytes : 0;
  add_run(seed + from, kKrxHistorySeedSize - from);
  return gx_result::ok;
}

void GX_LZ_Compressor::add_to_history(uint8_t byte) { add_run(&byte, 1); }

void GX_LZ_Compressor::add_run(const uint8_t* bytes, int n) {
  // Locals throughout: byte stores may alias members, which would reload them per byte.
  uint8_t* hist = hist_byte_.get();
  Link* links = links_.get();
  int64_t* heads = heads_.get();
  int64_t end = hist_end_;
  uint32_t last4 = last4_;
  for (int i = 0; i < n; ++i) {
    // The chain heads later bytes will update are fetched a few bytes ahead.
    if (i + 8 < n) {
      const uint8_t* a = bytes + i + 5;
      __builtin_prefetch(&heads[hash4(a[0], a[1], a[2], a[3])], 1);
    }
    const uint8_t byte = bytes[i];
    const int idx = static_cast<int>(end & kRingMask);
    hist[idx] = byte;
    if (idx < kMirror) hist[kHistorySize + idx] = byte;
    ++end;
    // The last four bytes are kept in a register: reading them back from the history right
    // after storing them one by one would stall.
    last4 = (last4 >> 8) | (uint32_t(byte) << 24);
    if (end < 4) continue;
    // The entry whose four bytes are now complete.
    const int64_t p = end - 4;
    const int e = static_cast<int>(p & kRingMask);
    const int h = hash4(uint8_t(last4), uint8_t(last4 >> 8), uint8_t(last4 >> 16),
                        uint8_t(last4 >> 24));
    const int64_t prev = heads[h];
    const int64_t back = prev >= 0 ? p - prev : 0;
    links[e] = Link{back > 0 && back < kHistorySize ? static_cast<uint32_t>(back) : 0u, last4};
    heads[h] = p;
  }
  hist_end_ = end;
  last4_ = last4;
}

int64_t GX_LZ_Compressor::older(int64_t p) const {
  const uint32_t back = links_[p & kRingMask].back;
  if (back == 0) return -1;
  const int64_t q = p - back;
  return q >= hist_end_ - kHistorySize ? q : -1;
}

void GX_LZ_Compressor::search_from(int64_t p) {
  // Locals throughout: byte reads may alias members, which would reload them per candidate.
  const uint8_t* pend = pending();
  const uint8_t* hist = hist_byte_.get();
  const Link* links = links_.get();
  const int avail = pending_count();
  const int64_t end = hist_end_;
  const int64_t oldest = end - kHistorySize;
  const uint32_t first4 = tag4(pend);  // callers hold at least four pending bytes
  int best = match_len_;
  int64_t best_pos = match_;
  bool best_reached = match_reached_end_;
  int counted = candidates_;
  while (p >= 0 && p >= oldest) {
    const int e = static_cast<int>(p & kRingMask);
    const Link link = links[e];
    const int distance = static_cast<int>(end - p);
    // A candidate whose first four bytes differ matches fewer than four; one that differs at
    // the current best length cannot beat it. Neither can run into the end of the input.
    const bool skip = link.tag != first4 || (best < avail && best < kMaxMatch &&
                                             best < distance && pend[best] != hist[e + best]);
    if (!skip) {
      bool reached = false;
      const int len = match_run(pend, avail, hist, e, distance, 0, reached);
      if (len > best || (reached && len >= best && len > 3)) {
        best_pos = p;
        best = len;
        best_reached = reached;
      }
      if (reached) break;
    }
    if (++counted > kMaxCandidates) break;
    p = link.back ? p - link.back : -1;
  }
  match_ = best_pos;
  match_len_ = best;
  match_reached_end_ = best_reached;
  candidates_ = counted;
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
  int offset = static_cast<int>(hist_end_ - match_) - 1;
  buf[n++] = static_cast<uint8_t>(offset & 0xFF);
  buf[n++] = static_cast<uint8_t>(offset >> 8);
  literals_.clear();
  GX_Result r = write_plain(buf, n);
  const uint8_t* pend = pending();
  add_run(pend, match_len_);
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
  uint8_t b = pending()[0];
  drop_pending(1);
  add_to_history(b);
  literals_.push_back(b);
  if (static_cast<int>(literals_.size()) == kMaxLiterals) return write_literal_token();
  return error_;
}

GX_Result GX_LZ_Compressor::run() {
  for (;;) {
    if (error_) return error_;
    if (match_ >= 0) {
      // New input may lengthen the match that was waiting for it.
      bool reached = false;
      match_len_ = match_run(pending(), pending_count(), hist_byte_.get(),
                             static_cast<int>(match_ & kRingMask),
                             static_cast<int>(hist_end_ - match_), match_len_, reached);
      match_reached_end_ = reached;
      if (reached) return gx_result::ok;
      search_from(older(match_));
      if (match_reached_end_) return gx_result::ok;
      GX_TRY(write_match_token());
      continue;
    }
    if (pending_count() < 4) return gx_result::ok;
    const uint8_t* pend = pending();
    const int64_t first = head(hash4(pend[0], pend[1], pend[2], pend[3]));
    if (first >= 0) {
      candidates_ = 0;
      match_len_ = 3;
      match_reached_end_ = false;
      search_from(first);
    }
    if (match_ < 0) {
      GX_TRY(make_literal());
      continue;
    }
    if (match_reached_end_) return gx_result::ok;
    GX_TRY(write_match_token());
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
  flush_output();
  started_ = false;  // start() sets up the window afresh
  return error_;
}
