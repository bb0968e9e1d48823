#pragma once
// The engine's routine scheduler: started routines, their wait queues and the phases that
// resume them. Used by Engine and Component; application code uses Routine.h.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/routine/Routine.h"

namespace platform {
namespace detail {

struct RoutineRoot {
  Routine::Handle top;
  RoutineOwner* owner = nullptr;  // nullptr for the application-wide runner
  std::uint32_t generation = 1;
  int running = 0;             // > 0 while some coroutine of this routine executes
  bool stopRequested = false;
  bool inUse = false;
};

class Scheduler {
 public:
  Scheduler();
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  /// Starts `routine` for `owner` (nullptr = runner) and runs it to its first wait.
  RoutineHandle Start(Routine routine, RoutineOwner* owner);
  /// Stops a routine; one that is executing right now is stopped when it next suspends.
  void Stop(RoutineRoot* root);
  /// Stops every routine of `owner` (nullptr = the runner's).
  void StopAllOf(RoutineOwner* owner);
  /// Stops everything.
  void StopEverything();

  /// Resumes the routines waiting on the frame queue (next frame, seconds, conditions).
  void ResumeFrameWaits(std::uint64_t frame, double gameTime);
  /// Resumes routines waiting for the end of the frame.
  void ResumeEndOfFrame(std::uint64_t frame);
  /// Resumes routines waiting for a fixed tick.
  void ResumeFixedTick(std::uint64_t fixedTickCount);

  /// Routines currently waiting (all queues), for tests and benchmarks.
  size_t WaitingCount() const;
  /// Routines started and not finished.
  size_t LiveCount() const { return live_; }
  /// Of them, the routines of the application-wide runner (those of objects that are not
  /// components, such as loads waiting for a file), for tests and benchmarks.
  size_t LiveRunnerCount() const;

  // For the awaiters.
  void Enqueue(PromiseBase* promise, WaitQueue queue, const FrameWait* wait);
  void Dequeue(PromiseBase* promise);

  /// The scheduler of the current engine.
  static Scheduler*& Current();

 private:
  struct Entry {
    PromiseBase* promise;
    std::uint64_t stamp;   // frame or fixed tick count when queued
    double wakeTime;
    const FrameWait* wait;  // lives in the suspended coroutine's frame
    std::coroutine_handle<> handle;
  };
  std::vector<Entry>& QueueOf(WaitQueue q);
  void Resume(const Entry& entry);
  void Finish(RoutineRoot* root);
  template <class Ready>
  void ResumeQueue(WaitQueue q, Ready ready);
  RoutineRoot* AllocateRoot();

  std::vector<Entry> frameQueue_, endQueue_, fixedQueue_;
  std::vector<Entry> resuming_;  // the batch being resumed, taken from the queue resumingQueue_
  WaitQueue resumingQueue_ = WaitQueue::None;
  std::vector<std::unique_ptr<RoutineRoot>> roots_;
  std::vector<RoutineRoot*> freeRoots_;
  std::vector<RoutineRoot*> ownerScratch_;
  size_t live_ = 0;
  std::uint64_t frame_ = 0;
  std::uint64_t fixedTicks_ = 0;
  double gameTime_ = 0;
};

}  // namespace detail
}  // namespace platform
