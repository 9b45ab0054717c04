#pragma once

// A named point in one layer of a scene object: where object and camera moves to the object go.
// It draws nothing; its only engine object is an empty transform in its layer.

#include <string>
#include <string_view>

#include <glm/vec2.hpp>

#include "platform/component.h"
#include "scene/transform_node.h"

namespace scene {

// The size of an object's world scale along its x axis, sign-free.
float WorldScaleX(const platform::GameObject& object);

class AnchorNode : public platform::Component, public INodeFactory {
 public:
  struct Description : NodeDescription {
    std::string layer;
    float x = 0.0f;
    float y = 0.0f;
    float scale = 1.0f;
  };

  void OnEnable() override { RegisterNodeFactory<Description>(this); }
  void OnDisable() override { UnregisterNodeFactory<Description>(this); }

  std::optional<std::vector<DescriptionPtr>> GetChildDescriptions(const NodeDescription&, const Variables&) override {
    return std::nullopt;
  }
  void Preload(resources::IPreloadQueue&, const NodeDescription&) override {}
  // Null when the layer cannot be had; the node made on the way stays in `parent`.
  Node* Create(resources::IAssetProvider& assets, const NodeDescription& description,
               TransformNodeRuntime& parent) override;
};

class AnchorNodeRuntime : public TransformNodeRuntime {
 public:
  AnchorNodeRuntime(std::string_view id, TransformNodeRuntime* parent, std::string layer)
      : TransformNodeRuntime(id, parent), _layer(std::move(layer)) {}

  virtual std::string GetAnchorLayer() const { return _layer; }
  // |world scale x| of the anchor's own object in its layer; 1 without one.
  virtual float GetAnchorScale() const;
  // World x, y of that object; (0, 0) without one.
  virtual glm::vec2 GetAnchorPosition() const;

 private:
  std::string _layer;
};

}  // namespace scene
