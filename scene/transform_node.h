#pragma once

// The group node: a 2D transform, one engine object per scene layer its subtree draws in, and
// the children it owns.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/component.h"
#include "platform/game_object.h"
#include "platform/handle.h"
#include "scene/node.h"

namespace platform {
class World;
}

namespace scene {

class TransformNodeRuntime : public Node {
 public:
  // A node without a parent makes its layer objects in `world`; a child uses its parent's.
  TransformNodeRuntime(std::string_view id, TransformNodeRuntime* parent, platform::World* world = nullptr);
  ~TransformNodeRuntime() override;

  void SetX(float x);
  void SetY(float y);
  void SetPosition(float x, float y);
  void SetScale(float s);
  void SetFlip(bool flipped);
  void SetRotation(float degrees);

  float GetX() const { return _position.x; }
  glm::vec2 GetPosition() const { return {_position.x, _position.y}; }
  float GetZ() const { return _position.z; }
  float GetScale() const { return _scale.y; }
  float GetRotation() const { return _rotationZ; }
  bool IsFlipped() const { return _flipped; }
  bool IsActive() const { return _active; }
  TransformNodeRuntime* Parent() const { return _parent; }
  platform::World* GetWorld() const;

  void SetZ(float z) override;
  void SetActive(bool active) override;
  void SetLayerColor(std::string_view layer, glm::vec4 tint, float saturation) override;
  void Animate(std::string_view animation, float time) override;
  void SetVariables(const Variables& variables) override;
  bool GetBounds(Bounds& bounds) override;
  bool HitTest(glm::vec2 worldPoint) override;
  std::optional<std::vector<std::string>> GetLayers() override;
  void Tick(float dt) override;
  void Destroy() override;

  // Takes the node out of the children, handing it to the caller; its engine objects stay.
  virtual std::unique_ptr<Node> RemoveChild(Node* node);
  // Takes ownership of `node` and appends it; kinds may treat new children their own way.
  virtual void AddChild(std::unique_ptr<Node> node);
  virtual void ResetTransform();
  // The node's object in `layer`, made on demand; null when no ancestor knows the layer.
  virtual platform::GameObject* GetOrAdd(std::string_view layer);
  // The existing object in `layer`, never made.
  platform::GameObject* FindLayerTransform(std::string_view layer) const;

  const std::vector<std::unique_ptr<Node>>& Children() const { return _children; }
  Node* FindChild(std::string_view id) const;
  Node* FindNode(std::string_view id);
  TransformNodeRuntime* Root();
  void RetainNodes(const std::set<int32_t>& ids);

  // The node's layer objects, in the order they were first asked for.
  const std::vector<std::pair<std::string, platform::Handle<platform::GameObject>>>& LayerTransforms() const {
    return _layerTransforms;
  }

 protected:
  virtual void ApplyPosition();
  virtual void ApplyScale();
  // Stores a made layer object; subclasses that make their own objects use it.
  platform::GameObject* MakeLayerObject(std::string_view layer, platform::GameObject* parentObject);

  glm::vec3 _position{0.0f};
  float _rotationZ = 0.0f;
  glm::vec3 _scale{1.0f};
  bool _flipped = false;
  bool _active = true;

 private:
  Node* FindNodeById(int32_t nodeId);

  TransformNodeRuntime* _parent;
  platform::World* _world;
  std::vector<std::pair<std::string, platform::Handle<platform::GameObject>>> _layerTransforms;
  std::vector<std::unique_ptr<Node>> _children;
};

// Constructs a node fully, then hands it to its parent, so that the parent's AddChild sees the
// finished node. Returns the node, which the parent owns.
template <class T, class... Args>
T* MakeChild(TransformNodeRuntime& parent, Args&&... args) {
  auto node = std::make_unique<T>(std::forward<Args>(args)...);
  T* raw = node.get();
  parent.AddChild(std::move(node));
  return raw;
}

// The group node kind.
class TransformNode : public platform::Component, public INodeFactory {
 public:
  struct Description : NodeDescription {
    float x = 0.0f;
    float y = 0.0f;
    float scale = 1.0f;
    std::vector<DescriptionPtr> children;
    void AddChild(DescriptionPtr child) { children.push_back(std::move(child)); }
  };

  void OnEnable() override { RegisterNodeFactory<Description>(this); }
  void OnDisable() override { UnregisterNodeFactory<Description>(this); }

  std::optional<std::vector<DescriptionPtr>> GetChildDescriptions(const NodeDescription& description,
                                                                  const Variables& variables) override;
  void Preload(resources::IPreloadQueue&, const NodeDescription&) override {}
  Node* Create(resources::IAssetProvider& assets, const NodeDescription& description,
               TransformNodeRuntime& parent) override;
};

}  // namespace scene
