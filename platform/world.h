#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/frame_clock.h"
#include "platform/game_object.h"
#include "platform/routine.h"

namespace platform {

// Owns the object tree, drives the component lifecycle and the routines, one frame at a time.
// Main thread only. The most recently constructed world that still lives is the current one.
//
// A frame (Step): advance the clock; start pending components; Update; resume routines;
// LateUpdate; the frame's render hooks; resume end-of-frame routines; destroy what was marked.
class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  static World* Current();

  GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
  const std::vector<GameObject*>& Roots() const { return _roots; }
  size_t ObjectCount() const { return _objects.size(); }

  void Destroy(GameObject* object);
  void Destroy(Component* component);

  // Runs one frame that lasted `unscaledDelta` seconds.
  void Step(double unscaledDelta);

  FrameClock& Clock() { return _clock; }
  const FrameClock& Clock() const { return _clock; }
  RoutineScheduler& Routines() { return _routines; }

  // Delivered to every awoken component of an active object.
  void SetApplicationPaused(bool paused);
  bool ApplicationPaused() const { return _applicationPaused; }

  // Called between LateUpdate and the end of the frame, for the renderer.
  void SetRenderHook(std::function<void()> hook) { _renderHook = std::move(hook); }

 private:
  friend class GameObject;
  friend class Component;

  void Attach(GameObject* object, GameObject* parent);
  void Detach(GameObject* object);
  void OnComponentAdded(Component* component);
  void ActivationChanged(GameObject* object);
  void Activate(Component* component);
  void Deactivate(Component* component);
  void ComponentEnabledChanged(Component* component);
  void AddToPhase(std::vector<Component*>& list, Component* component, int32_t& index);
  void RemoveFromPhase(std::vector<Component*>& list, int32_t& index, bool& dirty);
  void Compact(std::vector<Component*>& list, bool isLate);
  void RunStarts();
  void Walk(std::vector<Component*>& list, bool late);
  void FlushDestroyed();
  void MarkDestroyPending(GameObject* object);
  void DestroyNow(GameObject* object);
  void DestroyNow(Component* component);
  void ReportHookFailure(Component* component, const char* hook);
  void CallHook(Component* component, const char* hook, void (Component::*method)());

  FrameClock _clock;
  RoutineScheduler _routines;
  std::vector<std::unique_ptr<GameObject>> _objects;
  std::vector<GameObject*> _roots;
  std::vector<Component*> _startQueue;
  std::vector<Component*> _update;
  std::vector<Component*> _lateUpdate;
  bool _updateDirty = false;
  bool _lateUpdateDirty = false;
  std::vector<GameObject*> _destroyObjects;
  std::vector<Component*> _destroyComponents;
  std::function<void()> _renderHook;
  bool _applicationPaused = false;
  World* _previous = nullptr;
  bool _shuttingDown = false;
};

}  // namespace platform
