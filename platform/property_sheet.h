#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "platform/handle.h"
#include "platform/shader_property.h"

namespace platform {

class Texture;

// Named values that materials and per-draw property blocks hand to shaders.
class PropertySheet {
 public:
  enum class Kind : uint8_t { Float, Int, Vector, Texture, VectorArray };

  struct Value {
    PropertyId id = 0;
    Kind kind = Kind::Float;
    int32_t integer = 0;
    glm::vec4 vector{0.0f};  // a float in x
    Handle<Texture> texture;
    glm::vec4 textureST{1.0f, 1.0f, 0.0f, 0.0f};
    std::vector<glm::vec4> array;
  };

  const Value* Find(PropertyId id) const;
  void SetFloat(PropertyId id, float value);
  void SetInt(PropertyId id, int32_t value);
  void SetVector(PropertyId id, glm::vec4 value);
  void SetTexture(PropertyId id, Texture* texture);
  void SetTextureScale(PropertyId id, glm::vec2 scale);
  void SetTextureOffset(PropertyId id, glm::vec2 offset);
  void SetVectorArray(PropertyId id, std::span<const glm::vec4> values);
  void Clear() { _values.clear(); }
  bool Empty() const { return _values.empty(); }
  std::span<const Value> Values() const { return _values; }
  // Copies another sheet's values, reusing this sheet's storage.
  void Assign(const PropertySheet& other);

 private:
  Value& Slot(PropertyId id, Kind kind);
  std::vector<Value> _values;
};

// Values for one draw of a renderer or an immediate draw, over those of the material. A draw
// takes a copy of the block as it stands at that moment.
class MaterialPropertyBlock {
 public:
  void SetFloat(PropertyId id, float value) { _sheet.SetFloat(id, value); }
  void SetInt(PropertyId id, int32_t value) { _sheet.SetInt(id, value); }
  void SetVector(PropertyId id, glm::vec4 value) { _sheet.SetVector(id, value); }
  void SetTexture(PropertyId id, Texture* texture) { _sheet.SetTexture(id, texture); }
  // Arrays longer than the shader's uniform are cut; shorter ones leave the rest as it was.
  void SetVectorArray(PropertyId id, std::span<const glm::vec4> values) { _sheet.SetVectorArray(id, values); }
  std::span<const glm::vec4> GetVectorArray(PropertyId id) const;
  void Clear() { _sheet.Clear(); }
  bool IsEmpty() const { return _sheet.Empty(); }
  const PropertySheet& Sheet() const { return _sheet; }

 private:
  PropertySheet _sheet;
};

}  // namespace platform
