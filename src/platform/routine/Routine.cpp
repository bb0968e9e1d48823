#include "platform/routine/Routine.h"

#include <algorithm>
#include <string>

#include "platform/log/Log.h"
#include "platform/routine/Scheduler.h"
#include "platform/scene/Component.h"
#include "platform/time/Time.h"

namespace platform {
namespace detail {

PromiseBase::~PromiseBase() {
  if (queue != WaitQueue::None && Scheduler::Current()) Scheduler::Current()->Dequeue(this);
}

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
  Current() = this;
  StopEverything();
  Current() = previous == this ? nullptr : previous;
}

RoutineRoot* Scheduler::AllocateRoot() {
  if (!freeRoots_.empty()) {
    RoutineRoot* root = freeRoots_.back();
    freeRoots_.pop_back();
    return root;
  }
  roots_.push_back(std::make_unique<RoutineRoot>());
  return roots_.back().get();
}

RoutineHandle Scheduler::Start(Routine routine, Component* owner) {
  if (routine.Empty()) return {};
  RoutineRoot* root = AllocateRoot();
  root->top = routine.Release();
  root->owner = owner;
  root->inUse = true;
  root->stopRequested = false;
  root->top.promise().root = root;
  ++live_;
  if (owner) owner->routines_.push_back(root);
  RoutineHandle handle{root, root->generation};
  ++root->running;
  root->top.resume();
  --root->running;
  if (root->top.done() || root->stopRequested) Finish(root);
  return handle;
}

void Scheduler::Finish(RoutineRoot* root) {
  if (!root->inUse || root->running > 0) return;
  root->inUse = false;
  if (root->owner) std::erase(root->owner->routines_, root);
  auto top = root->top;
  root->top = nullptr;
  root->owner = nullptr;
  ++root->generation;
  --live_;
  top.destroy();  // destroys nested routines held in its frame; their promises dequeue themselves
  freeRoots_.push_back(root);
}

void Scheduler::Stop(RoutineRoot* root) {
  if (!root || !root->inUse) return;
  root->stopRequested = true;
  Finish(root);
}

void Scheduler::StopAllOf(Component* owner) {
  if (owner) {
    ownerScratch_ = owner->routines_;
  } else {
    ownerScratch_.clear();
    for (auto& r : roots_)
      if (r->inUse && !r->owner) ownerScratch_.push_back(r.get());
  }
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
  if (wait && wait->kind == FrameWait::Kind::Seconds) wake = double(Time::GameTime()) + wait->seconds;
  std::uint64_t stamp = q == WaitQueue::FixedTick ? fixedTicks_ : Time::FrameCount();
  auto handle = Routine::Handle::from_promise(*static_cast<Routine::promise_type*>(promise));
  promise->queue = q;
  promise->queueIndex = static_cast<std::int32_t>(queue.size());
  queue.push_back({promise, stamp, wake, wait, handle});
}

void Scheduler::Dequeue(PromiseBase* promise) {
  auto& queue = QueueOf(promise->queue);
  if (promise->queueIndex >= 0 && size_t(promise->queueIndex) < queue.size() &&
      queue[size_t(promise->queueIndex)].promise == promise)
    queue[size_t(promise->queueIndex)].promise = nullptr;
  promise->queue = WaitQueue::None;
  promise->queueIndex = -1;
}

void Scheduler::Resume(const Entry& entry) {
  RoutineRoot* root = entry.promise->root;
  entry.promise->queue = WaitQueue::None;
  entry.promise->queueIndex = -1;
  ++root->running;
  entry.handle.resume();
  --root->running;
  if (root->top.done() || root->stopRequested) Finish(root);
}

void Scheduler::Compact(std::vector<Entry>& queue, WaitQueue q) {
  size_t out = 0;
  for (size_t i = 0; i < queue.size(); ++i) {
    if (!queue[i].promise) continue;
    if (out != i) queue[out] = queue[i];
    queue[out].promise->queueIndex = static_cast<std::int32_t>(out);
    queue[out].promise->queue = q;
    ++out;
  }
  queue.resize(out);
}

void Scheduler::ResumeFrameWaits(std::uint64_t frame, double gameTime) {
  frame_ = frame;
  gameTime_ = gameTime;
  const size_t count = frameQueue_.size();
  for (size_t i = 0; i < count; ++i) {
    Entry entry = frameQueue_[i];
    if (!entry.promise || entry.stamp >= frame) continue;
    const FrameWait* wait = entry.wait;
    if (wait->kind == FrameWait::Kind::Seconds && gameTime < entry.wakeTime) continue;
    if (wait->kind == FrameWait::Kind::Condition && wait->condition && !wait->condition()) continue;
    if (!frameQueue_[i].promise) continue;  // the condition stopped this very routine
    frameQueue_[i].promise = nullptr;
    Resume(entry);
  }
  Compact(frameQueue_, WaitQueue::Frame);
}

void Scheduler::ResumeEndOfFrame(std::uint64_t frame) {
  (void)frame;
  const size_t count = endQueue_.size();
  for (size_t i = 0; i < count; ++i) {
    Entry entry = endQueue_[i];
    if (!entry.promise) continue;
    endQueue_[i].promise = nullptr;
    Resume(entry);
  }
  Compact(endQueue_, WaitQueue::EndOfFrame);
}

void Scheduler::ResumeFixedTick(std::uint64_t fixedTickCount) {
  fixedTicks_ = fixedTickCount;
  const size_t count = fixedQueue_.size();
  for (size_t i = 0; i < count; ++i) {
    Entry entry = fixedQueue_[i];
    if (!entry.promise || entry.stamp >= fixedTickCount) continue;
    fixedQueue_[i].promise = nullptr;
    Resume(entry);
  }
  Compact(fixedQueue_, WaitQueue::FixedTick);
}

size_t Scheduler::WaitingCount() const {
  auto live = [](const std::vector<Entry>& q) {
    return size_t(std::count_if(q.begin(), q.end(), [](const Entry& e) { return e.promise != nullptr; }));
  };
  return live(frameQueue_) + live(endQueue_) + live(fixedQueue_);
}

}  // namespace detail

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
