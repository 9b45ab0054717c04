/*
 * Gives an image a rounded-corner material and refreshes its properties when radius, shader or
 * size change. Awake() resolves the property ids before the first Apply(); Update() compares
 * against cached values and calls Apply() only on a difference.
 */
#include "platform/ui/rounded_corners.h"

#include "platform/game_object.h"
#include "platform/material.h"
#include "platform/shader.h"
#include "platform/texture.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace platform::ui {

void RoundedCorners::Awake() {
  UiShaders::RegisterAll();
  _widthId = ShaderPropertyId("_Width");
  _heightId = ShaderPropertyId("_Height");
  _radiusId = ShaderPropertyId("_Radius");
  Apply();
}

void RoundedCorners::Apply() {
  // Without an image or shader no material is made, and a later Apply() tries again.
  if (!_material) {
    if (auto* image = Owner()->GetComponent<Image>()) {
      if (!_shader) _shader = Shader::Find("UI/RoundedCorners/Texture");
      if (!_shader) return;
      _material = std::make_shared<Material>(_shader);
      _material->SetName("rounded corners");
      // The image's texture comes through its draw; the material's is for a lone draw of it.
      Texture* texture = image->MainTexture();
      _material->SetMainTexture(texture ? texture : Texture2D::WhiteTexture());
      image->SetMaterial(_material);
    }
  }
  if (!_rect.Get()) _rect = Owner()->GetComponent<RectTransform>();
  RectTransform* rect = _rect.Get();
  if (!_material || !rect) return;
  const glm::vec2 size = rect->Size();
  _material->SetFloat(_radiusId, _radius);
  _material->SetFloat(_widthId, size.x);
  _material->SetFloat(_heightId, size.y);
  rect->MarkRedraw();
}

void RoundedCorners::Update() {
  if (!_rect.Get()) _rect = Owner()->GetComponent<RectTransform>();
  RectTransform* rect = _rect.Get();
  const glm::vec2 size = rect ? rect->Size() : glm::vec2(0.0f);
  // Sizes are compared in whole units: going from 100.2 to 100.9 causes no refresh.
  const int width = static_cast<int>(size.x);
  const int height = static_cast<int>(size.y);
  const bool sizeChanged = height != _cachedHeight || (rect && rect->HasChanged() && width != _cachedWidth);
  if (!sizeChanged && _shader == _cachedShader && _radius == _cachedRadius) return;
  // A material belongs to the shader it was made with, so dropping it makes Apply() build one for
  // the new shader.
  if (_shader != _cachedShader) _material.reset();
  Apply();
  ++_refreshes;
  _cachedShader = _shader;
  _cachedRadius = _radius;
  _cachedWidth = width;
  _cachedHeight = height;
}

}  // namespace platform::ui
