#pragma once

#include <memory>

#include <glm/vec2.hpp>

#include "platform/color.h"
#include "platform/graphics_types.h"
#include "platform/handle.h"
#include "platform/renderer.h"

namespace platform {

class Texture;

// A rectangle of a texture shown as a quad: `rect` in texture pixels, `pivot` in fractions of
// the rectangle (the local origin), `pixelsPerUnit` texture pixels per local unit.
struct Sprite {
  Handle<Texture> texture;
  Rect rect;
  glm::vec2 pivot{0.5f, 0.5f};
  float pixelsPerUnit = 100.0f;

  // The rectangle's local box.
  Bounds LocalBounds() const;
};

// Draws a sprite tinted by a colour (through the vertex colours), with its texture as "_MainTex".
// Without a material it uses one shared "Narrio/Unlit" material.
class SpriteRenderer final : public Renderer {
 public:
  SpriteRenderer();
  ~SpriteRenderer() override;

  const platform::Sprite& GetSprite() const { return _sprite; }
  void SetSprite(const platform::Sprite& sprite);
  platform::Color GetColor() const { return _color; }
  void SetColor(platform::Color color);

  Mesh* RenderMesh() override;
  const PropertySheet* DrawProperties() override;

 private:
  platform::Sprite _sprite;
  platform::Color _color = platform::Color::White();
  std::unique_ptr<Mesh> _mesh;
  PropertySheet _drawSheet;
  bool _meshDirty = true;
};

}  // namespace platform
