#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "platform/color.h"
#include "platform/handle.h"
#include "platform/property_sheet.h"
#include "platform/shader.h"

namespace platform {

class Texture;

// A shader with its keyword set and property values. Owned by its creator (renderers share it
// through shared_ptr); the copy constructor makes an independent material with the same shader,
// keywords and values. Textures are referenced weakly: a destroyed one samples as the shader's
// default. Reading a property that was never set gives the shader's default, else zero.
class Material final : public EngineObject {
 public:
  explicit Material(const Shader* shader);
  Material(const Material& other);
  Material& operator=(const Material&) = delete;
  ~Material() override = default;

  const std::string& Name() const { return _name; }
  void SetName(std::string name) { _name = std::move(name); }

  const Shader* GetShader() const { return _shader; }
  // Keeps keywords and values; the new shader reads those it declares.
  void SetShader(const Shader* shader);

  void SetFloat(PropertyId id, float value);
  void SetFloat(std::string_view name, float value) { SetFloat(ShaderPropertyId(name), value); }
  float GetFloat(PropertyId id) const;
  float GetFloat(std::string_view name) const { return GetFloat(ShaderPropertyId(name)); }
  void SetInt(PropertyId id, int32_t value);
  void SetInt(std::string_view name, int32_t value) { SetInt(ShaderPropertyId(name), value); }
  int32_t GetInt(PropertyId id) const;
  int32_t GetInt(std::string_view name) const { return GetInt(ShaderPropertyId(name)); }
  void SetVector(PropertyId id, glm::vec4 value);
  void SetVector(std::string_view name, glm::vec4 value) { SetVector(ShaderPropertyId(name), value); }
  glm::vec4 GetVector(PropertyId id) const;
  glm::vec4 GetVector(std::string_view name) const { return GetVector(ShaderPropertyId(name)); }
  void SetColor(PropertyId id, platform::Color value) { SetVector(id, {value.r, value.g, value.b, value.a}); }
  void SetColor(std::string_view name, platform::Color value) { SetColor(ShaderPropertyId(name), value); }
  platform::Color GetColor(PropertyId id) const;
  platform::Color GetColor(std::string_view name) const { return GetColor(ShaderPropertyId(name)); }
  void SetTexture(PropertyId id, Texture* texture);
  void SetTexture(std::string_view name, Texture* texture) { SetTexture(ShaderPropertyId(name), texture); }
  Texture* GetTexture(PropertyId id) const;
  Texture* GetTexture(std::string_view name) const { return GetTexture(ShaderPropertyId(name)); }
  void SetTextureScale(PropertyId id, glm::vec2 scale);
  void SetTextureOffset(PropertyId id, glm::vec2 offset);

  // "_Color" and "_MainTex".
  platform::Color MainColor() const { return GetColor(MainColorId()); }
  void SetMainColor(platform::Color color) { SetColor(MainColorId(), color); }
  Texture* MainTexture() const { return GetTexture(MainTextureId()); }
  void SetMainTexture(Texture* texture) { SetTexture(MainTextureId(), texture); }
  static PropertyId MainColorId();
  static PropertyId MainTextureId();

  // Declared by the shader or set on this material.
  bool HasProperty(PropertyId id) const;
  bool HasProperty(std::string_view name) const { return HasProperty(ShaderPropertyId(name)); }
  // The texture properties the shader declares, in declaration order.
  std::vector<std::string> GetTexturePropertyNames() const;

  void EnableKeyword(std::string_view keyword);
  void DisableKeyword(std::string_view keyword);
  bool IsKeywordEnabled(std::string_view keyword) const;
  const std::vector<std::string>& ShaderKeywords() const { return _keywords; }

  // Takes the other material's values and keywords; keeps this material's shader.
  void CopyPropertiesFrom(const Material& other);

  // For the renderer.
  const PropertySheet& Properties() const { return _properties; }
  uint32_t KeywordMask() const { return _keywordMask; }
  uint64_t Version() const { return _version; }
  BlendState ResolvedBlend() const;

 private:
  void Changed() { _version = NextVersion(); }
  void RefreshKeywordMask();
  static uint64_t NextVersion();

  std::string _name;
  const Shader* _shader;
  PropertySheet _properties;
  std::vector<std::string> _keywords;
  uint32_t _keywordMask = 0;
  uint64_t _version = 0;
};

}  // namespace platform
