/*
 * Keeps shader values in a flat list with one entry per id, searched from the front. Setters get
 * their entry from Slot, which finds or appends it, and then fill the field that belongs to their
 * kind; readers use Find and check the kind. Pointers and references to entries lead into the
 * vector, so they hold only until a value is added or the sheet is cleared.
 */
#include "platform/property_sheet.h"

#include "platform/texture.h"

namespace platform {

const PropertySheet::Value* PropertySheet::Find(PropertyId id) const {
  for (const Value& value : _values) {
    if (value.id == id) return &value;
  }
  return nullptr;
}

PropertySheet::Value& PropertySheet::Slot(PropertyId id, Kind kind) {
  for (Value& value : _values) {
    if (value.id == id) {
      // A texture keeps its scale and offset when set again; other kinds simply change.
      if (value.kind != kind && kind != Kind::Texture) value.kind = kind;
      return value;
    }
  }
  Value& value = _values.emplace_back();
  value.id = id;
  value.kind = kind;
  return value;
}

void PropertySheet::SetFloat(PropertyId id, float value) {
  Value& slot = Slot(id, Kind::Float);
  slot.kind = Kind::Float;
  slot.vector = glm::vec4(value, 0.0f, 0.0f, 0.0f);
  // Numbers are kept in both forms, so either field can be read whichever setter was used; 2.7 is
  // cut to 2 here.
  slot.integer = static_cast<int32_t>(value);
}

void PropertySheet::SetInt(PropertyId id, int32_t value) {
  Value& slot = Slot(id, Kind::Int);
  slot.kind = Kind::Int;
  slot.integer = value;
  slot.vector = glm::vec4(static_cast<float>(value), 0.0f, 0.0f, 0.0f);
}

void PropertySheet::SetVector(PropertyId id, glm::vec4 value) {
  Value& slot = Slot(id, Kind::Vector);
  slot.kind = Kind::Vector;
  slot.vector = value;
}

void PropertySheet::SetTexture(PropertyId id, Texture* texture) {
  Value& slot = Slot(id, Kind::Texture);
  slot.kind = Kind::Texture;
  slot.texture = texture;
}

void PropertySheet::SetTextureScale(PropertyId id, glm::vec2 scale) {
  Value& slot = Slot(id, Kind::Texture);
  // Scale sits in x and y, offset in z and w, so setting one leaves the other alone. A new id gets
  // an entry without a texture.
  slot.textureST.x = scale.x;
  slot.textureST.y = scale.y;
}

void PropertySheet::SetTextureOffset(PropertyId id, glm::vec2 offset) {
  Value& slot = Slot(id, Kind::Texture);
  slot.textureST.z = offset.x;
  slot.textureST.w = offset.y;
}

void PropertySheet::SetVectorArray(PropertyId id, std::span<const glm::vec4> values) {
  Value& slot = Slot(id, Kind::VectorArray);
  slot.kind = Kind::VectorArray;
  slot.array.assign(values.begin(), values.end());
}

void PropertySheet::Assign(const PropertySheet& other) {
  // Element-wise, so that the arrays keep their capacity from one frame to the next.
  _values.resize(other._values.size());
  for (size_t i = 0; i < other._values.size(); ++i) {
    const Value& from = other._values[i];
    Value& to = _values[i];
    // Each field is copied whatever the kind, because a reused entry still holds values from its
    // last use.
    to.id = from.id;
    to.kind = from.kind;
    to.integer = from.integer;
    to.vector = from.vector;
    to.texture = from.texture;
    to.textureST = from.textureST;
    to.array.assign(from.array.begin(), from.array.end());
  }
}

std::span<const glm::vec4> MaterialPropertyBlock::GetVectorArray(PropertyId id) const {
  const PropertySheet::Value* value = _sheet.Find(id);
  // A missing id and a value of another kind both give an empty span. A filled one views the
  // block's own storage and ends with its next change.
  if (!value || value->kind != PropertySheet::Kind::VectorArray) return {};
  return value->array;
}

}  // namespace platform
