#pragma once

// Peak memory of one run of a piece of work, for the kit's benchmarks.

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

// A "Vm...:" value of /proc/self/status in kB.
inline double vmKb(const char* key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::strlen(key)));
  return 0;
}

// A number in MB that `child(fd)` writes to `fd` in a child process (which it ends).
template <class Child>
double numberFromChild(Child child) {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    child(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  double mb = 0;
  if (pid > 0) {
    (void)!read(fds[0], &mb, sizeof mb);
    waitpid(pid, nullptr, 0);
  }
  close(fds[0]);
  return mb;
}

// Peak memory of running `fn` once beyond what the process holds, in MB: measured in a child
// process whose freed memory is returned and whose peak is reset first.
template <class Fn>
double peakMb(Fn fn) {
  return numberFromChild([&](int fd) {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = vmKb("VmRSS:");
    fn();
    const double mb = (vmKb("VmHWM:") - before) / 1024.0;
    (void)!write(fd, &mb, sizeof mb);
  });
}
