#pragma once
// Something that finishes later (a scene load, an HTTP request). Routines await it with
// `co_await *operation` or `co_await operation` (shared_ptr); it is polled once per frame.
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class AsyncOperation {
 public:
  virtual ~AsyncOperation() = default;
  /// True once the operation has finished, successfully or not. Main thread only.
  bool IsDone() const { return done_; }
  /// Completion in [0, 1].
  float Progress() const { return done_ ? 1.0f : progress_; }
  /// Calls `callback` on the main thread when done (at once if it already is).
  void OnCompleted(std::function<void()> callback) {
    if (done_) { callback(); return; }
    completed_.push_back(std::move(callback));
  }

 protected:
  /// Marks the operation finished and runs the completion callbacks. Main thread only.
  void Finish() {
    done_ = true;
    auto callbacks = std::move(completed_);
    completed_.clear();
    for (auto& c : callbacks) c();
  }
  void SetProgress(float p) { progress_ = p; }

 private:
  bool done_ = false;
  float progress_ = 0.0f;
  std::vector<std::function<void()>> completed_;
};

}  // namespace platform
