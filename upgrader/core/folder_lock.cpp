/*
 * Keeps the folder's descriptor in fd_ only once flock has succeeded, so a non-negative fd_ means
 * the lock is held.
 */
#include "upgrader/core/folder_lock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace morvik {

FolderLock::~FolderLock() { unlock(); }

bool FolderLock::try_lock(const QString& folder) {
  // A lock already held is given up first, even if the new attempt then fails.
  unlock();
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void FolderLock::unlock() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor drops the lock
  fd_ = -1;
}

}  // namespace morvik
