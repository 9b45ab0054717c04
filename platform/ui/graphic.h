#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>

#include "platform/color.h"
#include "platform/component.h"
#include "platform/graphics_types.h"
#include "platform/handle.h"
#include "platform/sprite_renderer.h"
#include "platform/texture.h"

namespace platform {
class Material;
class Shader;
class Texture;
}  // namespace platform

namespace platform::ui {

class RectTransform;

// One corner of a UI quad, in the graphic's rectangle space.
struct UiVertex {
  glm::vec2 position{0.0f};
  glm::vec2 uv{0.0f};
  Color color = Color::White();
};

// The UI's shaders, registered on first use: "UI/Default" (texture x vertex colour x "_Color"),
// "UI/Text" (the same over glyph coverage) and "UI/RoundedCorners/Texture" (the main texture
// inside a "_Width" x "_Height" rectangle with corners cut to a "_Radius"). All blend alpha by
// its own factors, so a UI drawn into a transparent target leaves coverage in its alpha.
struct UiShaders {
  static const Shader* Default();
  static const Shader* Text();
  static const Shader* RoundedCorners();
  // Registers all three (idempotent); Shader::Find then knows them by name.
  static void RegisterAll();
  // Shared materials of the first two.
  static const std::shared_ptr<Material>& DefaultMaterial();
  static const std::shared_ptr<Material>& TextMaterial();
};

// Anything a canvas draws: quads in the rectangle of its object, tinted by a colour, with a
// material (its own, else the kind's shared one) and a main texture. Drawn in hierarchy order,
// batched with neighbours of the same material and texture. A raycast target takes pointer
// presses over its rectangle.
class Graphic : public Component {
 public:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  Color GetColor() const { return _color; }
  void SetColor(Color color);
  // The own material; none draws with the kind's shared one.
  const std::shared_ptr<Material>& GetMaterial() const { return _material; }
  void SetMaterial(std::shared_ptr<Material> material);
  const std::shared_ptr<Material>& MaterialForRendering() const;
  // A multiplier over the colour that controls set by state (pressed, disabled).
  Color Tint() const { return _tint; }
  void SetTint(Color tint);
  bool RaycastTarget() const { return _raycastTarget; }
  void SetRaycastTarget(bool target) { _raycastTarget = target; }

  RectTransform* GetRectTransform() const;
  virtual Texture* MainTexture() const;
  // Appends the quads (four corners each, counter-clockwise from the lower left).
  virtual void Populate(std::vector<UiVertex>& quads) = 0;
  // Something that changes this graphic's own drawing changed: canvases draw it anew and keep
  // the batches it is not in.
  void SetDirty();
  // Moved by every SetDirty, from one counter shared by all graphics.
  uint64_t DirtyStamp() const { return _dirtyStamp; }
  static uint64_t LastDirtyStamp();

 protected:
  virtual const std::shared_ptr<Material>& DefaultMaterial() const { return UiShaders::DefaultMaterial(); }
  static void AddQuad(std::vector<UiVertex>& quads, Rect r, Rect uv, Color color);

  Color _color = Color::White();
  Color _tint = Color::White();
  std::shared_ptr<Material> _material;
  bool _raycastTarget = true;
  uint64_t _dirtyStamp = 0;
};

// A sprite covering a whole texture: pivot at the centre, one pixel per unit.
Sprite SpriteOverTexture(Texture* texture);

// A sprite (or plain white) filling the rectangle; with preserve aspect the sprite keeps its
// width-to-height ratio, centred.
class Image : public Graphic {
 public:
  const std::optional<Sprite>& GetSprite() const { return _sprite; }
  void SetSprite(std::optional<Sprite> sprite);
  bool PreserveAspect() const { return _preserveAspect; }
  void SetPreserveAspect(bool preserve);
  // The sprite's size in rectangle units (its pixels); zero without one.
  glm::vec2 NativeSize() const;

  Texture* MainTexture() const override;
  void Populate(std::vector<UiVertex>& quads) override;
  // The rectangle the picture covers inside the object's rectangle.
  Rect DrawnRect() const;

 private:
  std::optional<Sprite> _sprite;
  bool _preserveAspect = false;
};

// A texture (white without one) shown through a rectangle of texture coordinates.
class RawImage : public Graphic {
 public:
  Texture* GetTexture() const { return _texture.Get(); }
  void SetTexture(Texture* texture);
  Rect UvRect() const { return _uvRect; }
  void SetUvRect(Rect rect);

  Texture* MainTexture() const override;
  void Populate(std::vector<UiVertex>& quads) override;

 private:
  Handle<Texture> _texture;
  Rect _uvRect{0.0f, 0.0f, 1.0f, 1.0f};
};

// Clips what its descendants draw (and where they can be hit) to its rectangle.
class RectMask : public Component {
 public:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace platform::ui
