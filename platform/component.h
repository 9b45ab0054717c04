#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/handle.h"
#include "platform/routine.h"

namespace platform {

class GameObject;
class World;

// Behaviour attached to a GameObject. The world calls the hooks in this order: Awake (once, when
// the object is first active), OnEnable, Start (once, before the first Update), Update and
// LateUpdate every frame while enabled, OnDisable, OnDestroy. Hooks are public so the world can
// tell at AddComponent time which per-frame phases a type takes part in.
class Component : public EngineObject {
 public:
  Component() = default;
  ~Component() override = default;

  // Components come from size-class pools so that a walk over them touches memory in order.
  static void* operator new(size_t size);
  static void operator delete(void* pointer, size_t size) noexcept;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool paused) { (void)paused; }

  GameObject* Owner() const { return _owner; }
  World& GetWorld() const;

  bool Enabled() const { return _enabled; }
  void SetEnabled(bool enabled);
  // Enabled and on an object that is active in the hierarchy.
  bool IsActiveAndEnabled() const;
  bool IsDestroyPending() const { return _destroyPending; }
  // The object carrying this component is active in the hierarchy.
  bool OwnerActive() const;

  // Routines run while this component lives and its object is active.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(RoutineHandle handle);

 private:
  friend class GameObject;
  friend class World;

  enum Phase : uint8_t { PhaseUpdate = 1, PhaseLateUpdate = 2, PhasePause = 4 };

  GameObject* _owner = nullptr;
  bool _enabled = true;
  bool _awoken = false;
  bool _started = false;
  bool _enabledNotified = false;  // OnEnable delivered without a matching OnDisable
  bool _inStartQueue = false;
  bool _destroyPending = false;
  uint8_t _phases = 0;
  int32_t _updateIndex = -1;
  int32_t _lateUpdateIndex = -1;
};

}  // namespace platform
