#pragma once
// Routines: C++20 coroutines that run across frames. A routine is started on a component
// (Component::StartRoutine) or on the application-wide runner (RoutineRunner); inside it:
//   co_await Wait(seconds);      // scaled game time
//   co_await NextFrame();        // resumes after the frame ticks of the next frame
//   co_await EndOfFrame();       // resumes after drawing of this frame
//   co_await FixedTick();        // resumes after the next fixed tick
//   co_await Until([&] { ... }); // tested once per frame, from the next frame on
//   co_await OtherRoutine();     // runs it nested; resumes when it has finished
//   co_await operation;          // a std::shared_ptr to an AsyncOperation (scene load, request)
// Stopping a routine destroys it together with the nested routines it waits on; it is never
// resumed again.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/core/AsyncOperation.h"

namespace platform {
namespace detail {
struct RoutineRoot;

/// What routines are started on (a component): the list of its running routines, kept by the
/// scheduler so that stopping the owner stops them all.
struct RoutineOwner {
  std::vector<RoutineRoot*> routines_;
};
enum class WaitQueue : std::uint8_t { None, Frame, EndOfFrame, FixedTick };

struct PromiseBase {
  RoutineRoot* root = nullptr;
  std::coroutine_handle<> parent;  // the routine awaiting this one, if nested
  WaitQueue queue = WaitQueue::None;
  std::int32_t queueIndex = -1;
  ~PromiseBase();
};
}  // namespace detail

/// A routine's coroutine object. Owns its frame until it is started or awaited.
class [[nodiscard]] Routine {
 public:
  struct promise_type : detail::PromiseBase {
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
        auto parent = h.promise().parent;
        return parent ? parent : std::noop_coroutine();
      }
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  Routine(Routine&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Routine& operator=(Routine&& other) noexcept;
  ~Routine();

  /// True when this object holds no coroutine (moved from, or default).
  bool Empty() const { return !handle_; }
  /// Gives up ownership of the frame (to the scheduler).
  Handle Release() { auto h = handle_; handle_ = nullptr; return h; }

  // Awaiting a routine runs it nested: it starts at once and the caller resumes when it ends.
  bool await_ready() const noexcept { return !handle_ || handle_.done(); }
  std::coroutine_handle<> await_suspend(Handle parent) noexcept;
  void await_resume() const noexcept {}

 private:
  explicit Routine(Handle h) : handle_(h) {}
  Handle handle_;
};

/// Identifies a started routine; reads as not running once it has ended or been stopped.
struct RoutineHandle {
  detail::RoutineRoot* root = nullptr;
  std::uint32_t generation = 0;
  /// True while the routine exists (running or waiting).
  bool IsRunning() const;
  explicit operator bool() const { return IsRunning(); }
};

namespace detail {
struct FrameWait {
  enum class Kind : std::uint8_t { NextFrame, Seconds, Condition } kind;
  double seconds = 0;
  std::function<bool()> condition;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h);
  void await_resume() const noexcept {}
};
struct QueueWait {
  WaitQueue queue;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h);
  void await_resume() const noexcept {}
};
}  // namespace detail

/// Waits `seconds` of scaled game time (at least until the next frame).
inline detail::FrameWait Wait(double seconds) { return {detail::FrameWait::Kind::Seconds, seconds, {}}; }
/// Waits until the routines phase of the next frame.
inline detail::FrameWait NextFrame() { return {detail::FrameWait::Kind::NextFrame, 0, {}}; }
/// Waits until `condition` is true; tested once per frame, from the next frame on.
inline detail::FrameWait Until(std::function<bool()> condition) {
  return {detail::FrameWait::Kind::Condition, 0, std::move(condition)};
}
/// Waits until after drawing of the current frame.
inline detail::QueueWait EndOfFrame() { return {detail::WaitQueue::EndOfFrame}; }
/// Waits until after the next fixed tick.
inline detail::QueueWait FixedTick() { return {detail::WaitQueue::FixedTick}; }

/// Awaiting an asynchronous operation waits until it is done (checked once per frame).
template <class T, class = std::enable_if_t<std::is_base_of_v<AsyncOperation, T>>>
detail::FrameWait operator co_await(std::shared_ptr<T> operation) {
  return Until([operation = std::move(operation)] { return !operation || operation->IsDone(); });
}

/// Runs routines that belong to no component (word lists, services). One per engine.
namespace RoutineRunner {
/// Starts `routine` at once up to its first wait.
RoutineHandle Start(Routine routine);
/// Stops one routine (and what it waits on).
void Stop(RoutineHandle handle);
/// Stops every routine of the runner.
void StopAll();
}  // namespace RoutineRunner

}  // namespace platform
