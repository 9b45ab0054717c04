/*
 * Maintains a tree of objects whose placement and activity depend on their ancestors. World
 * matrices are computed afresh by walking up the parents, while the combined activity is cached
 * and refreshed on activation or reparenting. Parent links change through the world, and
 * structural changes climb to the nearest watcher.
 */
#include "platform/game_object.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/world.h"

namespace platform {

glm::mat4 Transform::LocalMatrix() const {
  // Scale applies first, then rotation, then translation: with scale 2, 90 degrees and position
  // (5, 0, 0), the point (1, 0, 0) lands at (5, 2, 0).
  glm::mat4 m = glm::translate(glm::mat4(1.0f), position);
  if (rotationZ != 0.0f) m = glm::rotate(m, glm::radians(rotationZ), glm::vec3(0.0f, 0.0f, 1.0f));
  return glm::scale(m, scale);
}

GameObject::GameObject(World& world, std::string name) : _world(&world), _name(std::move(name)) {}

GameObject::~GameObject() = default;

void GameObject::SetParent(GameObject* parent) {
  if (parent == _parent || parent == this) return;
  for (GameObject* p = parent; p; p = p->_parent) {
    if (p == this) return;  // would make a cycle
  }
  // Notifies before and after the move, since the old and new ancestors may have different
  // watchers.
  NotifyStructure();
  _world->Detach(this);
  _world->Attach(this, parent);
  RefreshActiveInHierarchy();
  NotifyStructure();
}

void GameObject::NotifyStructure() {
  for (GameObject* o = this; o; o = o->_parent) {
    if (o->_watcher) {
      o->_watcher->ObjectChanged(*this, true);
      return;
    }
  }
}

GameObject* GameObject::FindChild(std::string_view name) const {
  for (GameObject* child : _children) {
    if (child->_name == name) return child;
  }
  return nullptr;
}

void GameObject::SetActive(bool active) {
  if (_activeSelf == active) return;
  _activeSelf = active;
  RefreshActiveInHierarchy();
  NotifyStructure();
}

void GameObject::RefreshActiveInHierarchy() {
  // Reads the parent's cached flag, which must already be current. Activating a child of an
  // inactive parent leaves this false, so the world is not told.
  const bool active = _activeSelf && (!_parent || _parent->_activeInHierarchy);
  if (active == _activeInHierarchy) return;
  _activeInHierarchy = active;
  _world->ActivationChanged(this);
}

glm::mat4 GameObject::LocalToWorld() const {
  glm::mat4 m = _transform.LocalMatrix();
  for (const GameObject* p = _parent; p; p = p->_parent) m = p->_transform.LocalMatrix() * m;
  return m;
}

glm::mat4 GameObject::WorldToLocal() const { return glm::inverse(LocalToWorld()); }

glm::vec3 GameObject::WorldPosition() const { return glm::vec3(LocalToWorld()[3]); }

void GameObject::SetWorldPosition(glm::vec3 position) {
  if (!_parent) {
    _transform.position = position;
    return;
  }
  // Undoes the parent's whole matrix: under a parent at x = 10 with scale 2, world x = 14 is
  // stored as 2.
  _transform.position = glm::vec3(_parent->WorldToLocal() * glm::vec4(position, 1.0f));
}

glm::vec3 GameObject::TransformPoint(glm::vec3 local) const {
  return glm::vec3(LocalToWorld() * glm::vec4(local, 1.0f));
}

glm::vec3 GameObject::InverseTransformPoint(glm::vec3 world) const {
  return glm::vec3(WorldToLocal() * glm::vec4(world, 1.0f));
}

Component* GameObject::Attach(std::unique_ptr<Component> component, uint8_t phases) {
  Component* raw = component.get();
  raw->_owner = this;
  raw->_phases = phases;
  // Set before the notification below, so a new watcher hears of its own attachment.
  if (auto* watcher = dynamic_cast<ObjectWatcher*>(raw)) _watcher = watcher;
  _components.push_back(std::move(component));
  _world->OnComponentAdded(raw);
  NotifyStructure();
  return raw;
}

void GameObject::Destroy() { _world->Destroy(this); }

}  // namespace platform
