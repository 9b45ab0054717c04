#pragma once

// A textured rectangle in one layer, drawn with one of the stories' blend modes.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/material.h"
#include "platform/shader.h"
#include "scene/transform_node.h"

namespace platform {
class SpriteRenderer;
class Texture2D;
}

namespace scene {

enum class BlendMode : int32_t {
  Normal = 0,
  Darken,
  Multiply,
  ColorBurn,
  LinearBurn,
  Lighten,
  Screen,
  ColorDodge,
  LinearDodge,
  Overlay,
  SoftLight,
  HardLight,
  VividLight,
  LinearLight,
};

// The image shader, registered once under "Narrio/Scene/Image".
const platform::Shader* ImageShader();
// The image shader's source under another name; with `uvDeclarations`, which must define
// `vec2 ImageUv(vec2 uv)` (and may declare uniforms), the texture is sampled through it.
platform::ShaderSource ImageShaderSource(std::string name, std::string_view uvDeclarations = {});

class ImageNodeRuntime;

class ImageNode : public platform::Component, public INodeFactory {
 public:
  struct Description : NodeDescription {
    std::string path;
    std::string layer;
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    int32_t blendMode = 0;
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
  };

  void OnEnable() override { RegisterNodeFactory<Description>(this); }
  void OnDisable() override { UnregisterNodeFactory<Description>(this); }

  std::optional<std::vector<DescriptionPtr>> GetChildDescriptions(const NodeDescription&, const Variables&) override {
    return std::nullopt;
  }
  void Preload(resources::IPreloadQueue& queue, const NodeDescription& description) override;
  Node* Create(resources::IAssetProvider& assets, const NodeDescription& description,
               TransformNodeRuntime& parent) override;

  void SetShader(const platform::Shader* shader) { _shader = shader; }
  void SetBlendZOffset(float offset) { _blendZOffset = offset; }

 private:
  const platform::Shader* _shader = nullptr;  // the image shader unless set
  float _blendZOffset = 0.001f;
};

// Writes one pass of a blend mode into a material; false when the mode has no such pass.
bool ConfigureBlendPass(platform::Material& material, int32_t mode, bool secondPass);
bool IsTwoPass(int32_t mode);

// The alpha of one texture for hit tests: copied on the first hit test of any image that shows
// the texture, shared by all of them, freed with the last.
struct HitAlpha {
  std::vector<uint8_t> alpha;
  int width = 0;
  int height = 0;
};

class ImageNodeRuntime : public Node {
 public:
  ImageNodeRuntime(platform::GameObject* object, const ImageNode::Description& description,
                   std::shared_ptr<platform::Texture2D> texture = nullptr);

  void SetZ(float z) override;
  void SetActive(bool active) override;
  void SetLayerColor(std::string_view layer, glm::vec4 tint, float saturation) override;
  bool GetBounds(Bounds& bounds) override;
  bool HitTest(glm::vec2 worldPoint) override;
  std::optional<std::vector<std::string>> GetLayers() override;
  void Destroy() override;

  const std::vector<std::shared_ptr<platform::Material>>& GetMaterials();
  void ReplaceShader(const platform::Shader* shader);
  platform::GameObject* Object() const { return _object.Get(); }
  // Null until the first hit test on a texture.
  const HitAlpha* HitMask() const { return _alpha.get(); }

 private:
  platform::Handle<platform::GameObject> _object;
  ImageNode::Description _description;
  std::shared_ptr<platform::Texture2D> _texture;  // kept while shown: its resource set may go first
  std::optional<std::vector<std::shared_ptr<platform::Material>>> _materials;
  bool _saturationEnabled = false;
  std::shared_ptr<const HitAlpha> _alpha;
};

}  // namespace scene
