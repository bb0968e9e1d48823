#pragma once
// Runs a piece of code in a child process that the kernel kills (SIGXFSZ) as soon as it writes a
// file beyond a size: a kill in the middle of a write, at a known moment, without timers.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>

namespace testing_support {

/// Runs `write` in a child whose files may not grow beyond `bytes`; returns the signal that ended
/// the child, or 0 when it ended by itself.
inline int RunKilledBeyondFileSize(size_t bytes, const std::function<void()>& write) {
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_DFL);
    rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    write();
    std::_Exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

}  // namespace testing_support
