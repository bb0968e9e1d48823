// The private X server of the window tests, when the test that started it dies: ctest waits for
// every process holding a test's output, so a server that inherited it would stall the whole run.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "render/XvfbServer.h"

namespace {

using namespace std::chrono_literals;

// Ended, or ended and not yet reaped (an orphan's new parent may take its time).
bool Ended(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!stat) return true;
  char state = 0;
  const bool read = std::fscanf(stat, "%*d (%*[^)]) %c", &state) == 1;
  std::fclose(stat);
  return read && (state == 'Z' || state == 'X');
}

// True when the process writes its output and errors to /dev/null.
bool WritesNowhere(pid_t pid) {
  std::error_code ec;
  for (const char* fd : {"1", "2"})
    if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + fd, ec) != "/dev/null") return false;
  return true;
}

TEST(XvfbServerTest, ServerOfAnAbortedTestNeitherHoldsItsOutputNorOutlivesIt) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t test = fork();
  ASSERT_GE(test, 0);
  if (test == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    render_testing::XvfbServer server(64, 64);
    std::printf("%d %d\n", server.Running() ? int(server.Pid()) : -1, server.Running() && WritesNowhere(server.Pid()));
    std::fflush(stdout);
    std::abort();
  }
  close(out[1]);
  std::string printed;
  bool ended = false;
  pollfd readable{out[0], POLLIN, 0};
  char c = 0;
  // The pipe reaches its end once nobody holds it; 20 s is far longer than Xvfb takes to start.
  while (poll(&readable, 1, 20000) > 0) {
    if (read(out[0], &c, 1) != 1) {
      ended = true;
      break;
    }
    printed += c;
  }
  close(out[0]);
  int status = 0;
  waitpid(test, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
  int server = -1, quiet = 0;
  std::istringstream(printed) >> server >> quiet;
  if (server < 0) GTEST_SKIP() << "Xvfb did not start here";
  EXPECT_EQ(quiet, 1) << "the server writes to the test's output while the test runs";
  EXPECT_TRUE(ended) << "the server still holds the aborted test's output";
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = Ended(server);
    if (!gone) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(gone) << "the server outlived the test that started it";
  if (!gone) kill(server, SIGKILL);
}

}  // namespace
