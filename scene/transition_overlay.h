#pragma once

// One full-screen quad drawn with one material: the scene transitions feed it a snapshot, a
// progress and the properties of their kind.

#include <memory>
#include <string_view>

#include "platform/component.h"
#include "platform/material.h"
#include "platform/renderer.h"
#include "platform/render_texture.h"
#include "platform/shader.h"
#include "platform/shader_property.h"

namespace scene {

class SceneTransitionOverlay : public platform::Component {
 public:
  // The shader the overlay starts with (set up by the app's scene; may be none).
  explicit SceneTransitionOverlay(const platform::Shader* shader = nullptr) : _shader(shader) {}

  void Awake() override;

  void EnsureMaterial();
  void SetShader(const platform::Shader* shader, std::string_view progressProperty);
  void SetProgress(float p);
  void SetVisible(bool visible);
  void SetMainTexture(platform::RenderTexture* texture);
  void SetToTexture(platform::RenderTexture* texture);
  void SetFloatProperty(std::string_view name, float value);
  void SetColorProperty(std::string_view name, float r, float g, float b, float a);
  void SetTextureProperty(std::string_view name, platform::Texture* texture);

  bool HasToTexture() const { return _hasToTexture; }
  platform::Material* GetMaterial() const { return _material.get(); }
  const platform::Shader* GetShader() const { return _shader; }
  platform::PropertyId ProgressProperty() const { return _progressProperty; }

 private:
  const platform::Shader* _shader;
  platform::PropertyId _progressProperty = platform::ShaderPropertyId("_k");
  platform::MeshRenderer* _renderer = nullptr;
  bool _hasToTexture = true;
  std::shared_ptr<platform::Material> _material;
  std::shared_ptr<platform::Mesh> _mesh;
};

}  // namespace scene
