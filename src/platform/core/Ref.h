#pragma once
// Weak references to runtime objects (nodes, components). A Ref reads empty once its object has
// been freed, the way a destroyed object compares equal to null; raw pointers obtained from it
// are valid only for the length of the current call.
#include <memory>
#include <type_traits>

namespace platform {

/// Shared between an object and every Ref to it; `alive` drops when the object is freed.
struct LifeToken {
  bool alive = true;
};

/// Base of everything a Ref can point at. Not copyable: identity matters.
class Object {
 public:
  Object() : token_(std::make_shared<LifeToken>()) {}
  virtual ~Object() { token_->alive = false; }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  /// The token that Refs share (for Ref's use).
  const std::shared_ptr<LifeToken>& Token() const { return token_; }

 private:
  std::shared_ptr<LifeToken> token_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) : ptr_(object), token_(object ? object->Token() : nullptr) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(other.Get()) {}

  /// The object, or nullptr once it has been freed.
  T* Get() const { return token_ && token_->alive ? ptr_ : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  /// Same object (two empty references are equal).
  template <class U>
  bool operator==(const Ref<U>& other) const { return static_cast<const void*>(Get()) == static_cast<const void*>(other.Get()); }
  bool operator==(std::nullptr_t) const { return Get() == nullptr; }
  void Reset() { ptr_ = nullptr; token_.reset(); }

 private:
  T* ptr_ = nullptr;
  std::shared_ptr<LifeToken> token_;
};

}  // namespace platform
