#pragma once
// Single-instance components: a static accessor that finds the one live instance of T in the
// loaded scenes and caches it. Singleton never creates an instance.
#include <mutex>

#include "platform/core/Ref.h"
#include "platform/log/Log.h"
#include "platform/scene/Component.h"
#include "platform/scene/Engine.h"

namespace quillfern::core {

template <class T>
class Singleton : public platform::Component {
 public:
  /// The cached instance, looked up among active components when absent or destroyed; logs
  /// "Singleton not instantiated" and returns nullptr when there is none.
  static T* Instance() {
    T* found = Existing();
    if (!found) platform::Log::Error("Singleton not instantiated");
    return found;
  }
  /// The instance as Instance() finds it, without the log line when there is none: for
  /// components that only act once the manager exists.
  static T* Existing() {
    std::lock_guard lock(instanceLock);
    if (!instance && platform::Engine::HasCurrent()) instance = platform::Engine::Current().FindFirst<T>();
    return instance.Get();
  }
  /// True when an instance is cached and alive; never searches.
  static bool IsInstantiated() { return static_cast<bool>(instance); }

 private:
  static inline platform::Ref<T> instance;
  static inline std::mutex instanceLock;
};

}  // namespace quillfern::core
