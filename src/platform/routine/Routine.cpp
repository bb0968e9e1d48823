/*
 * Runs coroutines by parking each suspended promise in one of three queues and resuming it from
 * the matching Resume call. Start and Resume both run a coroutine until it suspends, then call
 * Finish if the outermost one is done or a stop was requested. Each started routine has a
 * RoutineRoot, shared by its nested routines and recycled afterwards, with a generation number
 * that tells old handles from new ones. Destroying a frame takes its promise out of the queues, so
 * stopping needs no separate queue cleanup.
 */
#include "platform/routine/Routine.h"

#include <algorithm>
#include <string>

#include "platform/log/Log.h"
#include "platform/routine/Scheduler.h"
#include "platform/time/Time.h"

namespace platform {
namespace detail {

// Runs when the coroutine frame is destroyed; without the dequeue, a stopped routine's entry would
// keep pointing at freed memory.
PromiseBase::~PromiseBase() {
  if (queue != WaitQueue::None && Scheduler::Current()) Scheduler::Current()->Dequeue(this);
}

// The awaiter lives in the suspended frame, so passing its address is enough to keep seconds and
// condition reachable until the resume.
void FrameWait::await_suspend(Routine::Handle h) { Scheduler::Current()->Enqueue(&h.promise(), WaitQueue::Frame, this); }

void QueueWait::await_suspend(Routine::Handle h) { Scheduler::Current()->Enqueue(&h.promise(), queue, nullptr); }

Scheduler*& Scheduler::Current() {
  static Scheduler* current = nullptr;
  return current;
}

Scheduler::Scheduler() {
  frameQueue_.reserve(256);
  endQueue_.reserve(64);
  fixedQueue_.reserve(64);
}

Scheduler::~Scheduler() {
  Scheduler* previous = Current();
  // Promise destructors find their scheduler through Current(), so it must point here while the
  // remaining routines are destroyed.
  Current() = this;
  StopEverything();
  Current() = previous == this ? nullptr : previous;
}

// Roots stay allocated until the scheduler goes, which lets an old RoutineHandle still read its
// root to learn that it has ended.
RoutineRoot* Scheduler::AllocateRoot() {
  if (!freeRoots_.empty()) {
    RoutineRoot* root = freeRoots_.back();
    freeRoots_.pop_back();
    return root;
  }
  roots_.push_back(std::make_unique<RoutineRoot>());
  return roots_.back().get();
}

RoutineHandle Scheduler::Start(Routine routine, RoutineOwner* owner) {
  if (routine.Empty()) return {};
  RoutineRoot* root = AllocateRoot();
  root->top = routine.Release();
  root->owner = owner;
  root->inUse = true;
  root->stopRequested = false;
  root->top.promise().root = root;
  ++live_;
  if (owner) owner->routines_.push_back(root);
  // Taken before the first resume: if the routine finishes at once, Finish raises the generation
  // and this handle correctly reads as not running.
  RoutineHandle handle{root, root->generation};
  ++root->running;
  root->top.resume();
  --root->running;
  if (root->top.done() || root->stopRequested) Finish(root);
  return handle;
}

void Scheduler::Finish(RoutineRoot* root) {
  if (!root->inUse || root->running > 0) return;
  // The root is marked unused before the frame is destroyed, so a Stop on it from a destructor in
  // that frame returns at once. It joins the free list last, so a routine started by such a
  // destructor gets another root.
  root->inUse = false;
  if (root->owner) std::erase(root->owner->routines_, root);
  auto top = root->top;
  root->top = nullptr;
  root->owner = nullptr;
  // A handle with generation 1 stops matching once this becomes 2, even after the root is reused.
  ++root->generation;
  --live_;
  top.destroy();  // destroys nested routines held in its frame; their promises dequeue themselves
  freeRoots_.push_back(root);
}

void Scheduler::Stop(RoutineRoot* root) {
  if (!root || !root->inUse) return;
  // If the routine is executing, Finish returns early because running is above 0; the flag makes
  // Start or Resume finish it once control comes back.
  root->stopRequested = true;
  Finish(root);
}

void Scheduler::StopAllOf(RoutineOwner* owner) {
  if (owner) {
    // A copy is needed because Finish erases from the owner's list during the loop below.
    ownerScratch_ = owner->routines_;
  } else {
    ownerScratch_.clear();
    for (auto& r : roots_)
      if (r->inUse && !r->owner) ownerScratch_.push_back(r.get());
  }
  // Moved to a local so that a nested StopAllOf, called from a destructor, cannot overwrite the
  // list being walked. Handing it back afterwards keeps its capacity.
  auto stopping = std::move(ownerScratch_);
  for (RoutineRoot* root : stopping) Stop(root);
  ownerScratch_ = std::move(stopping);
  ownerScratch_.clear();
}

void Scheduler::StopEverything() {
  for (auto& r : roots_)
    if (r->inUse) Stop(r.get());
}

std::vector<Scheduler::Entry>& Scheduler::QueueOf(WaitQueue q) {
  switch (q) {
    case WaitQueue::EndOfFrame: return endQueue_;
    case WaitQueue::FixedTick: return fixedQueue_;
    default: return frameQueue_;
  }
}

void Scheduler::Enqueue(PromiseBase* promise, WaitQueue q, const FrameWait* wait) {
  auto& queue = QueueOf(q);
  double wake = 0;
  // A wait of 0.5 s queued at game time 10.0 wakes at the first frame pass whose time is at least
  // 10.5.
  if (wait && wait->kind == FrameWait::Kind::Seconds) wake = Time::GameTimeExact() + wait->seconds;
  std::uint64_t stamp = q == WaitQueue::FixedTick ? fixedTicks_ : Time::FrameCount();
  auto handle = Routine::Handle::from_promise(*static_cast<Routine::promise_type*>(promise));
  promise->queue = q;
  promise->queueIndex = static_cast<std::int32_t>(queue.size());
  queue.push_back({promise, stamp, wake, wait, handle});
}

void Scheduler::Dequeue(PromiseBase* promise) {
  // A waiting promise sits either in its queue or, while that queue is being resumed, in the
  // batch taken from it; its index points into whichever holds it.
  auto clear = [promise](std::vector<Entry>& entries) {
    const auto i = size_t(promise->queueIndex);
    if (promise->queueIndex < 0 || i >= entries.size() || entries[i].promise != promise) return false;
    // The slot is emptied rather than erased, so the indices held by other promises stay valid.
    entries[i].promise = nullptr;
    return true;
  };
  if (!clear(QueueOf(promise->queue)) && resumingQueue_ == promise->queue) clear(resuming_);
  promise->queue = WaitQueue::None;
  promise->queueIndex = -1;
}

void Scheduler::Resume(const Entry& entry) {
  RoutineRoot* root = entry.promise->root;
  // Reset before resuming, because the coroutine may queue itself again or be destroyed; the
  // promise is not touched afterwards.
  entry.promise->queue = WaitQueue::None;
  entry.promise->queueIndex = -1;
  ++root->running;
  entry.handle.resume();
  --root->running;
  if (root->top.done() || root->stopRequested) Finish(root);
}

template <class Ready>
void Scheduler::ResumeQueue(WaitQueue q, Ready ready) {
  // The queue is swapped into a batch so that routines re-queued while it runs land in a fresh
  // queue; entries that stay waiting are moved across, which also drops the holes of stopped ones.
  auto& queue = QueueOf(q);
  resuming_.swap(queue);
  queue.clear();
  resumingQueue_ = q;
  for (size_t i = 0; i < resuming_.size(); ++i) {
    // The copy keeps the promise pointer even if Dequeue empties the slot, so the checks after
    // ready() look at resuming_[i] instead.
    const Entry entry = resuming_[i];
    if (!entry.promise) continue;
    if (!ready(entry)) {
      if (!resuming_[i].promise) continue;  // the condition stopped this very routine
      entry.promise->queueIndex = static_cast<std::int32_t>(queue.size());
      queue.push_back(entry);
      continue;
    }
    if (!resuming_[i].promise) continue;
    resuming_[i].promise = nullptr;
    Resume(entry);
  }
  resumingQueue_ = WaitQueue::None;
  resuming_.clear();
}

void Scheduler::ResumeFrameWaits(std::uint64_t frame, double gameTime) {
  frame_ = frame;
  gameTime_ = gameTime;
  ResumeQueue(WaitQueue::Frame, [frame, gameTime](const Entry& entry) {
    // A wait stamped 7 is first considered at frame 8, so even Wait(0) skips the rest of its own
    // frame.
    if (entry.stamp >= frame) return false;
    const FrameWait* wait = entry.wait;
    if (wait->kind == FrameWait::Kind::Seconds) return gameTime >= entry.wakeTime;
    if (wait->kind == FrameWait::Kind::Condition) return !wait->condition || wait->condition();
    return true;
  });
}

void Scheduler::ResumeEndOfFrame(std::uint64_t frame) {
  // Equal stamps pass here, so a wait queued earlier in this frame resumes in it.
  ResumeQueue(WaitQueue::EndOfFrame, [frame](const Entry& entry) { return entry.stamp <= frame; });
}

void Scheduler::ResumeFixedTick(std::uint64_t fixedTickCount) {
  // Updated before resuming: a routine that waits again during tick 5 is stamped 5 and resumes at
  // tick 6.
  fixedTicks_ = fixedTickCount;
  ResumeQueue(WaitQueue::FixedTick, [fixedTickCount](const Entry& entry) { return entry.stamp < fixedTickCount; });
}

size_t Scheduler::LiveRunnerCount() const {
  return size_t(std::count_if(roots_.begin(), roots_.end(), [](const auto& r) { return r->inUse && !r->owner; }));
}

size_t Scheduler::WaitingCount() const {
  auto live = [](const std::vector<Entry>& q) {
    return size_t(std::count_if(q.begin(), q.end(), [](const Entry& e) { return e.promise != nullptr; }));
  };
  return live(frameQueue_) + live(endQueue_) + live(fixedQueue_) + live(resuming_);
}

}  // namespace detail

// The exception ends here. The coroutine still reaches its final suspend, so a parent awaiting it
// resumes as if it had returned normally.
void Routine::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    Log::Error(std::string("Routine failed: ") + e.what());
  } catch (...) {
    Log::Error("Routine failed with an unknown exception");
  }
}

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    if (handle_) handle_.destroy();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

std::coroutine_handle<> Routine::await_suspend(Handle parent) noexcept {
  // The final awaiter resumes this parent when the nested routine ends. Sharing the root makes the
  // nested routine's waits count as the outer one's, and returning handle_ starts it at once.
  handle_.promise().parent = parent;
  handle_.promise().root = parent.promise().root;
  return handle_;
}

bool RoutineHandle::IsRunning() const { return root && root->inUse && root->generation == generation; }

namespace RoutineRunner {
RoutineHandle Start(Routine routine) { return detail::Scheduler::Current()->Start(std::move(routine), nullptr); }
void Stop(RoutineHandle handle) {
  if (handle.IsRunning()) detail::Scheduler::Current()->Stop(handle.root);
}
void StopAll() { detail::Scheduler::Current()->StopAllOf(nullptr); }
}  // namespace RoutineRunner

}  // namespace platform
