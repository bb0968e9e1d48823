/*
 * Calls keyed listeners in the order they were added. invokeDepth_ counts the Invokes in progress:
 * while it is above zero a removal only marks its entry, so the indices of a running loop stay
 * valid, and the outermost Invoke erases the marked entries at its end.
 */
#include "core/CountableStringEvent.h"

#include <algorithm>

namespace quillfern::core {

void CountableStringEvent::AddListener(Key key, Callback callback) {
  std::lock_guard guard(lock_);
  listeners_.push_back({key, std::move(callback), false});
}

void CountableStringEvent::RemoveListener(Key key) {
  std::lock_guard guard(lock_);
  // Takes the first live match only, so a key added twice needs two removals.
  auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const Entry& e) { return !e.removed && e.key == key; });
  if (it == listeners_.end()) return;
  if (invokeDepth_ > 0) it->removed = true;  // the running Invoke skips it; compacted afterwards
  else listeners_.erase(it);
}

void CountableStringEvent::Invoke(const std::string& str) {
  std::lock_guard guard(lock_);
  ++invokeDepth_;
  // Fixed before the loop, so a listener added by a callback is not called in this round.
  const size_t count = listeners_.size();
  for (size_t i = 0; i < count; ++i) {
    if (listeners_[i].removed) continue;
    Callback callback = listeners_[i].callback;  // the list may grow inside the call
    callback(str);
  }
  if (--invokeDepth_ == 0) std::erase_if(listeners_, [](const Entry& e) { return e.removed; });
}

int CountableStringEvent::ListenerCount() const {
  return int(std::count_if(listeners_.begin(), listeners_.end(), [](const Entry& e) { return !e.removed; }));
}

}  // namespace quillfern::core
