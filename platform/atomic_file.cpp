/*
 * Reads whole files and replaces files in one step through a temporary sibling.
 * `write_file_atomic` runs the full sequence: `open_replacement` makes the sibling, the data is
 * written, flushed and closed, and `finish_replacement` renames or removes it. The order matters,
 * because a rename before the flush could leave `path` naming incomplete data after a crash.
 */
#include "platform/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zy {

bool read_whole_file(const std::string& path, std::string* out, size_t max_bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string data;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    // `data` never exceeds `max_bytes`, so the subtraction cannot wrap. With a limit of 10000 and
    // 8192 bytes held, a read of 1809 fails.
    if (size_t(n) > max_bytes - data.size()) {
      ::close(fd);
      return false;
    }
    data.append(buf, size_t(n));
  }
  ::close(fd);
  *out = std::move(data);
  return true;
}

int open_replacement(const std::string& path, std::string* temp_path) {
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return -1;
  // Not mkstemp: its 0600 would hide a new file from others.
  static std::atomic<unsigned> counter{0};
  const std::string prefix = path + ".~" + std::to_string(::getpid()) + "-";
  int fd = -1;
  std::string temp;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = prefix + std::to_string(counter++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name already taken is worth another try with the next counter value; other errors
    // would repeat.
    if (fd < 0 && errno != EEXIST) return -1;
  }
  if (fd < 0) return -1;
  // The umask may have cleared bits at creation, so the old file's mode is set explicitly.
  if (exists && ::fchmod(fd, st.st_mode & 07777) != 0) {
    ::close(fd);
    ::unlink(temp.c_str());
    return -1;
  }
  *temp_path = std::move(temp);
  return fd;
}

bool finish_replacement(const std::string& temp_path, const std::string& path, bool ok) {
  if (ok) ok = ::rename(temp_path.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp_path.c_str());
  return ok;
}

bool write_file_atomic(const std::string& path, std::string_view data) {
  std::string temp;
  int fd = open_replacement(path, &temp);
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure, or the loop could spin forever.
    if (n <= 0) ok = false;
    else done += size_t(n);
  }
  if (ok) ok = ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  return finish_replacement(temp, path, ok);
}

}  // namespace zy
