#pragma once

#include <cstdint>

namespace platform {

// Base of everything the world owns (objects, components). Its id lets weak handles find it
// while it lives and read as absent once it is gone.
class EngineObject {
 public:
  struct Id {
    uint32_t slot = 0;
    uint32_t generation = 0;
    friend bool operator==(Id, Id) = default;
  };

  EngineObject();
  virtual ~EngineObject();
  EngineObject(const EngineObject&) = delete;
  EngineObject& operator=(const EngineObject&) = delete;

  Id HandleId() const { return _id; }
  // Resolves an id to the live object, or null when it has been destroyed. Main thread only.
  static EngineObject* Resolve(Id id);

 private:
  Id _id;
};

// A weak reference to a world-owned object: resolve it at each use.
template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(T* object) {  // NOLINT: implicit on purpose, like a pointer
    if (object) _id = static_cast<const EngineObject*>(object)->HandleId();
  }

  T* Get() const { return static_cast<T*>(EngineObject::Resolve(_id)); }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  void Reset() { _id = {}; }
  EngineObject::Id Id() const { return _id; }

  friend bool operator==(const Handle& a, const Handle& b) { return a._id == b._id; }

 private:
  EngineObject::Id _id;
};

}  // namespace platform
