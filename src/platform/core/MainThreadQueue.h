#pragma once
// Work handed to the main thread by worker threads (HTTP completions, recogniser results).
// The engine drains the queue once per frame, after polling input, so every callback of the
// application runs on the main thread between frame phases.
#include <functional>
#include <mutex>
#include <vector>

namespace platform {

class MainThreadQueue {
 public:
  /// Queues `task` to run on the main thread at the next drain. Safe from any thread.
  void Post(std::function<void()> task);
  /// Runs every task queued so far, in order; tasks posted while draining wait for the next drain.
  /// Returns the number of tasks run. Main thread only.
  int Drain();
  /// Number of tasks waiting.
  size_t Pending() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
  std::vector<std::function<void()>> running_;
};

/// The process-wide queue the engine drains; services post to it.
MainThreadQueue& MainThread();

}  // namespace platform
