#pragma once

// A weak reference to a runtime node: nodes are owned by their parents and freed when a rebuild
// or Destroy empties a group, so a node that acts on another keeps one of these, never a pointer.

#include <memory>

#include "scene/node.h"

namespace scene {

template <class T = Node>
class NodeRef {
 public:
  NodeRef() = default;
  // The node must be a T.
  explicit NodeRef(T* node) : _node(node), _alive(node ? node->LifeToken() : std::weak_ptr<const void>()) {}

  // Null once the node is gone.
  T* Get() const { return _alive.expired() ? nullptr : _node; }
  explicit operator bool() const { return Get() != nullptr; }
  T* operator->() const { return Get(); }
  void Reset() { *this = NodeRef(); }

 private:
  T* _node = nullptr;
  std::weak_ptr<const void> _alive;
};

}  // namespace scene
