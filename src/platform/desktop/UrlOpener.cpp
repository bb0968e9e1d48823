/*
 * Hands a URL either to an installed handler or to a spawned opener program. Both settings live in
 * one mutex-guarded state, and Open and Spawn copy what they need before using it. Open prefers
 * the handler, while OpenAndWait doesn't consult it and spawns the program every time.
 */
#include "platform/desktop/UrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/log/Log.h"

extern char** environ;

namespace platform::UrlOpener {
namespace {

struct State {
  std::mutex lock;
  Handler handler;
  std::string program = "xdg-open";
};
State& Shared() {
  static State state;
  return state;
}

// Starts the opener on `url`; the child's id, or nullopt with the error logged.
std::optional<pid_t> Spawn(const std::string& url) {
  if (url.empty() || url.front() == '-') {
    Log::Error("Not opening '" + url + "': expected a URL that is not empty and does not begin with '-'");
    return std::nullopt;
  }
  std::string program;
  {
    std::lock_guard guard(Shared().lock);
    program = Shared().program;
  }
  // The argument vector takes pointers to non-const char, so the URL is copied into a string that
  // can supply one.
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  // The error comes back as the return value, not through errno, so it is kept for the message
  // below.
  int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (error != 0) {
    Log::Error("Cannot start the URL opener '" + program + "': " + std::strerror(error));
    return std::nullopt;
  }
  return pid;
}

// Waits for the child, retrying when a signal interrupts the wait. An exit with status 3 gives 3;
// a child killed by signal 9 gives 128 + 9 = 137, as shells report it.
std::optional<int> WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return std::nullopt;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

void SetHandler(Handler handler) {
  std::lock_guard guard(Shared().lock);
  Shared().handler = std::move(handler);
}

void SetProgram(std::string program) {
  std::lock_guard guard(Shared().lock);
  Shared().program = std::move(program);
}

const std::string& Program() { return Shared().program; }

bool Open(const std::string& url) {
  Handler handler;
  {
    std::lock_guard guard(Shared().lock);
    // The copy lets the handler run without the lock held, so it may itself call SetHandler or
    // Open.
    handler = Shared().handler;
  }
  if (handler) return handler(url);
  std::optional<pid_t> pid = Spawn(url);
  if (!pid) return false;
  // Some thread has to wait for the child, or it would stay a zombie after exiting; the status is
  // dropped.
  std::thread([child = *pid] { WaitFor(child); }).detach();
  return true;
}

std::optional<int> OpenAndWait(const std::string& url) {
  std::optional<pid_t> pid = Spawn(url);
  if (!pid) return std::nullopt;
  return WaitFor(*pid);
}

}  // namespace platform::UrlOpener
