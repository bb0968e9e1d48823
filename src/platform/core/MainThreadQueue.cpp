/*
 * Tasks pass through two vectors: Post appends to one under the mutex, and Drain swaps it for the
 * emptied other one and runs the batch.
 */
#include "platform/core/MainThreadQueue.h"

namespace platform {

void MainThreadQueue::Post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
}

int MainThreadQueue::Drain() {
  {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) return 0;
    // Tasks run after the lock is released, so a task may call Post without deadlocking.
    running_.swap(tasks_);
  }
  int count = 0;
  for (auto& task : running_) {
    task();
    ++count;
  }
  running_.clear();
  return count;
}

size_t MainThreadQueue::Pending() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

MainThreadQueue& MainThread() {
  static MainThreadQueue queue;
  return queue;
}

}  // namespace platform
