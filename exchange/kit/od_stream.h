#pragma once

// The kit's byte-stream interface and its growable memory stream. The kit reads and writes
// files only through streams; the host supplies the file streams.

#include <cstdint>
#include <memory>
#include <vector>

#include "exchange/kit/od_rx.h"
#include "exchange/kit/od_string.h"

namespace Oda {
// Access flags (combinable).
constexpr uint32_t kFileRead = 0x80000000u;
constexpr uint32_t kFileWrite = 0x40000000u;
// Share modes: what other openers of the same file may do.
constexpr int kShareDenyReadWrite = 0x10;
constexpr int kShareDenyWrite = 0x20;
constexpr int kShareDenyRead = 0x30;
constexpr int kShareDenyNo = 0x40;
// Creation modes.
constexpr int kCreateNew = 1;
constexpr int kCreateAlways = 2;
constexpr int kOpenExisting = 3;
constexpr int kOpenAlways = 4;
constexpr int kTruncateExisting = 5;
}  // namespace Oda

namespace OdDb {
enum FilerSeekType { kSeekFromStart = 0, kSeekFromCurrent = 1, kSeekFromEnd = 2 };
}

// The thirteen stream operations. Errors are raised as OdError (29 past the end, 32 write
// error, 34 bad position or read failure).
class OdStreamBuf : public OdRxObject {
  ODRX_DECLARE_MEMBERS(OdStreamBuf);
  virtual OdString fileName() { return {}; }
  virtual bool isEof() = 0;
  virtual uint64_t tell() = 0;
  virtual uint64_t length() = 0;
  virtual void truncate() = 0;
  // Moves to `offset` from the origin and returns the new position.
  virtual uint64_t seek(int64_t offset, OdDb::FilerSeekType origin) = 0;
  virtual uint8_t getByte() = 0;
  virtual void getBytes(void* buffer, uint32_t n) = 0;
  virtual void putByte(uint8_t b) = 0;
  virtual void putBytes(const void* buffer, uint32_t n) = 0;
  // Copies [start, end) to `dest`; start and end both 0 mean from here to the end.
  virtual void copyDataTo(OdStreamBuf* dest, uint64_t start = 0, uint64_t end = 0);
  virtual int getShareMode() { return Oda::kShareDenyNo; }
  virtual void rewind() { seek(0, OdDb::kSeekFromStart); }
  // The bytes from the position to the end when the stream already holds them in one block
  // (null otherwise), so that a reader can parse them where they are; valid until the stream
  // is changed, closed or freed.
  virtual const uint8_t* inMemory(uint64_t& size) {
    size = 0;
    return nullptr;
  }
};
using OdStreamBufPtr = OdSmartPtr<OdStreamBuf>;

// A growable stream in memory made of fixed-size pages; writing past the end extends it,
// truncate cuts it at the current position.
class OdMemoryStream : public OdStreamBuf {
  ODRX_DECLARE_MEMBERS(OdMemoryStream);
  static OdSmartPtr<OdMemoryStream> createNew(uint32_t pageSize = 0x1000);
  explicit OdMemoryStream(uint32_t pageSize = 0x1000);

  uint32_t pageSize() const { return pageSize_; }
  bool isEof() override { return pos_ >= size_; }
  uint64_t tell() override { return pos_; }
  uint64_t length() override { return size_; }
  void truncate() override;
  uint64_t seek(int64_t offset, OdDb::FilerSeekType origin) override;
  uint8_t getByte() override;
  void getBytes(void* buffer, uint32_t n) override;
  void putByte(uint8_t b) override { putBytes(&b, 1); }
  void putBytes(const void* buffer, uint32_t n) override;
  // The whole content as one block (tests and small payloads).
  std::vector<uint8_t> contents() const;

 private:
  void reserveTo(uint64_t size);
  uint32_t pageSize_;
  uint64_t pos_ = 0;
  uint64_t size_ = 0;
  std::vector<std::unique_ptr<uint8_t[]>> pages_;
};
using OdMemoryStreamPtr = OdSmartPtr<OdMemoryStream>;

// A stream in one block of bytes, which the writer takes whole when done instead of copying
// it out page by page; `reserve` sizes the block at once when the size is roughly known.
class OdVectorStream : public OdStreamBuf {
  ODRX_DECLARE_MEMBERS(OdVectorStream);
  static OdSmartPtr<OdVectorStream> createNew(size_t reserve = 0);

  bool isEof() override { return pos_ >= bytes_.size(); }
  uint64_t tell() override { return pos_; }
  uint64_t length() override { return bytes_.size(); }
  void truncate() override { bytes_.resize(pos_); }
  uint64_t seek(int64_t offset, OdDb::FilerSeekType origin) override;
  uint8_t getByte() override;
  void getBytes(void* buffer, uint32_t n) override;
  void putByte(uint8_t b) override { putBytes(&b, 1); }
  void putBytes(const void* buffer, uint32_t n) override;
  const uint8_t* inMemory(uint64_t& size) override;
  // The bytes written; the stream is left empty.
  std::vector<uint8_t> take();

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
};

// The most a stream is read whole at once.
constexpr uint64_t kOdMaxWholeRead = uint64_t(2) << 30;

// The rest of a stream as bytes (at most kOdMaxWholeRead; more raises eOutOfMemory).
std::vector<uint8_t> odReadWholeStream(OdStreamBuf* stream);

// Bytes read once into a block that is not zero-filled first.
struct OdByteBlock {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
};
// The rest of a stream without needless copies: where the stream already holds them (`hold`
// stays empty), else read once into `hold`. The same limit as odReadWholeStream.
const uint8_t* odStreamBytes(OdStreamBuf* stream, OdByteBlock& hold, size_t& size);
