/*
 * Keeps bytes in one circular block, described by a start index, a count and a capacity, so they
 * can be added at either end and taken from the front without moving the rest. Both add paths
 * first make sure of room through reserve, which is the one place that allocates and also
 * straightens the ring.
 */
#include "kernel/core/file/gx_byte_queue.h"

#include <climits>
#include <cstring>
#include <new>

namespace {
// A queue never holds more than this; anything larger is a caller fault or hostile data.
constexpr int kMaxQueueBytes = INT_MAX / 2;
}  // namespace

GX_Result GX_Byte_Queue::reserve(int needed) {
  if (needed <= capacity_) return gx_result::ok;
  if (needed > kMaxQueueBytes) return gx_result::out_of_memory;
  // Grow by about a quarter beyond the need, keeping the queued bytes in order at the front.
  int64_t grown = static_cast<int64_t>(needed) + needed / 4 + 16;
  int new_capacity = grown > kMaxQueueBytes ? kMaxQueueBytes : static_cast<int>(grown);
  std::unique_ptr<uint8_t[]> fresh(new (std::nothrow) uint8_t[new_capacity]);
  if (!fresh) return gx_result::out_of_memory;
  // The copy goes through at(), which still uses the old block, capacity and start, so those three
  // change only afterwards.
  for (int i = 0; i < count_; ++i) fresh[i] = at(i);
  data_ = std::move(fresh);
  capacity_ = new_capacity;
  first_ = 0;
  return gx_result::ok;
}

GX_Result GX_Byte_Queue::add(int n, const void* bytes) {
  if (n <= 0) return gx_result::ok;
  // Subtracting from the limit keeps count_ + n from overflowing below.
  if (n > kMaxQueueBytes - count_) return gx_result::out_of_memory;
  GX_TRY(reserve(count_ + n));
  const uint8_t* src = static_cast<const uint8_t*>(bytes);
  int pos = (first_ + count_) % capacity_;
  // The bytes up to the end of the block go first; the rest wraps to index 0.
  int run = capacity_ - pos < n ? capacity_ - pos : n;
  std::memcpy(data_.get() + pos, src, run);
  std::memcpy(data_.get(), src + run, n - run);
  count_ += n;
  return gx_result::ok;
}

GX_Result GX_Byte_Queue::add_front(int n, const void* bytes) {
  if (n <= 0) return gx_result::ok;
  if (n > kMaxQueueBytes - count_) return gx_result::out_of_memory;
  GX_TRY(reserve(count_ + n));
  const uint8_t* src = static_cast<const uint8_t*>(bytes);
  // C++ remainders keep the sign, hence the second step: start 3, n 5 and capacity 26 give -2,
  // then 24.
  first_ = ((first_ - n) % capacity_ + capacity_) % capacity_;
  for (int i = 0; i < n; ++i) data_[(first_ + i) % capacity_] = src[i];
  count_ += n;
  return gx_result::ok;
}

int GX_Byte_Queue::take(int n, void* out) {
  if (n <= 0 || count_ == 0) return 0;
  if (n > count_) n = count_;
  if (out) {
    uint8_t* dst = static_cast<uint8_t*>(out);
    int run = capacity_ - first_ < n ? capacity_ - first_ : n;
    std::memcpy(dst, data_.get() + first_, run);
    std::memcpy(dst + run, data_.get(), n - run);
  }
  first_ = (first_ + n) % capacity_;
  count_ -= n;
  if (count_ == 0) first_ = 0;
  return n;
}

void GX_Byte_Queue::clear() {
  count_ = 0;
  first_ = 0;
}
