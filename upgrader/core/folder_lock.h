#pragma once

// The program folder's lock: an upgrader holds it from before it touches its work folders
// until it is done, so two upgraders never work on one folder at once (each would delete the
// other's staging folder). It is a lock on the folder itself (flock), so it needs no file of
// its own, and the system drops it when the process ends, however it ends.

#include <QString>

namespace morvik {

class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Takes the lock of `folder` without waiting; false when another holder has it or the folder
  // cannot be opened.
  bool try_lock(const QString& folder);
  bool locked() const { return fd_ >= 0; }
  void unlock();

 private:
  int fd_ = -1;
};

}  // namespace morvik
