/*
 * Lazily builds a quad and one material on the component's own object, then writes transition
 * parameters into that material. The setters that touch the material call EnsureMaterial first, so
 * they do not depend on Awake having run. SetShader also picks the property that SetProgress
 * writes, so it has to come before the progress it is meant for.
 */
#include "scene/transition_overlay.h"

#include <algorithm>
#include <string>

#include "platform/game_object.h"
#include "platform/mesh.h"
#include "platform/texture.h"

namespace scene {

void SceneTransitionOverlay::Awake() {
  // This puts the progress property back to _k, so a SetShader naming another property belongs
  // after Awake.
  _progressProperty = platform::ShaderPropertyId("_k");
  if (_shader) EnsureMaterial();
}

void SceneTransitionOverlay::EnsureMaterial() {
  if (!_renderer) {
    _mesh = std::make_shared<platform::Mesh>();
    const glm::vec3 vertices[] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
    const glm::vec2 uvs[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // Both triangles wind the same way, clockwise with y up.
    const uint16_t indices[] = {0, 2, 1, 2, 3, 1};
    _mesh->SetVertices(vertices);
    _mesh->SetUVs(uvs);
    (void)_mesh->SetIndices(indices);
    Owner()->AddComponent<platform::MeshFilter>()->SetSharedMesh(_mesh);
    _renderer = Owner()->AddComponent<platform::MeshRenderer>();
  }
  if (!_material) {
    _material = std::make_shared<platform::Material>(_shader);
    _renderer->SetSharedMaterial(_material);
  } else {
    // The material object is kept when the shader changes, so the renderer needs no new
    // assignment.
    _material->SetShader(_shader);
  }
  const std::vector<std::string> names = _material->GetTexturePropertyNames();
  // HasToTexture answers true until this first runs; from then on it follows the current shader.
  _hasToTexture = std::find(names.begin(), names.end(), "_ToTexture") != names.end();
}

void SceneTransitionOverlay::SetShader(const platform::Shader* shader, std::string_view progressProperty) {
  _progressProperty = platform::ShaderPropertyId(progressProperty);
  if (shader != _shader) {
    _shader = shader;
    EnsureMaterial();
  }
}

void SceneTransitionOverlay::SetProgress(float p) {
  EnsureMaterial();
  // NaN goes to 0 like anything below the range.
  _material->SetFloat(_progressProperty, p >= 0.0f ? std::min(p, 1.0f) : 0.0f);
}

void SceneTransitionOverlay::SetVisible(bool visible) { Owner()->SetActive(visible); }

void SceneTransitionOverlay::SetMainTexture(platform::RenderTexture* texture) {
  EnsureMaterial();
  if (!texture) {
    // Without a texture there is no size to divide, so "ratio" keeps its last value.
    _material->SetTexture("_MainTex", platform::Texture2D::BlackTexture());
    return;
  }
  _material->SetTexture("_MainTex", texture);
  _material->SetFloat("ratio", static_cast<float>(texture->Width()) / static_cast<float>(texture->Height()));
}

void SceneTransitionOverlay::SetToTexture(platform::RenderTexture* texture) {
  EnsureMaterial();
  _material->SetTexture("_ToTexture", texture ? static_cast<platform::Texture*>(texture)
                                              : platform::Texture2D::BlackTexture());
}

void SceneTransitionOverlay::SetFloatProperty(std::string_view name, float value) {
  EnsureMaterial();
  // Callers pass the bare name: "Soft" writes _Soft.
  _material->SetFloat("_" + std::string(name), value);
}

void SceneTransitionOverlay::SetColorProperty(std::string_view name, float r, float g, float b, float a) {
  EnsureMaterial();
  _material->SetVector("_" + std::string(name), {r, g, b, a});
}

void SceneTransitionOverlay::SetTextureProperty(std::string_view name, platform::Texture* texture) {
  EnsureMaterial();
  // "Mask" becomes _MaskTex.
  _material->SetTexture("_" + std::string(name) + "Tex", texture);
}

}  // namespace scene
