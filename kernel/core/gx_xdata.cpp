/*
 * Keeps deep copies of raw bytes, with construction, assignment and copy_to all going through
 * buffer(src, len).
 */
#include "kernel/core/gx_xdata.h"

#include <cstring>

GX_Xdata::GX_Xdata(const GX_Xdata& other) { buffer(other.buffer(), int(other.size())); }

GX_Xdata& GX_Xdata::operator=(const GX_Xdata& other) {
  if (this != &other) buffer(other.buffer(), int(other.size()));
  return *this;
}

GX_Xdata::~GX_Xdata() = default;

void GX_Xdata::buffer(const char* src, int len) {
  if (!src || len <= 0) {
    free();
    return;
  }
  // The new block is filled before the old one is released, so src may point into the current
  // buffer.
  auto b = std::make_unique<char[]>(size_t(len) + 1);
  std::memcpy(b.get(), src, size_t(len));
  b[len] = 0;
  buffer_ = std::move(b);
  size_ = uint32_t(len);
}

void GX_Xdata::free() {
  buffer_.reset();
  size_ = 0;
}

bool GX_Xdata::copy_to(GX_Xdata& target) const {
  if (size_ > 0 && &target != this) target.buffer(buffer_.get(), int(size_));
  return true;
}
