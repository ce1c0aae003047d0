#pragma once

// Byte vectors and memory-backed kernel streams for the kernel test suites: a stream writing
// into a growing buffer, or reading from given bytes, without touching the file system.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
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

// A stream (GX_File_IO or a subclass) in write mode over an in-memory FILE. The stream may
// close the FILE itself (io.close()); the bytes stay readable afterwards.
template <class IO>
class Mem_Writer_Of {
 public:
  Mem_Writer_Of() {
    file_ = open_memstream(&buf_, &size_);
    io.set_stream_user_data(file_);
    io.set_file_mode(GX_File_IO::File_Write);
  }
  ~Mem_Writer_Of() {
    bool still_open = io.stream_user_data() != nullptr;
    io.set_file_mode(GX_File_IO::File_Closed);
    io.set_stream_user_data(nullptr);
    if (still_open) std::fclose(file_);
    std::free(buf_);
  }
  Mem_Writer_Of(const Mem_Writer_Of&) = delete;
  Mem_Writer_Of& operator=(const Mem_Writer_Of&) = delete;

  Bytes bytes() {
    if (io.stream_user_data()) std::fflush(file_);
    return Bytes(buf_, buf_ + size_);
  }
  IO io;

 private:
  char* buf_ = nullptr;
  size_t size_ = 0;
  FILE* file_ = nullptr;
};

// A stream in read mode over a copy of the given bytes.
template <class IO>
class Mem_Reader_Of {
 public:
  explicit Mem_Reader_Of(const Bytes& data) : data_(data) {
    if (data_.empty()) data_.push_back(0);  // fmemopen needs a buffer; size 0 below
    file_ = fmemopen(data_.data(), data.size(), "rb");
    if (data.empty()) {
      std::fclose(file_);
      file_ = std::fopen("/dev/null", "rb");
    }
    io.set_stream_user_data(file_);
    io.set_file_mode(GX_File_IO::File_Read);
  }
  ~Mem_Reader_Of() {
    io.set_file_mode(GX_File_IO::File_Closed);
    io.set_stream_user_data(nullptr);
    std::fclose(file_);
  }
  Mem_Reader_Of(const Mem_Reader_Of&) = delete;
  Mem_Reader_Of& operator=(const Mem_Reader_Of&) = delete;

  IO io;

 private:
  Bytes data_;
  FILE* file_ = nullptr;
};

using Mem_Writer = Mem_Writer_Of<GX_File_IO>;
using Mem_Reader = Mem_Reader_Of<GX_File_IO>;
