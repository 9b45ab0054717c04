#pragma once

#include <functional>

#include "platform/component.h"
#include "platform/handle.h"

namespace platform {

class GameObject;

// Forwards its lifecycle notifications to the callbacks it was given; adds nothing of its own.
class LifecycleHookHost final : public Component {
 public:
  std::function<void()> onStart;
  std::function<void()> onUpdate;
  std::function<void(bool)> onEnabledChanged;
  std::function<void(bool)> onPause;

  void Start() override {
    if (onStart) onStart();
  }
  void Update() override {
    if (onUpdate) onUpdate();
  }
  void OnEnable() override {
    if (onEnabledChanged) onEnabledChanged(true);
  }
  void OnDisable() override {
    if (onEnabledChanged) onEnabledChanged(false);
  }
  void OnApplicationPause(bool paused) override {
    if (onPause) onPause(paused);
  }
};

// Per-frame and application-pause notifications for code that is no component. It makes its own
// host object in the current world; each callback may be empty.
class AppLifecycleHook {
 public:
  AppLifecycleHook(std::function<void()> onStart, std::function<void()> onUpdate,
                   std::function<void(bool)> onEnabledChanged, std::function<void(bool)> onPause);
  AppLifecycleHook(const AppLifecycleHook&) = delete;
  AppLifecycleHook& operator=(const AppLifecycleHook&) = delete;

  // Destroys the host object if it still exists and forgets it.
  void Destroy();
  GameObject* HostObject() const { return _hostObject.Get(); }

 private:
  Handle<GameObject> _hostObject;
};

}  // namespace platform
