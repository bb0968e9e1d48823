#pragma once
// A private X server (Xvfb) for window tests: started on a free display number, made this
// process's DISPLAY, stopped with the object or, should the test process die first, with it.
#include <string>
#include <sys/types.h>

namespace render_testing {

class XvfbServer {
 public:
  /// Starts Xvfb with one screen of `width` × `height` pixels; Running() tells whether it came up.
  XvfbServer(int width = 1280, int height = 720);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool Running() const { return pid_ > 0; }
  /// Why it is not running (Xvfb missing, failed to start).
  const std::string& Problem() const { return problem_; }
  /// The display name, ":N".
  const std::string& Display() const { return display_; }
  /// The server's process id (-1 when it is not running).
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string problem_;
};

/// The server shared by the tests of this process, started on first use.
XvfbServer& SharedXvfb();

}  // namespace render_testing
