/*
 * Lets plain callbacks follow the world's start, update, enable and pause events by placing them
 * on a component of a nameless host object.
 */
#include "platform/app_lifecycle_hook.h"

#include "platform/log.h"
#include "platform/world.h"

namespace platform {

AppLifecycleHook::AppLifecycleHook(std::function<void()> onStart, std::function<void()> onUpdate,
                                   std::function<void(bool)> onEnabledChanged, std::function<void(bool)> onPause) {
  World* world = World::Current();
  if (!world) {
    Log::ErrorOnce("platform", "AppLifecycleHook: there is no world to attach to");
    // _hostObject stays empty here, so a later Destroy does nothing.
    return;
  }
  GameObject* object = world->CreateObject("");
  _hostObject = object;
  // Inactive while the callbacks are set, so they are in place before the first enable and start.
  object->SetActive(false);
  auto* host = object->AddComponent<LifecycleHookHost>();
  host->onStart = std::move(onStart);
  host->onUpdate = std::move(onUpdate);
  host->onEnabledChanged = std::move(onEnabledChanged);
  host->onPause = std::move(onPause);
  object->SetActive(true);
}

// The handle yields null if the object has already gone, and resetting it makes a second call
// harmless.
void AppLifecycleHook::Destroy() {
  if (GameObject* object = _hostObject.Get()) object->Destroy();
  _hostObject.Reset();
}

}  // namespace platform
