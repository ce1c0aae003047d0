#pragma once

// Saving a drawing file without risking the previous one: the new content goes to a fresh
// file beside the target, every write is checked, the file is flushed to disk and only then
// renamed over the target. Any failure removes the fresh file and leaves the target as it
// was; the failure is raised to the caller.
//
// Ownership: OdPosixWriteStream owns its descriptor only when told to (closeOnRelease).

#include <functional>
#include <string>

#include "exchange/kit/od_stream.h"

// A write-only stream over a POSIX descriptor. Every write is checked: a short or failed
// write (a full disk) raises eFileWriteError naming the file.
class OdPosixWriteStream : public OdStreamBuf {
 public:
  OdPosixWriteStream(int fd, std::string fileName, bool closeOnRelease);
  ~OdPosixWriteStream() override;
  OdString fileName() override { return odWide(name_); }
  bool isEof() override { return true; }
  uint64_t tell() override { return pos_; }
  uint64_t length() override { return pos_; }
  // Reading, seeking and truncating are not offered (eNotApplicable).
  void truncate() override;
  uint64_t seek(int64_t offset, OdDb::FilerSeekType origin) override;
  uint8_t getByte() override;
  void getBytes(void* buffer, uint32_t n) override;
  void putByte(uint8_t b) override { putBytes(&b, 1); }
  void putBytes(const void* buffer, uint32_t n) override;
  // Flushes to the disk (fsync); raises eFileWriteError when the system reports a failure.
  void sync();
  int fd() const { return fd_; }

 private:
  int fd_;
  std::string name_;
  bool close_;
  uint64_t pos_ = 0;
};

// Runs `write` on a stream over a new file in the folder of `path` (UTF-8), then syncs and
// renames it to `path`. A symbolic link at `path` is followed: its target is replaced. The
// saved file keeps the permissions of the file it replaces (a new one gets the usual ones).
// Raises eNoFileName for an empty path, eCantOpenFile when the folder takes no new file,
// eFileWriteError for failed writes, flushes or the rename, and whatever `write` raises; in
// every case the target is untouched and the fresh file removed.
void odSaveFileSafely(const std::string& path, const std::function<void(OdStreamBuf*)>& write);
