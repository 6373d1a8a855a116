// Test support: checks run in a forked child process, for what must not touch the test
// program itself (process-wide locks, permissions, exits).
//
// Global state: none.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace quire::test {

// Runs checks in a child process and returns the numbers it reports (empty when the child
// failed or the checks threw). With unprivileged, a root child first becomes "nobody", so
// file permissions apply.
inline std::vector<int> in_child(const std::function<std::vector<int>()>& checks, bool unprivileged = false) {
  int report[2];
  if (pipe(report) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    std::vector<int> values;
    try {
      values = checks();
    } catch (...) {
      _exit(3);
    }
    for (int v : values)
      if (::write(report[1], &v, sizeof v) != static_cast<ssize_t>(sizeof v)) _exit(101);
    _exit(0);
  }
  close(report[1]);
  std::vector<int> values;
  int v = 0;
  while (::read(report[0], &v, sizeof v) == static_cast<ssize_t>(sizeof v)) values.push_back(v);
  close(report[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return values;
}

}  // namespace quire::test
