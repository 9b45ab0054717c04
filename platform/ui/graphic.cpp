/*
 * Supplies the UI's shaders and shared materials, and turns images into textured, coloured quads.
 * Setters store a value and go through SetDirty, which stamps the graphic and marks a rect for
 * redraw, while enabling, disabling or destroying reports a structure change to the owner instead.
 * For drawing, Populate appends four vertices per image and MainTexture picks the texture they
 * sample, falling back from the image's own texture to the material's and then to plain white.
 */
#include "platform/ui/graphic.h"

#include <algorithm>

#include "platform/game_object.h"
#include "platform/material.h"
#include "platform/shader.h"
#include "platform/texture.h"
#include "platform/ui/rect_transform.h"

namespace platform::ui {
namespace {

// Coverage from the glyph atlas times the vertex colour: the atlas samples as white with alpha.
// Colour glyphs come with u shifted by 2 and are read from the colour atlas as they are; solid
// quads come with u at -4 and give the vertex colour.
constexpr const char* TextFragment = R"(
in vec2 uv;
in vec4 tint;
uniform sampler2D _MainTex;
uniform sampler2D _ColourTex;
out vec4 fragColor;
void main() {
  if (uv.x <= -1.5) {
    fragColor = tint;
  } else if (uv.x >= 1.5) {
    vec4 c = texture(_ColourTex, uv - vec2(2.0, 0.0));
    fragColor = vec4(c.rgb * tint.rgb, c.a * tint.a);
  } else {
    fragColor = vec4(tint.rgb, tint.a * texture(_MainTex, uv).a);
  }
}
)";

// Works in the units of _Width and _Height, and takes uv as running 0 to 1 across the whole quad;
// a smaller uv range would shift the corners. The radius is held to half the shorter side. With a
// 100 x 100 size and radius 10, the corner point gives q = (10, 10), outside = 4.14 and coverage
// 0; the middle of an edge gives 0.5 and the centre 1.
constexpr const char* RoundedFragment = R"(
in vec2 uv;
in vec4 tint;
uniform sampler2D _MainTex;
uniform float _Width;
uniform float _Height;
uniform float _Radius;
out vec4 fragColor;
void main() {
  vec2 size = vec2(max(_Width, 0.0), max(_Height, 0.0));
  float r = clamp(_Radius, 0.0, 0.5 * min(size.x, size.y));
  vec2 p = uv * size;
  vec2 q = abs(p - 0.5 * size) - (0.5 * size - vec2(r));
  float outside = length(max(q, vec2(0.0))) - r;
  // One unit of soft edge keeps the curve smooth.
  float coverage = clamp(0.5 - outside, 0.0, 1.0);
  vec4 c = texture(_MainTex, uv) * tint;
  fragColor = vec4(c.rgb, c.a * coverage);
}
)";

ShaderSource UiSource(const char* name, const char* fragment) {
  ShaderSource source;
  source.name = name;
  source.vertex = Shader::UnlitVertexSource();
  source.fragment = fragment;
  // Colour is weighted by source alpha, but alpha itself is added with factor One, so layers build
  // up opacity in the target: 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
  source.blend = {BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendOp::Add, true, BlendFactor::One,
                  BlendFactor::OneMinusSrcAlpha};
  source.defaults = {{"_Color", glm::vec4(1.0f), {}}, {"_MainTex", {}, "white"}};
  return source;
}

// Looks the name up first, so repeated calls register the shader once and return the same one.
const Shader* FindOrRegister(const char* name, const char* fragment) {
  if (const Shader* shader = Shader::Find(name)) return shader;
  return Shader::Register(UiSource(name, fragment));
}

}  // namespace

const Shader* UiShaders::Default() { return FindOrRegister("UI/Default", Shader::UnlitFragmentSource()); }
const Shader* UiShaders::Text() {
  if (const Shader* shader = Shader::Find("UI/Text")) return shader;
  ShaderSource source = UiSource("UI/Text", TextFragment);
  source.defaults.push_back({"_ColourTex", glm::vec4(0.0f), "white"});
  return Shader::Register(std::move(source));
}
const Shader* UiShaders::RoundedCorners() {
  if (const Shader* shader = Shader::Find("UI/RoundedCorners/Texture")) return shader;
  ShaderSource source = UiSource("UI/RoundedCorners/Texture", RoundedFragment);
  source.defaults.push_back({"_Width", glm::vec4(100.0f), {}});
  source.defaults.push_back({"_Height", glm::vec4(100.0f), {}});
  source.defaults.push_back({"_Radius", glm::vec4(0.0f), {}});
  return Shader::Register(std::move(source));
}

void UiShaders::RegisterAll() {
  Default();
  Text();
  RoundedCorners();
}

// The material is made on the first call, which also registers its shader, and every later caller
// shares it: a change to it shows in all graphics that use it.
const std::shared_ptr<Material>& UiShaders::DefaultMaterial() {
  static const std::shared_ptr<Material> material = [] {
    auto m = std::make_shared<Material>(Default());
    m->SetName("UI default");
    return m;
  }();
  return material;
}

const std::shared_ptr<Material>& UiShaders::TextMaterial() {
  static const std::shared_ptr<Material> material = [] {
    auto m = std::make_shared<Material>(Text());
    m->SetName("UI text");
    return m;
  }();
  return material;
}

void Graphic::Awake() { RectOf(*Owner()); }
void Graphic::OnEnable() { Owner()->NotifyStructure(); }
void Graphic::OnDisable() { Owner()->NotifyStructure(); }
void Graphic::OnDestroy() { Owner()->NotifyStructure(); }
namespace {
// One counter for all graphics, so comparing LastDirtyStamp with a remembered value tells whether
// any graphic has changed since.
uint64_t g_lastDirtyStamp = 0;
}

// The stamp is taken even without an owner, so setters work on a graphic that is not attached yet;
// only the redraw mark needs one.
void Graphic::SetDirty() {
  _dirtyStamp = ++g_lastDirtyStamp;
  if (Owner()) {
    if (RectTransform* rect = RectAbove(Owner())) rect->MarkRedraw();
  }
}
uint64_t Graphic::LastDirtyStamp() { return g_lastDirtyStamp; }

void Graphic::SetColor(Color color) {
  if (color == _color) return;
  _color = color;
  SetDirty();
}

void Graphic::SetTint(Color tint) {
  if (tint == _tint) return;
  _tint = tint;
  SetDirty();
}

// Marks dirty even when the same material is passed again, unlike SetColor and SetTint.
void Graphic::SetMaterial(std::shared_ptr<Material> material) {
  _material = std::move(material);
  SetDirty();
}

const std::shared_ptr<Material>& Graphic::MaterialForRendering() const { return _material ? _material : DefaultMaterial(); }

RectTransform* Graphic::GetRectTransform() const { return RectOf(*Owner()); }

Texture* Graphic::MainTexture() const {
  if (_material && _material->MainTexture()) return _material->MainTexture();
  return Texture2D::WhiteTexture();
}

// Corners go from (x, y) along y first, then x, and back down; whatever indexes the quads relies
// on this order. The pointer is taken after the resize, which may move the vertices.
void Graphic::AddQuad(std::vector<UiVertex>& quads, platform::Rect r, platform::Rect uv, Color color) {
  const size_t at = quads.size();
  quads.resize(at + 4);
  UiVertex* q = quads.data() + at;
  q[0] = {{r.x, r.y}, {uv.x, uv.y}, color};
  q[1] = {{r.x, r.y + r.height}, {uv.x, uv.y + uv.height}, color};
  q[2] = {{r.x + r.width, r.y + r.height}, {uv.x + uv.width, uv.y + uv.height}, color};
  q[3] = {{r.x + r.width, r.y}, {uv.x + uv.width, uv.y}, color};
}

// With one pixel per unit, NativeSize equals the texture's size in pixels. A null texture leaves
// the sprite's rect at its default.
Sprite SpriteOverTexture(Texture* texture) {
  Sprite sprite;
  sprite.texture = texture;
  if (texture) sprite.rect = {0.0f, 0.0f, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
  sprite.pivot = {0.5f, 0.5f};
  sprite.pixelsPerUnit = 1.0f;
  return sprite;
}

void Image::SetSprite(std::optional<Sprite> sprite) {
  _sprite = std::move(sprite);
  SetDirty();
}

void Image::SetPreserveAspect(bool preserve) {
  if (preserve == _preserveAspect) return;
  _preserveAspect = preserve;
  SetDirty();
}

// Sprite pixels divided by pixels per unit: 200 pixels at 100 per unit give 2. A ratio of zero or
// less counts as 1, which avoids dividing by zero.
glm::vec2 Image::NativeSize() const {
  if (!_sprite) return {0.0f, 0.0f};
  const float ppu = _sprite->pixelsPerUnit > 0.0f ? _sprite->pixelsPerUnit : 1.0f;
  return {_sprite->rect.width / ppu, _sprite->rect.height / ppu};
}

Texture* Image::MainTexture() const {
  if (_sprite) {
    if (Texture* texture = _sprite->texture.Get()) return texture;
  }
  return Graphic::MainTexture();
}

// Shrinks one side and centres the result, so the sprite fits inside the rect undistorted. A
// square sprite in a 200 x 100 rect has aspect 1 against 2, so the width becomes 100 and x moves
// by 50. Empty sizes skip this, since both ratios divide by them.
platform::Rect Image::DrawnRect() const {
  platform::Rect r = GetRectTransform()->GetRect();
  const glm::vec2 native = NativeSize();
  if (_preserveAspect && native.x > 0.0f && native.y > 0.0f && r.width > 0.0f && r.height > 0.0f) {
    const float aspect = native.x / native.y;
    if (r.width / r.height > aspect) {
      const float width = r.height * aspect;
      r.x += (r.width - width) * 0.5f;
      r.width = width;
    } else {
      const float height = r.width / aspect;
      r.y += (r.height - height) * 0.5f;
      r.height = height;
    }
  }
  return r;
}

// Turns the sprite's pixel rect into texture fractions: (64, 0, 64, 64) in a 256 x 128 texture
// becomes (0.25, 0, 0.25, 0.5). Without a usable texture the full 0 to 1 range stays.
void Image::Populate(std::vector<UiVertex>& quads) {
  platform::Rect uv{0.0f, 0.0f, 1.0f, 1.0f};
  if (_sprite) {
    if (const Texture* texture = _sprite->texture.Get(); texture && texture->Width() > 0 && texture->Height() > 0) {
      const auto w = static_cast<float>(texture->Width());
      const auto h = static_cast<float>(texture->Height());
      uv = {_sprite->rect.x / w, _sprite->rect.y / h, _sprite->rect.width / w, _sprite->rect.height / h};
    }
  }
  AddQuad(quads, DrawnRect(), uv, _color);
}

void RawImage::SetTexture(Texture* texture) {
  _texture = texture;
  SetDirty();
}

void RawImage::SetUvRect(platform::Rect rect) {
  _uvRect = rect;
  SetDirty();
}

Texture* RawImage::MainTexture() const {
  if (Texture* texture = _texture.Get()) return texture;
  return Graphic::MainTexture();
}

void RawImage::Populate(std::vector<UiVertex>& quads) { AddQuad(quads, GetRectTransform()->GetRect(), _uvRect, _color); }

void RectMask::OnEnable() { Owner()->NotifyStructure(); }
void RectMask::OnDisable() { Owner()->NotifyStructure(); }

}  // namespace platform::ui
