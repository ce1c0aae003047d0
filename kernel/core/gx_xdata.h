#pragma once

// GX_Xdata: a raw byte buffer a caller attaches to an entity; written with the entity. Owns its
// bytes (kept with one terminating zero byte that `size` does not count); copies are deep.

#include <cstdint>
#include <memory>

#include "kernel/core/gx_result.h"
#include "kernel/zykern_export.h"

class GX_File_IO;
class GX_Opcode;

class ZYKERN_API GX_Xdata {
 public:
  // Most bytes a file may announce for one buffer.
  static constexpr uint32_t kMaxFileSize = 64u * 1024 * 1024;

  GX_Xdata() = default;
  GX_Xdata(const GX_Xdata& other);
  GX_Xdata& operator=(const GX_Xdata& other);
  virtual ~GX_Xdata();

  uint32_t size() const { return size_; }
  // The bytes followed by a zero byte; null when empty.
  char* buffer() const { return buffer_.get(); }
  // Holds a copy of len bytes from src (empty for len <= 0 or a null src).
  void buffer(const char* src, int len);
  void free();
  // An empty source leaves the target as it was. Returns true.
  virtual bool copy_to(GX_Xdata& target) const;

  // A 32-bit size, then the bytes.
  GX_Result serialize(GX_File_IO& io) const;
  // Reads the size and the bytes; a size beyond kMaxFileSize or the bytes left is refused
  // with gx_result::corrupt_data and the buffer is left as it was.
  GX_Result materialize(const GX_Opcode* op, GX_File_IO& io);

 private:
  uint32_t size_ = 0;
  std::unique_ptr<char[]> buffer_;
};
