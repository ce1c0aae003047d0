/*
 * Implements the kit's file streams in three layers. Win32FileStream works straight on a
 * descriptor, with flock standing in for share modes. BufferedFileWriter collects small writes in
 * front of it, so its logical position is the descriptor's offset plus the pending bytes, and it
 * flushes before anything that depends on the real offset. MappedFileReader reads from a memory
 * copy when it could make one and otherwise falls back to the descriptor. Failures are raised as
 * kit errors, and an explicit close() is the way to learn that written data was lost.
 */
#include "exchange/services/file_streams.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "exchange/kit/db_file_formats.h"
#include "exchange/kit/od_error.h"

namespace {

// flock locks are advisory, so they bind only openers that also use flock. The result 0 means that
// nothing is denied; open() then calls othersAllow instead of keeping a lock.
int lockFor(int shareMode) {
  switch (shareMode) {
    case Oda::kShareDenyReadWrite:
    case Oda::kShareDenyRead: return LOCK_EX;
    case Oda::kShareDenyWrite: return LOCK_SH;
    default: return 0;
  }
}

// Holds for a deny-none opener: nobody may deny what it asks for.
bool othersAllow(int fd, uint32_t access) {
  // A writer probes with an exclusive lock, which any other lock blocks; a reader probes with a
  // shared one, which only an exclusive lock blocks. Against a kShareDenyWrite holder (LOCK_SH) a
  // reader therefore passes and a writer is refused.
  int probe = (access & Oda::kFileWrite) ? LOCK_EX : LOCK_SH;
  if (flock(fd, probe | LOCK_NB) != 0) return false;
  flock(fd, LOCK_UN);
  return true;
}

}  // namespace

std::string localFilePath(const OdString& name) {
  // Kit names may use backslashes: "a\b.dwg" becomes "a/b.dwg". Nothing else is translated, drive
  // letters included.
  std::string path = odUtf8(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// ---- Win32FileStream ----

Win32FileStream::~Win32FileStream() {
  // Releases the descriptor without a sync or an error report; close() does both.
  if (fd_ >= 0) ::close(fd_);
}

void Win32FileStream::fail(int code) const { odThrow(code, path_); }

void Win32FileStream::checkOpen() const {
  if (fd_ < 0) odThrow(eFilerError);
}

void Win32FileStream::open(const OdString& name, int shareMode, uint32_t access, int creation) {
  close();
  if (name.empty()) odThrow(eNoFileName);
  const std::string path = localFilePath(name);
  // Stored before the first check that can fail, because fail() puts path_ into the error.
  path_ = path;

  const bool rd = access & Oda::kFileRead, wr = access & Oda::kFileWrite;
  int flags = O_CLOEXEC | (rd && wr ? O_RDWR : wr ? O_WRONLY : O_RDONLY);
  bool truncateAfterLock = false;
  switch (creation) {
    case Oda::kCreateNew: flags |= O_CREAT | O_EXCL; break;
    case Oda::kCreateAlways: flags |= O_CREAT, truncateAfterLock = true; break;
    case Oda::kOpenExisting: break;
    case Oda::kOpenAlways: flags |= O_CREAT; break;
    case Oda::kTruncateExisting: truncateAfterLock = true; break;
    default: fail(eCantOpenFile);
  }
  // Truncating needs write access, as on the original platform.
  if (truncateAfterLock && !wr) fail(eCantOpenFile);
  // With neither access bit the flags above came out as O_RDONLY, so this case has to be refused
  // explicitly.
  if (!rd && !wr) fail(eCantOpenFile);

  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) fail(eCantOpenFile);
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  // Locks first: a file refused by another opener must not be truncated.
  if (ok) {
    int lock = lockFor(shareMode);
    // LOCK_NB makes a conflict fail at once instead of waiting for the other opener.
    ok = lock ? flock(fd, lock | LOCK_NB) == 0 : othersAllow(fd, access);
  }
  // Only regular files are cut; ftruncate fails on pipes and devices, which would refuse an
  // otherwise good open.
  if (ok && truncateAfterLock && S_ISREG(st.st_mode)) ok = ftruncate(fd, 0) == 0;
  if (!ok) {
    ::close(fd);
    fail(eCantOpenFile);
  }
  // The members change only after every check has passed, so a failed open leaves the stream
  // closed.
  fd_ = fd;
  name_ = name;
  share_ = shareMode;
  written_ = writeError_ = false;
}

void Win32FileStream::close() {
  if (fd_ < 0) return;
  bool ok = true;
  // The sync brings delayed write errors out while they can still be reported. EINVAL and EROFS
  // mean that the descriptor does not support syncing, not that data was lost.
  if (written_ && fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) ok = false;
  // On Linux the descriptor is released even when close() reports EINTR, so this counts as closed
  // and must not be retried.
  if (::close(fd_) != 0 && errno != EINTR) ok = false;
  // State is reset before the error is raised, so the stream counts as closed even when close()
  // throws.
  fd_ = -1;
  name_.clear();
  share_ = 0;
  written_ = writeError_ = false;
  if (!ok) fail(eFileWriteError);
}

bool Win32FileStream::isEof() { return tell() >= length(); }

uint64_t Win32FileStream::tell() {
  checkOpen();
  off_t p = lseek(fd_, 0, SEEK_CUR);
  if (p < 0) fail(eFilerError);
  return static_cast<uint64_t>(p);
}

uint64_t Win32FileStream::length() {
  checkOpen();
  struct stat st;
  if (fstat(fd_, &st) != 0) fail(eFilerError);
  return static_cast<uint64_t>(st.st_size);
}

void Win32FileStream::truncate() {
  uint64_t here = tell();
  if (ftruncate(fd_, static_cast<off_t>(here)) != 0) fail(eFileWriteError);
}

uint64_t Win32FileStream::seek(int64_t offset, OdDb::FilerSeekType origin) {
  checkOpen();
  int whence = origin == OdDb::kSeekFromCurrent ? SEEK_CUR
               : origin == OdDb::kSeekFromEnd   ? SEEK_END
                                                : SEEK_SET;
  // lseek accepts a position past the end of the file; a later read there raises
  // eUnexpectedEndOfFile.
  off_t p = lseek(fd_, static_cast<off_t>(offset), whence);
  if (p < 0) fail(eFilerError);
  return static_cast<uint64_t>(p);
}

void Win32FileStream::readExact(void* buffer, uint32_t n) {
  checkOpen();
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < n) {
    // read() may deliver fewer bytes than asked for, so the loop goes on until n have arrived. If
    // the file ends first, the bytes already read stay consumed and the position has moved.
    ssize_t r = ::read(fd_, out + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) fail(eFilerError);
    if (r == 0) fail(eUnexpectedEndOfFile);
    done += static_cast<uint32_t>(r);
  }
}

uint8_t Win32FileStream::getByte() {
  uint8_t b;
  readExact(&b, 1);
  return b;
}

void Win32FileStream::getBytes(void* buffer, uint32_t n) {
  if (n == 0) return;
  if (!buffer) odThrow(eNullObjectPointer);
  readExact(buffer, n);
}

void Win32FileStream::writeAll(const void* buffer, uint64_t n) {
  checkOpen();
  auto* in = static_cast<const uint8_t*>(buffer);
  uint64_t done = 0;
  while (done < n) {
    // write() may also take only part of the data; the loop carries on from the first byte not yet
    // written.
    ssize_t w = ::write(fd_, in + done, static_cast<size_t>(n - done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      writeError_ = true;
      fail(eFileWriteError);
    }
    done += static_cast<uint64_t>(w);
  }
  written_ = true;
}

void Win32FileStream::putBytes(const void* buffer, uint32_t n) {
  if (n == 0) return;
  if (!buffer) odThrow(eNullObjectPointer);
  writeAll(buffer, n);
}

void Win32FileStream::copyDataTo(OdStreamBuf* dest, uint64_t start, uint64_t end) {
  if (!dest) odThrow(eNullObjectPointer);
  const uint64_t here = tell();
  // 0 and 0 together mean "from the current position to the end", not an empty range.
  if (start == 0 && end == 0) {
    start = here;
    end = length();
  }
  if (end <= start) return;
  if (here != start && seek(static_cast<int64_t>(start), OdDb::kSeekFromStart) != start)
    fail(eUnexpectedEndOfFile);
  std::vector<uint8_t> block;
  try {
    // The whole range is read before the first byte goes out, so a read failure leaves `dest`
    // untouched. The cost is memory for the full range; if that cannot be had, the old position is
    // restored before eOutOfMemory is raised.
    block.resize(static_cast<size_t>(end - start));
  } catch (const std::bad_alloc&) {
    seek(static_cast<int64_t>(here), OdDb::kSeekFromStart);
    odThrow(eOutOfMemory);
  } catch (const std::length_error&) {
    seek(static_cast<int64_t>(here), OdDb::kSeekFromStart);
    odThrow(eOutOfMemory);
  }
  for (uint64_t off = 0; off < block.size();) {
    // Lengths are 32-bit in the stream calls, so large ranges go in pieces of at most 1 GiB: 2.5
    // GiB becomes 1, 1 and 0.5. On success the source position ends at `end`.
    uint32_t k = static_cast<uint32_t>(std::min<uint64_t>(block.size() - off, 1u << 30));
    readExact(block.data() + off, k);
    off += k;
  }
  for (uint64_t off = 0; off < block.size();) {
    uint32_t k = static_cast<uint32_t>(std::min<uint64_t>(block.size() - off, 1u << 30));
    dest->putBytes(block.data() + off, k);
    off += k;
  }
}

// ---- BufferedFileWriter ----

BufferedFileWriter::~BufferedFileWriter() {
  try {
    close();
  } catch (const OdError& e) {
    // A destructor cannot report; callers that care call close() themselves.
    std::fprintf(stderr, "zydwg: closing %s lost data: %s\n", path_.c_str(), e.what());
  }
}

void BufferedFileWriter::open(const OdString& name, int shareMode, uint32_t access,
                              int creation) {
  close();
  // Refused before the base class opens anything, so a read-only request cannot create a file
  // here.
  if (!(access & Oda::kFileWrite)) {
    path_ = odUtf8(name);
    fail(eCantOpenFile);
  }
  Win32FileStream::open(name, shareMode, access, creation);
}

void BufferedFileWriter::flushBuffer() {
  if (count_ == 0) return;
  uint32_t n = count_;
  // The bytes are gone from the buffer whatever happens, so a failed write is never repeated.
  count_ = 0;
  writeAll(buffer_.data(), n);
}

void BufferedFileWriter::close() {
  if (fd_ < 0) {
    count_ = 0;
    return;
  }
  bool lost = false;
  // After an earlier failed write the pending bytes are dropped, since they would land behind a
  // gap.
  if (!writeFailed() && count_ > 0) {
    try {
      // The error is only noted here, so that the descriptor still gets closed; it is raised again
      // at the end.
      flushBuffer();
    } catch (const OdError&) {
      lost = true;
    }
  }
  lost = lost || writeFailed();
  count_ = 0;
  std::string path = path_;
  // May raise eFileWriteError itself, the same code as the line below, so the caller sees one kind
  // of failure either way.
  Win32FileStream::close();
  if (lost) odThrow(eFileWriteError, path);
}

// With the descriptor at 1000 and 24 bytes pending, the position is 1024.
uint64_t BufferedFileWriter::tell() { return Win32FileStream::tell() + count_; }

uint64_t BufferedFileWriter::length() {
  // Pending bytes may lie inside the file or run past its end. In a 5000-byte file, 50 bytes
  // pending at offset 100 leave the length at 5000; pending at offset 5000 they make it 5050.
  return std::max(Win32FileStream::length(), tell());
}

uint64_t BufferedFileWriter::seek(int64_t offset, OdDb::FilerSeekType origin) {
  // Pending bytes belong at the old offset, so they must be written before the descriptor moves.
  flushBuffer();
  return Win32FileStream::seek(offset, origin);
}

uint8_t BufferedFileWriter::getByte() {
  // Puts the descriptor at the logical position, so the read starts after the pending bytes and
  // not on top of them.
  flushBuffer();
  return Win32FileStream::getByte();
}

void BufferedFileWriter::getBytes(void* buffer, uint32_t n) {
  flushBuffer();
  Win32FileStream::getBytes(buffer, n);
}

void BufferedFileWriter::copyDataTo(OdStreamBuf* dest, uint64_t start, uint64_t end) {
  flushBuffer();
  Win32FileStream::copyDataTo(dest, start, end);
}

void BufferedFileWriter::truncate() {
  // Without the flush the file would be cut at an offset that leaves out the pending bytes.
  flushBuffer();
  Win32FileStream::truncate();
}

void BufferedFileWriter::putByte(uint8_t b) {
  checkOpen();
  // Flushes before storing, not after, so a full buffer may stay pending until the next call.
  if (count_ == kBufferSize) flushBuffer();
  buffer_[count_++] = b;
}

void BufferedFileWriter::putBytes(const void* buffer, uint32_t n) {
  if (n == 0) return;
  if (!buffer) odThrow(eNullObjectPointer);
  checkOpen();
  if (n > kBufferSize) {
    // A block larger than the buffer bypasses it, but earlier bytes must go out first to keep the
    // order. A block of exactly kBufferSize is still buffered.
    flushBuffer();
    writeAll(buffer, n);
    return;
  }
  // A block is not split across two flushes: if it does not fit behind the pending bytes, those go
  // out and it starts an empty buffer.
  if (count_ + n > kBufferSize) flushBuffer();
  std::memcpy(buffer_.data() + count_, buffer, n);
  count_ += n;
}

// ---- MappedFileReader ----

MappedFileReader::~MappedFileReader() = default;

void MappedFileReader::open(const OdString& name, int shareMode, uint32_t access, int creation) {
  close();
  if (access & Oda::kFileWrite) {
    path_ = odUtf8(name);
    fail(eCantOpenFile);
  }
  Win32FileStream::open(name, shareMode, access, creation);
  // Of the other modes only kCreateNew gets this far, as the truncating ones need write access;
  // its file is new and empty, so a copy would gain nothing.
  if (creation != Oda::kOpenExisting && creation != Oda::kOpenAlways) return;
  struct stat st;
  // From here on a plain return is no failure: the file is open and the methods read through the
  // descriptor because viewed_ is false.
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size > kMaxView) return;
  // A format whose reader takes a file in pieces (DXF) is read through the descriptor: a
  // whole copy would stand beside everything the read builds. A file cut or rewritten
  // meanwhile reads as a damaged file.
  uint8_t head[4096];
  // pread leaves the descriptor's offset at 0, so a fallback to the descriptor still starts at the
  // first byte.
  const ssize_t n = pread(fd_, head, sizeof head, 0);
  if (n > 0) {
    const std::optional<OdDbFileReader> reader = odDbReaderFor(head, static_cast<size_t>(n));
    if (reader && reader->readStream) return;
  }
  try {
    // Left uninitialised because the loop below fills it; size_ later limits access to the part
    // that was filled.
    view_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return;
  }
  // A private copy: later changes to the file (even truncation) cannot reach our reads.
  uint64_t got = 0;
  while (got < size) {
    ssize_t r = pread(fd_, view_.get() + got, static_cast<size_t>(size - got),
                      static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<uint64_t>(r);
  }
  // The count really read, not the size from fstat: a file that shrank during the copy gives a
  // shorter view.
  size_ = got;
  viewed_ = true;
  pos_ = 0;
}

void MappedFileReader::close() {
  view_.reset();
  size_ = 0;
  viewed_ = false;
  pos_ = 0;
  Win32FileStream::close();
}

bool MappedFileReader::isEof() { return viewed_ ? pos_ >= size_ : Win32FileStream::isEof(); }
uint64_t MappedFileReader::tell() { return viewed_ ? pos_ : Win32FileStream::tell(); }
uint64_t MappedFileReader::length() { return viewed_ ? size_ : Win32FileStream::length(); }

const uint8_t* MappedFileReader::inMemory(uint64_t& size) {
  // Gives the bytes from the current position on, without moving it. The pointer belongs to this
  // stream and dies with close(); null means that there is no view, while an empty rest gives size
  // 0 with a non-null pointer.
  size = viewed_ ? size_ - pos_ : 0;
  return viewed_ ? view_.get() + pos_ : nullptr;
}

void MappedFileReader::truncate() { fail(eFileWriteError); }
void MappedFileReader::putByte(uint8_t) { fail(eFileWriteError); }
void MappedFileReader::putBytes(const void*, uint32_t) { fail(eFileWriteError); }

uint64_t MappedFileReader::seek(int64_t offset, OdDb::FilerSeekType origin) {
  if (!viewed_) return Win32FileStream::seek(offset, origin);
  const int64_t size = static_cast<int64_t>(size_);
  int64_t target;
  switch (origin) {
    case OdDb::kSeekFromStart: target = offset; break;
    case OdDb::kSeekFromCurrent: target = static_cast<int64_t>(pos_) + offset; break;
    // Offsets from the end are normally negative: -10 in a 100-byte view gives 90. The end itself,
    // 100, is a valid target; 101 is refused, unlike on the descriptor.
    case OdDb::kSeekFromEnd: target = size + offset; break;
    default: return pos_;
  }
  // Both bounds: a negative offset must not put the position before the data.
  if (target < 0 || target > size) fail(eFilerError);
  pos_ = static_cast<uint64_t>(target);
  return pos_;
}

uint8_t MappedFileReader::getByte() {
  if (!viewed_) return Win32FileStream::getByte();
  if (pos_ >= size_) fail(eUnexpectedEndOfFile);
  return view_[pos_++];
}

void MappedFileReader::getBytes(void* buffer, uint32_t n) {
  if (!viewed_) return Win32FileStream::getBytes(buffer, n);
  if (n == 0) return;
  if (!buffer) odThrow(eNullObjectPointer);
  // pos_ never exceeds size_, so the subtraction cannot wrap. With 10 bytes left, a request for 12
  // fails as a whole: nothing is copied and the position stays.
  if (n > size_ - pos_) fail(eUnexpectedEndOfFile);
  std::memcpy(buffer, view_.get() + pos_, n);
  pos_ += n;
}

void MappedFileReader::copyDataTo(OdStreamBuf* dest, uint64_t start, uint64_t end) {
  if (!viewed_) return Win32FileStream::copyDataTo(dest, start, end);
  if (start == 0 && end == 0) {
    start = pos_;
    end = size_;
  }
  if (end <= start) return;
  if (end > size_) fail(eUnexpectedEndOfFile);
  if (!dest) odThrow(eNullObjectPointer);
  // Copies straight from the view with no second buffer, and leaves pos_ where it was, whereas the
  // descriptor version ends at `end`.
  for (uint64_t off = start; off < end;) {
    uint32_t k = static_cast<uint32_t>(std::min<uint64_t>(end - off, 1u << 30));
    dest->putBytes(view_.get() + off, k);
    off += k;
  }
}
