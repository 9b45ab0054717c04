#pragma once

#include <memory>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/shader_property.h"

namespace platform {
class Material;
class Shader;
}  // namespace platform

namespace platform::ui {

class RectTransform;

// Draws the image on its object with rounded corners: gives the image its own material from the
// rounded-corner shader ("UI/RoundedCorners/Texture" unless one is set) and keeps the shader's
// radius, width and height in step with the rectangle's whole-unit size. Inert without an image
// or a shader.
class RoundedCorners final : public Component {
 public:
  void Awake() override;
  void Update() override;

  float Radius() const { return _radius; }
  void SetRadius(float radius) { _radius = radius; }
  const Shader* GetShader() const { return _shader; }
  void SetShader(const Shader* shader) { _shader = shader; }
  const std::shared_ptr<Material>& GetMaterial() const { return _material; }
  int CachedWidth() const { return _cachedWidth; }
  int CachedHeight() const { return _cachedHeight; }
  // Refreshes seen so far (tests).
  int Refreshes() const { return _refreshes; }

 private:
  void Apply();

  float _radius = 0.0f;
  const Shader* _shader = nullptr;
  float _cachedRadius = 0.0f;
  const Shader* _cachedShader = nullptr;
  int _cachedWidth = 0;
  int _cachedHeight = 0;
  std::shared_ptr<Material> _material;
  PropertyId _widthId = -1;
  PropertyId _heightId = -1;
  PropertyId _radiusId = -1;
  Handle<RectTransform> _rect;
  int _refreshes = 0;
};

}  // namespace platform::ui
