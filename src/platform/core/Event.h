#pragma once
// Event hooks: ordered lists of callbacks. Listeners may be added or removed while the event is
// being raised: a listener removed during Invoke is not called afterwards in that call, one added
// during Invoke is first called at the next Invoke.
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

/// Identifies one added listener, for removal.
using ListenerId = std::uint64_t;

template <class... Args>
class Event {
 public:
  using Callback = std::function<void(Args...)>;

  /// Appends `callback`; returns the id that removes it.
  ListenerId Add(Callback callback) {
    ListenerId id = ++nextId_;
    entries_.push_back({id, std::move(callback)});
    return id;
  }
  /// Removes the listener with `id`; false if there is none.
  bool Remove(ListenerId id) {
    for (auto& e : entries_) {
      if (e.id == id && e.callback) {
        e.callback = nullptr;
        needsCompaction_ = true;
        if (depth_ == 0) Compact();
        return true;
      }
    }
    return false;
  }
  /// Calls every listener in the order added.
  void Invoke(Args... args) {
    ++depth_;
    const size_t count = entries_.size();
    for (size_t i = 0; i < count; ++i) {
      if (!entries_[i].callback) continue;
      auto callback = entries_[i].callback;  // the entry may be removed (and its storage moved) inside
      callback(args...);
    }
    if (--depth_ == 0 && needsCompaction_) Compact();
  }
  /// Number of listeners.
  size_t Count() const {
    size_t n = 0;
    for (const auto& e : entries_) n += e.callback ? 1 : 0;
    return n;
  }
  void Clear() {
    for (auto& e : entries_) e.callback = nullptr;
    needsCompaction_ = true;
    if (depth_ == 0) Compact();
  }

 private:
  struct Entry {
    ListenerId id;
    Callback callback;
  };
  void Compact() {
    std::erase_if(entries_, [](const Entry& e) { return !e.callback; });
    needsCompaction_ = false;
  }
  std::vector<Entry> entries_;
  ListenerId nextId_ = 0;
  int depth_ = 0;
  bool needsCompaction_ = false;
};

}  // namespace platform
