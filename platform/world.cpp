/*
 * Runs component lifecycles and the order of work in a frame for a tree of game objects.
 * Activation calls Awake and OnEnable at once, while Start waits in a queue for a Step; only then
 * does a component enter the Update and LateUpdate lists. Hooks can call back into the world, so
 * flags are set before a hook runs and tested again after it. Destroy merely marks and queues; the
 * end of Step runs the hooks and frees the memory, so pointers held by the lists stay usable
 * during the frame.
 */
#include "platform/world.h"

#include <algorithm>
#include <string>
#include <typeinfo>

#include "platform/log.h"
#include "platform/out_of_memory.h"

namespace platform {
namespace {
World* g_current = nullptr;
}  // namespace

World::World() : _routines(_clock) {
  _previous = g_current;
  g_current = this;
}

// Routines stop before the objects they may use are torn down, and once more at the end because
// hooks run by the teardown can start new ones.
World::~World() {
  _shuttingDown = true;
  _routines.StopAll();
  // Roots last to first; hooks may create or destroy more objects while this runs.
  while (!_roots.empty()) DestroyNow(_roots.back());
  FlushDestroyed();
  _routines.StopAll();
  if (g_current == this) g_current = _previous;
}

World* World::Current() { return g_current; }

GameObject* World::CreateObject(std::string name, GameObject* parent) {
  auto object = std::make_unique<GameObject>(*this, std::move(name));
  GameObject* raw = object.get();
  raw->_worldIndex = static_cast<uint32_t>(_objects.size());
  _objects.push_back(std::move(object));
  Attach(raw, parent);
  raw->_activeInHierarchy = !parent || parent->_activeInHierarchy;
  if (parent) parent->NotifyStructure();
  return raw;
}

void World::Attach(GameObject* object, GameObject* parent) {
  object->_parent = parent;
  (parent ? parent->_children : _roots).push_back(object);
}

void World::Detach(GameObject* object) {
  auto& siblings = object->_parent ? object->_parent->_children : _roots;
  // The object must be in the list chosen above; erasing the end iterator that a failed find
  // returns would be undefined behaviour.
  siblings.erase(std::find(siblings.begin(), siblings.end(), object));
  object->_parent = nullptr;
}

void World::CallHook(Component* component, const char* hook, void (Component::*method)()) {
  try {
    (component->*method)();
  } catch (...) {
    platform::RethrowOutOfMemory();
    ReportHookFailure(component, hook);
  }
}

void World::ReportHookFailure(Component* component, const char* hook) {
  // Called from inside a catch block.
  try {
    // Throws the exception being handled again so the handlers below can sort it by type; with
    // none in flight this would end in std::terminate.
    throw;
  } catch (const std::exception& e) {
    platform::RethrowOutOfMemory();
    Log::ErrorOnce("platform", std::string("Exception in ") + hook + " of " + typeid(*component).name() + ": " +
                                   e.what());
  } catch (...) {
    platform::RethrowOutOfMemory();
    Log::ErrorOnce("platform", std::string("Unknown exception in ") + hook + " of " + typeid(*component).name());
  }
}

void World::OnComponentAdded(Component* component) {
  if (component->_owner->_activeInHierarchy) Activate(component);
}

void World::Activate(Component* component) {
  if (component->_destroyPending) return;
  if (!component->_awoken) {
    // Set before the call, so that enabling the component from within Awake cannot run Awake
    // twice. Awake runs for a disabled component too, since _enabled is tested only afterwards.
    component->_awoken = true;
    CallHook(component, "Awake", &Component::Awake);
  }
  // Read after Awake, which may have disabled, deactivated or marked the component.
  // _enabledNotified keeps OnEnable and OnDisable in pairs.
  if (!component->_enabled || !component->_owner->_activeInHierarchy || component->_enabledNotified ||
      component->_destroyPending)
    return;
  component->_enabledNotified = true;
  CallHook(component, "OnEnable", &Component::OnEnable);
  if (!component->_enabledNotified) return;  // OnEnable turned it off again
  if (!component->_started) {
    // Disabling and enabling again before the first Start leaves the old entry in the queue, so a
    // second one must not be added.
    if (!component->_inStartQueue) {
      component->_inStartQueue = true;
      _startQueue.push_back(component);
    }
    return;
  }
  if (component->_phases & Component::PhaseUpdate) AddToPhase(_update, component, component->_updateIndex);
  if (component->_phases & Component::PhaseLateUpdate)
    AddToPhase(_lateUpdate, component, component->_lateUpdateIndex);
}

void World::Deactivate(Component* component) {
  if (!component->_enabledNotified) return;
  // The flag and the list entries go before OnDisable runs; if the hook enables the component
  // again, a later removal would undo what Activate had just added.
  component->_enabledNotified = false;
  RemoveFromPhase(_update, component->_updateIndex, _updateDirty);
  RemoveFromPhase(_lateUpdate, component->_lateUpdateIndex, _lateUpdateDirty);
  CallHook(component, "OnDisable", &Component::OnDisable);
}

void World::ComponentEnabledChanged(Component* component) {
  if (component->_enabled) {
    if (component->_owner->_activeInHierarchy) Activate(component);
  } else {
    Deactivate(component);
  }
}

void World::ActivationChanged(GameObject* object) {
  const bool active = object->_activeInHierarchy;
  // Indexes, not iterators: hooks may add components or children while this runs.
  for (size_t i = 0; i < object->_components.size(); ++i) {
    Component* component = object->_components[i].get();
    if (active != object->_activeInHierarchy) return;  // a hook flipped it back
    active ? Activate(component) : Deactivate(component);
  }
  // A copy, because hooks may add, move or remove children meanwhile; a child that has since moved
  // to another parent is skipped.
  const std::vector<GameObject*> children = object->_children;
  for (GameObject* child : children) {
    if (child->_parent != object) continue;
    child->RefreshActiveInHierarchy();
  }
}

void World::AddToPhase(std::vector<Component*>& list, Component* component, int32_t& index) {
  if (index >= 0) return;
  index = static_cast<int32_t>(list.size());
  list.push_back(component);
}

void World::RemoveFromPhase(std::vector<Component*>& list, int32_t& index, bool& dirty) {
  if (index < 0) return;
  // The slot is emptied, not erased, so a Walk in progress keeps its place and the indexes stored
  // in other components stay right. Compact closes the gap before the next walk of that list.
  list[static_cast<size_t>(index)] = nullptr;
  index = -1;
  dirty = true;
}

void World::Compact(std::vector<Component*>& list, bool isLate) {
  // Slides the live entries down in place: A, null, B becomes A, B, and B's stored index changes
  // from 2 to 1. kept never passes the read position, so no unread entry is overwritten.
  size_t kept = 0;
  for (Component* component : list) {
    if (!component) continue;
    (isLate ? component->_lateUpdateIndex : component->_updateIndex) = static_cast<int32_t>(kept);
    list[kept++] = component;
  }
  list.resize(kept);
}

void World::RunStarts() {
  // Only entries present now are handled; a component queued by a Start hook stays for the next
  // frame.
  const size_t count = _startQueue.size();
  for (size_t i = 0; i < count; ++i) {
    Component* component = _startQueue[i];
    if (!component) continue;
    // Cleared even when Start is skipped below, so a component disabled before its start can be
    // queued again on its next activation.
    component->_inStartQueue = false;
    if (!component->_enabledNotified || component->_destroyPending) continue;
    // Set first, so that switching off and on inside Start goes straight to the phase lists and
    // not back to the queue.
    component->_started = true;
    CallHook(component, "Start", &Component::Start);
    if (!component->_enabledNotified) continue;
    if (component->_phases & Component::PhaseUpdate) AddToPhase(_update, component, component->_updateIndex);
    if (component->_phases & Component::PhaseLateUpdate)
      AddToPhase(_lateUpdate, component, component->_lateUpdateIndex);
  }
  _startQueue.erase(_startQueue.begin(), _startQueue.begin() + static_cast<std::ptrdiff_t>(count));
}

void World::Walk(std::vector<Component*>& list, bool late) {
  bool& dirty = late ? _lateUpdateDirty : _updateDirty;
  if (dirty) {
    Compact(list, late);
    dirty = false;
  }
  // Components enabled during the walk are appended and first run next frame. Direct virtual
  // calls rather than a member pointer: this is the hottest loop of the frame.
  const size_t count = list.size();
  for (size_t i = 0; i < count; ++i) {
    Component* component = list[i];
    if (!component || component->_destroyPending) continue;
    try {
      if (late) {
        component->LateUpdate();
      } else {
        component->Update();
      }
    } catch (...) {
      platform::RethrowOutOfMemory();
      ReportHookFailure(component, late ? "LateUpdate" : "Update");
    }
  }
}

void World::Step(double unscaledDelta) {
  _clock.Advance(unscaledDelta);
  // Before the Update walk, so a component started here has its first Update in this same frame.
  RunStarts();
  Walk(_update, false);
  _routines.ResumeFrame();
  Walk(_lateUpdate, true);
  if (_renderHook) _renderHook();
  _routines.ResumeEndOfFrame();
  FlushDestroyed();
}

void World::SetApplicationPaused(bool paused) {
  _applicationPaused = paused;
  // Collected first, since the hooks may create objects and so change _objects. Disabled
  // components are included, as _enabled is not tested.
  std::vector<Component*> targets;
  for (const auto& object : _objects) {
    if (!object->_activeInHierarchy) continue;
    for (const auto& component : object->_components) {
      if ((component->_phases & Component::PhasePause) && component->_awoken && !component->_destroyPending)
        targets.push_back(component.get());
    }
  }
  for (Component* component : targets) {
    try {
      component->OnApplicationPause(paused);
    } catch (const std::exception& e) {
      platform::RethrowOutOfMemory();
      Log::ErrorOnce("platform", std::string("Exception in OnApplicationPause: ") + e.what());
    }
  }
}

void World::Destroy(GameObject* object) {
  if (!object || object->_destroyPending) return;
  object->NotifyStructure();
  MarkDestroyPending(object);
  _destroyObjects.push_back(object);
}

void World::MarkDestroyPending(GameObject* object) {
  // The whole subtree stops taking part in the frame at once; hooks run at the end of the frame.
  object->_destroyPending = true;
  for (const auto& component : object->_components) component->_destroyPending = true;
  for (GameObject* child : object->_children) MarkDestroyPending(child);
}

void World::Destroy(Component* component) {
  if (!component || component->_destroyPending) return;
  component->_destroyPending = true;
  component->_owner->NotifyStructure();
  _destroyComponents.push_back(component);
}

void World::FlushDestroyed() {
  while (!_destroyObjects.empty() || !_destroyComponents.empty()) {
    // Hooks may mark more while this runs; new requests are appended and handled in this loop.
    for (size_t i = 0; i < _destroyComponents.size(); ++i) {
      Component* component = _destroyComponents[i];
      bool objectGoes = false;
      // A pending ancestor is enough: DestroyNow for that object reaches this component through
      // its children.
      for (GameObject* o = component->_owner; o; o = o->_parent) objectGoes |= o->_destroyPending;
      if (!objectGoes) DestroyNow(component);  // otherwise it goes with its object
    }
    _destroyComponents.clear();
    // Destroying an object drops its descendants from the list, so take one at a time.
    while (!_destroyObjects.empty()) {
      GameObject* object = _destroyObjects.back();
      _destroyObjects.pop_back();
      DestroyNow(object);
    }
  }
}

void World::DestroyNow(Component* component) {
  component->_destroyPending = true;
  Deactivate(component);
  if (component->_awoken) CallHook(component, "OnDestroy", &Component::OnDestroy);
  RemoveFromPhase(_update, component->_updateIndex, _updateDirty);
  RemoveFromPhase(_lateUpdate, component->_lateUpdateIndex, _lateUpdateDirty);
  if (component->_inStartQueue) {
    std::replace(_startQueue.begin(), _startQueue.end(), component, static_cast<Component*>(nullptr));
  }
  // For a component that is no ObjectWatcher the cast gives null, which matches only an already
  // null _watcher, so nothing changes.
  if (component->_owner->_watcher == dynamic_cast<ObjectWatcher*>(component)) component->_owner->_watcher = nullptr;
  auto& list = component->_owner->_components;
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == component; });
  if (it != list.end()) list.erase(it);
}

void World::DestroyNow(GameObject* object) {
  object->_destroyPending = true;
  while (!object->_children.empty()) DestroyNow(object->_children.back());
  // The components are disabled in a pass of their own before the first OnDestroy, so that hook
  // finds its siblings switched off but still in place. The size is read afresh each round because
  // hooks may add components.
  for (size_t i = 0; i < object->_components.size(); ++i) {
    object->_components[i]->_destroyPending = true;
    Deactivate(object->_components[i].get());
  }
  for (size_t i = 0; i < object->_components.size(); ++i) {
    Component* component = object->_components[i].get();
    if (component->_awoken) CallHook(component, "OnDestroy", &Component::OnDestroy);
  }
  // Children added by the hooks go with it.
  while (!object->_children.empty()) DestroyNow(object->_children.back());
  for (const auto& component : object->_components) {
    Component* c = component.get();
    RemoveFromPhase(_update, c->_updateIndex, _updateDirty);
    RemoveFromPhase(_lateUpdate, c->_lateUpdateIndex, _lateUpdateDirty);
    if (c->_inStartQueue) std::replace(_startQueue.begin(), _startQueue.end(), c, static_cast<Component*>(nullptr));
  }
  // Drop pending destroy requests that point into this object.
  std::erase_if(_destroyComponents, [&](Component* c) { return c->_owner == object; });
  // If a child and then its parent were requested, the parent is popped first and its recursion
  // reaches the child, whose own request must go before its memory does.
  std::erase(_destroyObjects, object);
  Detach(object);
  // Swap and pop, without a search: removing slot 1 of 5 moves the object from slot 4 to slot 1,
  // corrects its _worldIndex, and drops the last slot, which frees the removed object.
  const uint32_t index = object->_worldIndex;
  if (index + 1 != _objects.size()) {
    std::swap(_objects[index], _objects.back());
    _objects[index]->_worldIndex = index;
  }
  _objects.pop_back();
}

}  // namespace platform
