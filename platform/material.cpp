/*
 * Holds a shader's property values and keywords and answers numeric reads in a fixed order: the
 * material's own value, then the shader's default, then zero. Changes to shader, values or
 * keywords end in Changed, which takes a fresh version number, so a reader that remembers the
 * version can tell that something may differ. The keyword mask is derived from the shader and the
 * keyword names, so RefreshKeywordMask has to run after either changes.
 */
#include "platform/material.h"

#include <algorithm>
#include <type_traits>

#include "platform/texture.h"

namespace platform {
namespace {

const PropertySheet::Value* Lookup(const PropertySheet& sheet, PropertyId id) { return sheet.Find(id); }

}  // namespace

uint64_t Material::NextVersion() {
  // Process-wide, so that (material, version) never repeats even for a new material at an old address.
  static uint64_t counter = 0;
  // Counting starts at 1, so 0 is not handed out as a version.
  return ++counter;
}

PropertyId Material::MainColorId() {
  static const PropertyId id = ShaderPropertyId("_Color");
  return id;
}

PropertyId Material::MainTextureId() {
  static const PropertyId id = ShaderPropertyId("_MainTex");
  return id;
}

Material::Material(const Shader* shader) : _shader(shader) { Changed(); }

// The base is built anew rather than copied, so the copy has its own handle id and handles to the
// original do not reach it.
Material::Material(const Material& other)
    : EngineObject(), _name(other._name), _shader(other._shader), _keywords(other._keywords) {
  _properties.Assign(other._properties);
  RefreshKeywordMask();
  Changed();
}

void Material::SetShader(const Shader* shader) {
  _shader = shader;
  // The old mask was computed by the old shader and may not fit the new one.
  RefreshKeywordMask();
  Changed();
}

void Material::SetFloat(PropertyId id, float value) {
  _properties.SetFloat(id, value);
  Changed();
}

float Material::GetFloat(PropertyId id) const {
  if (const auto* v = Lookup(_properties, id)) return v->vector.x;
  if (const ShaderDefault* d = _shader ? _shader->FindDefault(id) : nullptr) return d->value.x;
  return 0.0f;
}

void Material::SetInt(PropertyId id, int32_t value) {
  _properties.SetInt(id, value);
  Changed();
}

int32_t Material::GetInt(PropertyId id) const {
  // An Int is read exactly; another kind goes through the vector's x and is cut toward zero, so a
  // float 2.7 reads as 2.
  if (const auto* v = Lookup(_properties, id)) return v->kind == PropertySheet::Kind::Int ? v->integer
                                                                                          : static_cast<int32_t>(v->vector.x);
  if (const ShaderDefault* d = _shader ? _shader->FindDefault(id) : nullptr) return static_cast<int32_t>(d->value.x);
  return 0;
}

void Material::SetVector(PropertyId id, glm::vec4 value) {
  _properties.SetVector(id, value);
  Changed();
}

glm::vec4 Material::GetVector(PropertyId id) const {
  if (const auto* v = Lookup(_properties, id)) return v->vector;
  if (const ShaderDefault* d = _shader ? _shader->FindDefault(id) : nullptr) return d->value;
  return glm::vec4(0.0f);
}

platform::Color Material::GetColor(PropertyId id) const {
  const glm::vec4 v = GetVector(id);
  return {v.x, v.y, v.z, v.w};
}

void Material::SetTexture(PropertyId id, Texture* texture) {
  _properties.SetTexture(id, texture);
  Changed();
}

Texture* Material::GetTexture(PropertyId id) const {
  // Null means either that no texture was set or that it has since been destroyed; the shader's
  // defaults are not consulted.
  if (const auto* v = Lookup(_properties, id)) return v->texture.Get();
  return nullptr;
}

void Material::SetTextureScale(PropertyId id, glm::vec2 scale) {
  _properties.SetTextureScale(id, scale);
  Changed();
}

void Material::SetTextureOffset(PropertyId id, glm::vec2 offset) {
  _properties.SetTextureOffset(id, offset);
  Changed();
}

bool Material::HasProperty(PropertyId id) const {
  return (_shader && (_shader->FindProperty(id) || _shader->FindDefault(id))) || _properties.Find(id);
}

std::vector<std::string> Material::GetTexturePropertyNames() const {
  std::vector<std::string> names;
  if (!_shader) return names;
  for (const ShaderProperty& p : _shader->Properties()) {
    if (p.type == ShaderPropertyType::Texture) names.push_back(p.name);
  }
  return names;
}

void Material::EnableKeyword(std::string_view keyword) {
  // Keeps the list free of duplicates, which is why DisableKeyword can stop at the first match,
  // and leaves the version alone when nothing changes.
  if (IsKeywordEnabled(keyword)) return;
  _keywords.emplace_back(keyword);
  RefreshKeywordMask();
  Changed();
}

void Material::DisableKeyword(std::string_view keyword) {
  auto it = std::find(_keywords.begin(), _keywords.end(), keyword);
  if (it == _keywords.end()) return;
  _keywords.erase(it);
  RefreshKeywordMask();
  Changed();
}

bool Material::IsKeywordEnabled(std::string_view keyword) const {
  return std::find(_keywords.begin(), _keywords.end(), keyword) != _keywords.end();
}

void Material::CopyPropertiesFrom(const Material& other) {
  if (&other == this) return;
  _properties.Assign(other._properties);
  _keywords = other._keywords;
  RefreshKeywordMask();
  Changed();
}

void Material::RefreshKeywordMask() { _keywordMask = _shader ? _shader->KeywordMask(_keywords) : 0; }

BlendState Material::ResolvedBlend() const {
  if (!_shader) return {};
  BlendState state = _shader->Source().blend;
  // A property neither set nor given a default leaves the shader's own state; out-of-range codes too.
  auto read = [&](PropertyId id, int32_t high, auto& field) {
    // Without this test GetInt would return 0 for an absent property, and 0 is a valid code (Zero
    // or Add) that would overwrite the shader's state.
    if (id < 0 || !(_properties.Find(id) || _shader->FindDefault(id))) return;
    const int32_t v = GetInt(id);
    if (v >= 0 && v <= high) field = static_cast<std::remove_reference_t<decltype(field)>>(v);
  };
  // 10 and 4 are the highest codes of BlendFactor and BlendOp and must grow with them. A source
  // value of 5 gives SrcAlpha, while 11 leaves the shader's factor.
  read(_shader->SrcBlendProperty(), 10, state.src);
  read(_shader->DstBlendProperty(), 10, state.dst);
  read(_shader->BlendOpProperty(), 4, state.op);
  return state;
}

}  // namespace platform
