#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/memory_tally.h"

namespace platform {

class World;

// Local placement of an object: position, rotation about z in degrees, scale.
struct Transform {
  glm::vec3 position{0.0f};
  float rotationZ = 0.0f;
  glm::vec3 scale{1.0f};

  glm::mat4 LocalMatrix() const;
};

// Told when a watched object may have changed: its placement was handed out for writing, or
// (structure) its activity, parent, children or components changed. Canvases use it to lay out
// and draw anew only what changed.
class ObjectWatcher {
 public:
  virtual void ObjectChanged(GameObject& object, bool structure) = 0;

 protected:
  ~ObjectWatcher() = default;
};

// A node of the world's object tree. Owned by its World; keep a Handle<GameObject> beyond a call.
class GameObject final : public EngineObject {
 public:
  const std::string& Name() const { return _name; }
  void SetName(std::string name) { _name = std::move(name); }

  World& GetWorld() const { return *_world; }

  GameObject* Parent() const { return _parent; }
  // Keeps the local transform. A null parent makes the object a root.
  void SetParent(GameObject* parent);
  const std::vector<GameObject*>& Children() const { return _children; }
  GameObject* FindChild(std::string_view name) const;

  bool ActiveSelf() const { return _activeSelf; }
  bool ActiveInHierarchy() const { return _activeInHierarchy; }
  void SetActive(bool active);

  int Layer() const { return _layer; }
  void SetLayer(int layer) { _layer = layer; }

  // Handing out the placement for writing tells the watcher.
  Transform& Local() {
    if (_watcher) _watcher->ObjectChanged(*this, false);
    return _transform;
  }
  const Transform& Local() const { return _transform; }
  // For the watcher itself, which places the object.
  Transform& LocalUnwatched() { return _transform; }

  ObjectWatcher* Watcher() const { return _watcher; }
  void SetWatcher(ObjectWatcher* watcher) { _watcher = watcher; }
  // Tells the nearest watcher at or above this object that the tree changed here.
  void NotifyStructure();
  glm::mat4 LocalToWorld() const;
  glm::mat4 WorldToLocal() const;
  glm::vec3 WorldPosition() const;
  void SetWorldPosition(glm::vec3 position);
  glm::vec3 TransformPoint(glm::vec3 local) const;
  glm::vec3 InverseTransformPoint(glm::vec3 world) const;

  template <class T, class... Args>
  T* AddComponent(Args&&... args);
  template <class T>
  T* GetComponent() const;
  const std::vector<std::unique_ptr<Component>>& Components() const { return _components; }

  // Deferred to the end of the frame, with the whole subtree.
  void Destroy();
  bool IsDestroyPending() const { return _destroyPending; }

  GameObject(World& world, std::string name);
  ~GameObject() override;

 private:
  friend class World;

  template <class T>
  static constexpr uint8_t PhasesOf();
  Component* Attach(std::unique_ptr<Component> component, uint8_t phases);
  void RefreshActiveInHierarchy();

  World* _world;
  std::string _name;
  GameObject* _parent = nullptr;
  std::vector<GameObject*> _children;
  std::vector<std::unique_ptr<Component>> _components;
  Transform _transform;
  ObjectWatcher* _watcher = nullptr;
  int _layer = 0;
  bool _activeSelf = true;
  bool _activeInHierarchy = true;
  bool _destroyPending = false;
  uint32_t _worldIndex = 0;
  MemoryShare _share{MemoryKind::WorldObject};
};

template <class T>
constexpr uint8_t GameObject::PhasesOf() {
  uint8_t phases = 0;
  if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) phases |= Component::PhaseUpdate;
  if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>)
    phases |= Component::PhaseLateUpdate;
  if constexpr (!std::is_same_v<decltype(&T::OnApplicationPause), void (Component::*)(bool)>)
    phases |= Component::PhasePause;
  return phases;
}

template <class T, class... Args>
T* GameObject::AddComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>);
  return static_cast<T*>(Attach(std::make_unique<T>(std::forward<Args>(args)...), PhasesOf<T>()));
}

template <class T>
T* GameObject::GetComponent() const {
  for (const auto& component : _components) {
    if (component->IsDestroyPending()) continue;
    if (auto* typed = dynamic_cast<T*>(component.get())) return typed;
  }
  return nullptr;
}

}  // namespace platform
