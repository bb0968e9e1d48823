#pragma once
// A string event whose listeners can be counted: the recogniser listens exactly while it has
// listeners. A listener is identified by a key (the object and which of its handlers), so that
// removing "the same callback" removes one registration of it.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace quillfern::core {

class CountableStringEvent {
 public:
  using Callback = std::function<void(const std::string&)>;
  /// Identifies a handler: the object it belongs to and a number for which of its handlers.
  struct Key {
    const void* object = nullptr;
    int handler = 0;
    bool operator==(const Key&) const = default;
  };

  /// Appends a listener.
  void AddListener(Key key, Callback callback);
  /// Removes the first listener registered under `key`; nothing when there is none.
  void RemoveListener(Key key);
  /// Calls every listener in order with `str`. A listener removed during the call is not called
  /// afterwards in it; one added during the call is first called at the next Invoke.
  void Invoke(const std::string& str);
  /// Number of listeners.
  int ListenerCount() const;

 private:
  struct Entry {
    Key key;
    Callback callback;
    bool removed = false;
  };
  std::vector<Entry> listeners_;
  std::recursive_mutex lock_;  // taken by Invoke; the same thread may add and remove inside
  int invokeDepth_ = 0;
};

}  // namespace quillfern::core
