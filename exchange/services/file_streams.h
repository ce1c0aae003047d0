#pragma once

// The plug-in's file streams, through which the DWG kit reads and writes files: a plain
// stream over a file descriptor, a writer that gathers small writes in 8192 bytes, and a
// reader that serves reads from a private copy of the whole file (which readers may parse in
// place) unless the file's reader takes it in pieces.
//
// Share modes are honoured between openers in this and other processes that use these
// streams, through advisory whole-file locks (flock): deny-all and deny-read take an
// exclusive lock, deny-write a shared one; a deny-none opener only checks that nobody denies
// what it asks for. Tools that do not lock are not stopped.
//
// Ownership: each stream owns its descriptor and closes it at the latest when freed.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "exchange/kit/od_stream.h"

// A kit file name (either separator) as a UTF-8 file-system path with '/'.
std::string localFilePath(const OdString& name);

class Win32FileStream : public OdStreamBuf {
 public:
  Win32FileStream() = default;
  ~Win32FileStream() override;

  // Opens `name` (either separator) with the kit's share mode, access flags and creation
  // mode. Raises 33 for an empty name and 30 when the file cannot be opened as asked
  // (missing, a directory, refused by a share lock, unknown creation mode).
  virtual void open(const OdString& name, int shareMode, uint32_t access, int creation);
  // Closes the file, syncing it to disk when something was written. Raises 32 when that
  // fails; the stream is closed either way. The destructor closes quietly.
  virtual void close();
  bool isOpen() const { return fd_ >= 0; }

  OdString fileName() override { return name_; }
  bool isEof() override;
  uint64_t tell() override;
  uint64_t length() override;
  void truncate() override;
  uint64_t seek(int64_t offset, OdDb::FilerSeekType origin) override;
  uint8_t getByte() override;
  void getBytes(void* buffer, uint32_t n) override;
  void putByte(uint8_t b) override { putBytes(&b, 1); }
  void putBytes(const void* buffer, uint32_t n) override;
  void copyDataTo(OdStreamBuf* dest, uint64_t start = 0, uint64_t end = 0) override;
  int getShareMode() override { return share_; }

  bool writeFailed() const { return writeError_; }

 protected:
  [[noreturn]] void fail(int code) const;
  void checkOpen() const;
  // Reads exactly n bytes at the file pointer (29 when fewer are there, 34 on failure).
  void readExact(void* buffer, uint32_t n);
  // Writes all n bytes (32 and the write-error flag on failure).
  void writeAll(const void* buffer, uint64_t n);
  int fd_ = -1;
  std::string path_;  // UTF-8, for messages and the system calls

 private:
  OdString name_;
  int share_ = 0;
  bool written_ = false;
  bool writeError_ = false;
};

class BufferedFileWriter : public Win32FileStream {
 public:
  static constexpr uint32_t kBufferSize = 8192;
  ~BufferedFileWriter() override;

  // Refuses read-only access with 30.
  void open(const OdString& name, int shareMode, uint32_t access, int creation) override;
  // Writes out the buffer (unless a write already failed) and closes; raises 32 when the
  // buffered bytes cannot be written, after closing.
  void close() override;
  // Writes out the buffered bytes now.
  void flushBuffer();

  uint64_t tell() override;
  uint64_t length() override;
  uint64_t seek(int64_t offset, OdDb::FilerSeekType origin) override;
  uint8_t getByte() override;
  void getBytes(void* buffer, uint32_t n) override;
  void putByte(uint8_t b) override;
  void putBytes(const void* buffer, uint32_t n) override;
  void copyDataTo(OdStreamBuf* dest, uint64_t start = 0, uint64_t end = 0) override;
  void truncate() override;
  uint32_t buffered() const { return count_; }

 private:
  std::array<uint8_t, kBufferSize> buffer_{};
  uint32_t count_ = 0;
};

class MappedFileReader : public Win32FileStream {
 public:
  // Files larger than this are read through the descriptor instead of being copied.
  static constexpr uint64_t kMaxView = 512ull << 20;
  ~MappedFileReader() override;

  // Refuses write access with 30. For open-existing and open-always on a regular file it
  // takes a private copy of the whole file, so that a file truncated or rewritten by another
  // process while we read cannot fault us; when that is not possible, or the file's format
  // is one its reader takes in pieces (DXF), it reads through the descriptor, silently.
  void open(const OdString& name, int shareMode, uint32_t access, int creation) override;
  void close() override;
  bool hasView() const { return viewed_; }

  bool isEof() override;
  uint64_t tell() override;
  uint64_t length() override;
  void truncate() override;
  uint64_t seek(int64_t offset, OdDb::FilerSeekType origin) override;
  uint8_t getByte() override;
  void getBytes(void* buffer, uint32_t n) override;
  void putByte(uint8_t b) override;
  void putBytes(const void* buffer, uint32_t n) override;
  void copyDataTo(OdStreamBuf* dest, uint64_t start = 0, uint64_t end = 0) override;
  const uint8_t* inMemory(uint64_t& size) override;

 private:
  // Not zero-filled first: the read overwrites it at once.
  std::unique_ptr<uint8_t[]> view_;
  uint64_t size_ = 0;
  bool viewed_ = false;
  uint64_t pos_ = 0;
};
