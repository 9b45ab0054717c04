#pragma once

// Skeletons in one layer: the node kind, its runtime node, and the two kinds that act on a
// skeleton of the same object (a skin, an animation on a track).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "scene/transform_node.h"
#include "spine/skeleton_component.h"

namespace platform {
class GameObject;
class Material;
class Shader;
}  // namespace platform

namespace scene {

// The skeleton shader, registered once under "Narrio/Scene/Spine": the page times the vertex
// colour times "_Color", greyed by "_Saturation" under "SATURATION".
const platform::Shader* SpineShader();

class SpineNode : public platform::Component, public INodeFactory {
 public:
  struct Description : NodeDescription {
    std::string path;
    std::string atlasPath;
    std::string layer;
    std::string skin;
    std::string animation;
  };
  static constexpr int32_t ReserveCount = 3;

  void OnEnable() override { RegisterNodeFactory<Description>(this); }
  void OnDisable() override { UnregisterNodeFactory<Description>(this); }

  std::optional<std::vector<DescriptionPtr>> GetChildDescriptions(const NodeDescription&, const Variables&) override {
    return std::nullopt;
  }
  void Preload(resources::IPreloadQueue& queue, const NodeDescription& description) override;
  Node* Create(resources::IAssetProvider& assets, const NodeDescription& description,
               TransformNodeRuntime& parent) override;

  // The page materials' shader; the skeleton shader unless set.
  void SetShader(const platform::Shader* shader) { _shader = shader; }

 private:
  const platform::Shader* _shader = nullptr;
};

class SpineNodeRuntime : public Node {
 public:
  SpineNodeRuntime(spine::SkeletonComponent* skeleton, std::vector<std::shared_ptr<platform::Material>> materials,
                   const SpineNode::Description& description);

  // Applies a skin by name and refreshes the pose at once; an unknown name is logged.
  void SetSkin(const std::string& skin);
  // Plays `animation` on `track`; `weight` has no effect.
  void Animate(const std::string& animation, int32_t track, float weight, float speed, float mix, bool loop);
  // Re-poses the skeleton and rebuilds its mesh now.
  void ForceApplyState();

  void SetZ(float z) override;
  void SetActive(bool active) override;
  void SetLayerColor(std::string_view layer, glm::vec4 tint, float saturation) override;
  // t < 0 loops the animation on track 0; t >= 0 holds it at that fraction; an empty name clears.
  void Animate(std::string_view animation, float t) override;
  bool GetBounds(Bounds& bounds) override;
  bool HitTest(glm::vec2 worldPoint) override;
  std::optional<std::vector<std::string>> GetLayers() override;
  void Destroy() override;

  spine::SkeletonComponent* Skeleton() const { return _skeleton.Get(); }
  const std::shared_ptr<spine::TrackEntry>& PoseEntry() const { return _poseEntry; }
  const std::vector<std::shared_ptr<platform::Material>>& Materials() const { return _materials; }

 private:
  platform::Handle<spine::SkeletonComponent> _skeleton;
  std::shared_ptr<spine::TrackEntry> _poseEntry;
  SpineNode::Description _description;
  bool _saturationEnabled = false;
  std::vector<std::shared_ptr<platform::Material>> _materials;
};

// Gives a skeleton of the same object another skin whenever it turns active.
class SpineSkinNode : public platform::Component, public INodeFactory {
 public:
  struct Description : NodeDescription {
    std::string spineID;
    std::string skin;
  };

  void OnEnable() override { RegisterNodeFactory<Description>(this); }
  void OnDisable() override { UnregisterNodeFactory<Description>(this); }

  std::optional<std::vector<DescriptionPtr>> GetChildDescriptions(const NodeDescription&, const Variables&) override {
    return std::nullopt;
  }
  void Preload(resources::IPreloadQueue&, const NodeDescription&) override {}
  Node* Create(resources::IAssetProvider& assets, const NodeDescription& description,
               TransformNodeRuntime& parent) override;
};

class SpineSkinNodeRuntime : public Node {
 public:
  SpineSkinNodeRuntime(const SpineSkinNode::Description& description, TransformNodeRuntime& parent);
  void SetActive(bool active) override;
  SpineNodeRuntime* FindTarget() const;

 private:
  SpineSkinNode::Description _description;
  TransformNodeRuntime* _root;
  bool _active = false;
};

// Plays an animation on a track of a skeleton of the same object whenever it turns active.
class AnimationNode : public platform::Component, public INodeFactory {
 public:
  struct Description : NodeDescription {
    std::string targetID;
    std::string animation;
    int32_t track = 0;
    float weight = 1.0f;
    float speed = 1.0f;
    float mix = 0.0f;
    bool loop = true;
  };

  void OnEnable() override { RegisterNodeFactory<Description>(this); }
  void OnDisable() override { UnregisterNodeFactory<Description>(this); }

  std::optional<std::vector<DescriptionPtr>> GetChildDescriptions(const NodeDescription&, const Variables&) override {
    return std::nullopt;
  }
  void Preload(resources::IPreloadQueue&, const NodeDescription&) override {}
  Node* Create(resources::IAssetProvider& assets, const NodeDescription& description,
               TransformNodeRuntime& parent) override;
};

class AnimationNodeRuntime : public Node {
 public:
  AnimationNodeRuntime(const AnimationNode::Description& description, TransformNodeRuntime& parent);
  void SetActive(bool active) override;
  // Searched for anew on every call.
  Node* Target() const;

 private:
  AnimationNode::Description _description;
  TransformNodeRuntime* _root;
  bool _active = false;
};

}  // namespace scene
