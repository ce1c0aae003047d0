#pragma once

// Memory-backed streams for the KRX tests: a GX_File_IO writing into a growing buffer, or
// reading from given bytes, without touching the file system.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/core/file/gx_file_io.h"

using Bytes = std::vector<uint8_t>;

inline Bytes bytes_of(std::initializer_list<int> list) {
  Bytes b;
  for (int v : list) b.push_back(static_cast<uint8_t>(v));
  return b;
}

inline Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A stream in write mode over an in-memory FILE. The stream may close the FILE itself
// (io.close()); the bytes stay readable afterwards.
class Mem_Writer {
 public:
  Mem_Writer() {
    file_ = open_memstream(&buf_, &size_);
    io.set_stream_user_data(file_);
    io.set_file_mode(GX_File_IO::File_Write);
  }
  ~Mem_Writer() {
    bool still_open = io.stream_user_data() != nullptr;
    io.set_file_mode(GX_File_IO::File_Closed);
    io.set_stream_user_data(nullptr);
    if (still_open) std::fclose(file_);
    std::free(buf_);
  }
  Bytes bytes() {
    if (io.stream_user_data()) std::fflush(file_);
    return Bytes(buf_, buf_ + size_);
  }
  GX_File_IO io;

 private:
  char* buf_ = nullptr;
  size_t size_ = 0;
  FILE* file_ = nullptr;
};

// A stream in read mode over a copy of the given bytes.
class Mem_Reader {
 public:
  explicit Mem_Reader(const Bytes& data) : data_(data) {
    if (data_.empty()) data_.push_back(0);  // fmemopen needs a buffer; size 0 below
    file_ = fmemopen(data_.data(), data.size(), "rb");
    if (data.empty()) {
      std::fclose(file_);
      file_ = std::fopen("/dev/null", "rb");
    }
    io.set_stream_user_data(file_);
    io.set_file_mode(GX_File_IO::File_Read);
  }
  ~Mem_Reader() {
    io.set_file_mode(GX_File_IO::File_Closed);
    io.set_stream_user_data(nullptr);
    std::fclose(file_);
  }
  GX_File_IO io;

 private:
  Bytes data_;
  FILE* file_ = nullptr;
};

inline const Bytes& compression_marker() {
  static const Bytes m = {0x7B, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00};
  return m;
}
