/*
 * Writes a file through a checked descriptor stream and swaps it into place by rename.
 * odSaveFileSafely resolves the target, creates a temporary file in the same folder, lets the
 * callback fill it through OdPosixWriteStream, then syncs, closes and renames, in that order. If a
 * step before the rename completes throws, the handler closes a descriptor that is still open and
 * unlinks the temporary file.
 */
#include "exchange/kit/od_safe_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>

#include "exchange/kit/od_error.h"

namespace fs = std::filesystem;

OdPosixWriteStream::OdPosixWriteStream(int fd, std::string fileName, bool closeOnRelease)
    : fd_(fd), name_(std::move(fileName)), close_(closeOnRelease) {
  if (fd < 0) odThrow(eCantOpenFile, name_);
}

OdPosixWriteStream::~OdPosixWriteStream() {
  if (close_ && fd_ >= 0) ::close(fd_);
}

void OdPosixWriteStream::truncate() { odThrow(eNotApplicable); }
uint64_t OdPosixWriteStream::seek(int64_t, OdDb::FilerSeekType) { odThrow(eNotApplicable); }
uint8_t OdPosixWriteStream::getByte() { odThrow(eNotApplicable); }
void OdPosixWriteStream::getBytes(void*, uint32_t) { odThrow(eNotApplicable); }

void OdPosixWriteStream::putBytes(const void* buffer, uint32_t n) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  while (n > 0) {
    const ssize_t w = ::write(fd_, p, n);
    // write may take only part of the buffer: with n = 100 and 60 accepted, the next pass sends
    // the last 40. A call interrupted before taking anything is repeated.
    if (w < 0 && errno == EINTR) continue;
    // A write that takes nothing would loop for ever: a full disk shows as ENOSPC or as 0.
    if (w <= 0) odThrow(eFileWriteError, name_);
    p += w;
    n -= uint32_t(w);
    pos_ += uint64_t(w);
  }
}

void OdPosixWriteStream::sync() {
  // fsync gives EINVAL for descriptors that cannot be synced, such as pipes, so that does not
  // count as a failed write.
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) odThrow(eFileWriteError, name_);
}

namespace {

// A name no other saver picks: the target's name, the process and a counter.
std::string freshName(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
  return "." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
         std::to_string(counter++) + "." + std::to_string(tick % 1000000) + ".tmp";
}

void syncFolder(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // best effort: the file itself is already on disk
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void odSaveFileSafely(const std::string& path, const std::function<void(OdStreamBuf*)>& write) {
  if (path.empty()) odThrow(eNoFileName);
  fs::path target(path);
  std::error_code ec;
  // rename would replace the link itself, so the path is first resolved to the file behind it.
  if (fs::is_symlink(target, ec)) {
    fs::path real = fs::weakly_canonical(target, ec);
    if (!ec) target = real;
  }
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";

  struct stat old {};
  const bool replacing = ::stat(target.c_str(), &old) == 0;
  if (replacing && S_ISDIR(old.st_mode)) odThrow(eCantOpenFile, path);

  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = dir / freshName(target);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name clash is worth another name; a missing folder or denied permission would fail
    // all 16 attempts alike.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) odThrow(eCantOpenFile, path);

  bool done = false;
  try {
    // Passing false leaves closing to this function, which checks the result of close; the
    // stream's destructor ignores it.
    OdStreamBufPtr stream = odNew<OdPosixWriteStream>(fd, path, false);
    if (replacing) ::fchmod(fd, old.st_mode & 07777);
    write(stream.get());
    static_cast<OdPosixWriteStream*>(stream.get())->sync();
    const int rc = ::close(fd);
    // Cleared before rc is tested, so the handler does not close the descriptor a second time.
    fd = -1;
    if (rc != 0) odThrow(eFileWriteError, path);
    if (::rename(temp.c_str(), target.c_str()) != 0) odThrow(eFileWriteError, path);
    done = true;
    syncFolder(dir);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    if (!done) ::unlink(temp.c_str());
    throw;
  }
}
