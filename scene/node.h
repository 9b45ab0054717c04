#pragma once

// The node base every scene node kind shares: descriptions (data from the scene file), runtime
// nodes (what a description becomes in a scene object), factories that turn one into the other,
// and the two walks that preload and build a description tree.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/scene_data.h"
#include "platform/memory_tally.h"

namespace resources {
class IPreloadQueue;
class IAssetProvider;
}  // namespace resources

namespace scene {

class TransformNodeRuntime;

// An object's story variables, by name.
using Variables = std::map<std::string, std::string>;

// The description records come with the scene data file.
using engine::LayerDescription;
using engine::NodeDescription;
using DescriptionPtr = std::shared_ptr<NodeDescription>;

// Stands for a description id the scene does not have; no factory ever serves it.
struct MissingDescription : NodeDescription {
  MissingDescription() = default;
  explicit MissingDescription(std::string wantedId) { id = std::move(wantedId); }
};

// An axis-aligned box in world units.
struct Bounds {
  glm::vec3 center{0.0f};
  glm::vec3 extents{0.0f};
  glm::vec3 Min() const { return center - extents; }
  glm::vec3 Max() const { return center + extents; }
};

class Node {
 public:
  explicit Node(std::string_view id);
  virtual ~Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  int32_t NodeId() const { return _nodeId; }
  // Expires with the node; NodeRef watches it.
  std::weak_ptr<const void> LifeToken() const {
    if (!_life) _life = std::make_shared<char>(0);
    return _life;
  }

  virtual void SetZ(float /*z*/) {}
  virtual void SetActive(bool /*active*/) {}
  virtual void SetLayerColor(std::string_view /*layer*/, glm::vec4 /*tint*/, float /*saturation*/) {}
  virtual void Animate(std::string_view /*animation*/, float /*time*/) {}
  virtual void SetVariables(const Variables& /*variables*/) {}
  virtual bool GetBounds(Bounds& bounds) {
    bounds = Bounds{};
    return false;
  }
  virtual bool HitTest(glm::vec2 /*worldPoint*/) { return false; }
  virtual std::optional<std::vector<std::string>> GetLayers() { return std::nullopt; }
  virtual void Tick(float /*dt*/) {}
  virtual void Destroy() {}

 private:
  platform::MemoryShare _share{platform::MemoryKind::SceneNode};
  int32_t _nodeId;
  mutable std::shared_ptr<const void> _life;
};

class INodeFactory {
 public:
  virtual ~INodeFactory() = default;
  // Null (nullopt) when the kind has no children.
  virtual std::optional<std::vector<DescriptionPtr>> GetChildDescriptions(const NodeDescription& description,
                                                                          const Variables& variables) = 0;
  virtual void Preload(resources::IPreloadQueue& queue, const NodeDescription& description) = 0;
  // Makes the node as a child of `parent`, which owns it; null when it cannot be made.
  virtual Node* Create(resources::IAssetProvider& assets, const NodeDescription& description,
                       TransformNodeRuntime& parent) = 0;
};

// Factory registry, keyed by the exact type of a description. The first registration wins.
void RegisterNodeFactory(const std::type_info& type, INodeFactory* factory);
void UnregisterNodeFactory(const std::type_info& type, INodeFactory* factory);
INodeFactory* FindNodeFactory(const NodeDescription& description);

template <class T>
void RegisterNodeFactory(INodeFactory* factory) {
  RegisterNodeFactory(typeid(T), factory);
}
template <class T>
void UnregisterNodeFactory(INodeFactory* factory) {
  UnregisterNodeFactory(typeid(T), factory);
}

// Dense numbers for node ids, 0, 1, 2, ... in order of first use; -1 for an empty id, and for an
// unknown one unless `create`.
int32_t InternNodeId(std::string_view id, bool create);
void ClearNodeIds();

// Makes or refreshes the subtree of `description` under `parent`; failures keep what was made.
void CreateNodes(resources::IAssetProvider& assets, const DescriptionPtr& description, TransformNodeRuntime& parent,
                 const Variables& variables);
// Enqueues the subtree's assets and collects its node ids; either may be null. Failures reach the caller.
void PreloadNodes(resources::IPreloadQueue* queue, std::set<int32_t>* nodeIds, const DescriptionPtr& description,
                  const Variables& variables);

}  // namespace scene
