#pragma once

// GX_Byte_Queue: a growable circular byte buffer. The stream keeps bytes handed back by
// put_back and bytes of an interrupted read in one; the token reader accumulates characters
// in another. Bytes are taken from the front; put_back places bytes in front of what is
// queued so they come out first. Owns its storage.

#include <cstdint>
#include <memory>

#include "kernel/core/gx_result.h"
#include "kernel/zykern_export.h"

class ZYKERN_API GX_Byte_Queue {
 public:
  GX_Byte_Queue() = default;
  GX_Byte_Queue(const GX_Byte_Queue&) = delete;
  GX_Byte_Queue& operator=(const GX_Byte_Queue&) = delete;

  int count() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Byte i from the front (0 <= i < count()).
  uint8_t at(int i) const { return data_[(first_ + i) % capacity_]; }

  // Appends n bytes at the back. out_of_memory when the storage cannot grow.
  GX_Result add(int n, const void* bytes);
  GX_Result add(uint8_t byte) { return add(1, &byte); }
  // Inserts n bytes in front of the queued ones, in order.
  GX_Result add_front(int n, const void* bytes);
  // Removes up to n bytes from the front into out (null: drops them); returns how many.
  int take(int n, void* out);
  void clear();

 private:
  GX_Result reserve(int needed);

  std::unique_ptr<uint8_t[]> data_;
  int capacity_ = 0;
  int count_ = 0;
  int first_ = 0;
};
