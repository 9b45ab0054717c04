#pragma once

// A text in one layer of the scene, at its parent's position: fixed by the description, or
// bound to one of the object's story variables.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/ui/label.h"
#include "scene/transform_node.h"

namespace scene {

class TextNode : public platform::Component, public INodeFactory {
 public:
  // Where the text block sits on the node's position.
  enum class TextAlignment : int32_t { Left = 0, Center = 1, Right = 2 };

  struct Description : NodeDescription {
    std::string text;
    int32_t fontSize = 16;  // the mesh gets twice this many pixels
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
    TextAlignment alignment = TextAlignment::Center;
    std::string layer;
    std::string variable;  // empty: the text is fixed
  };

  void OnEnable() override { RegisterNodeFactory<Description>(this); }
  void OnDisable() override { UnregisterNodeFactory<Description>(this); }

  std::optional<std::vector<DescriptionPtr>> GetChildDescriptions(const NodeDescription&, const Variables&) override {
    return std::nullopt;
  }
  void Preload(resources::IPreloadQueue&, const NodeDescription&) override {}
  // None for a font size below 1 or a layer the parent cannot give.
  Node* Create(resources::IAssetProvider& assets, const NodeDescription& description,
               TransformNodeRuntime& parent) override;
};

class TextNodeRuntime : public Node {
 public:
  TextNodeRuntime(TextNode::Description description, platform::GameObject* object, platform::ui::TextMesh* mesh);

  void SetZ(float z) override;
  void SetActive(bool active) override;
  void SetLayerColor(std::string_view layer, glm::vec4 tint, float saturation) override;
  void SetVariables(const Variables& variables) override;
  bool GetBounds(Bounds& bounds) override;
  bool HitTest(glm::vec2 worldPoint) override;
  void Destroy() override;

  platform::ui::TextMesh* Mesh() const { return _mesh.Get(); }
  platform::GameObject* Object() const { return _object.Get(); }
  // Puts the block's anchor point on the node's position; the block's size follows the text.
  void PlaceBlock();

 private:
  TextNode::Description _description;
  platform::Handle<platform::GameObject> _object;
  platform::Handle<platform::ui::TextMesh> _mesh;
};

}  // namespace scene
