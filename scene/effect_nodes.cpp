/*
 * Moves an image's texture coordinates in the shader, or fades its alpha with the zoom, by writing
 * material properties on every tick. The scrolling image builds an ordinary image, takes it out of
 * the tree and wraps it; breath and camera alpha draw nothing themselves and look their images up
 * by id under the parent's root. Both shader effects first swap the image's shader, which makes
 * fresh materials, and only then take shares of those to write to. Camera alpha instead asks the
 * image for its materials on each tick, so it follows a later swap.
 */
#include "scene/effect_nodes.h"

#include <algorithm>
#include <cmath>

#include "resources/asset_provider.h"
#include "resources/preload_queue.h"
#include "resources/texture_loader.h"

namespace scene {

namespace {

// ImageNode sets its textures to clamp, so fract is what makes the picture repeat. Dividing by
// _Scale enlarges it: without perspective, a scale of 2 spreads half the texture over the whole
// image. The floor of 0.001 keeps the perspective divisions finite when a factor reaches 0.
constexpr const char* ScrollUv = R"(
uniform vec4 _Offset;
uniform vec4 _Scale;
uniform vec4 _Perspective;
vec2 ImageUv(vec2 uv) {
  // Perspective narrows the picture towards one edge; the texture repeats across the image.
  float across = mix(_Perspective.x, _Perspective.z, uv.y);
  float along = mix(_Perspective.y, _Perspective.w, uv.x);
  vec2 p = vec2(0.5 + (uv.x - 0.5) / max(across, 0.001), 0.5 + (uv.y - 0.5) / max(along, 0.001));
  return fract(p / _Scale.xy + _Offset.xy);
}
)";

// The factor 0.01 makes a weight a percentage of the texture's size: weight 3, a height of 1 and a
// sine at its peak shift the sample by 0.03. ImageShaderSource calls ImageUv by name, so each
// variant has to define it.
constexpr const char* BreathUv = R"(
uniform sampler2D _HeightTex;
uniform vec4 _OffsetRG;
uniform vec4 _OffsetBA;
vec2 ImageUv(vec2 uv) {
  // Each channel of the height map says how much of one pair of offsets moves this texel.
  vec4 h = texture(_HeightTex, uv);
  vec2 shift = h.r * _OffsetRG.xy + h.g * _OffsetRG.zw + h.b * _OffsetBA.xy + h.a * _OffsetBA.zw;
  return uv + shift * 0.01;
}
)";

const platform::Shader* RegisterImageVariant(const char* name, const char* uv, bool withHeight) {
  if (const platform::Shader* existing = platform::Shader::Find(name)) return existing;
  platform::ShaderSource source = ImageShaderSource(name, uv);
  // Factors of 1 leave the mapping neutral until a node sets its own; a scale of 0 would divide by
  // zero in the shader.
  source.defaults.push_back({"_Scale", glm::vec4(1.0f), {}});
  source.defaults.push_back({"_Perspective", glm::vec4(1.0f), {}});
  if (withHeight) source.defaults.push_back({"_HeightTex", {}, "black"});
  return platform::Shader::Register(std::move(source));
}

// Rounds down, so negative speeds wrap as well: -0.25 gives 0.75. An infinite or NaN value yields
// NaN in the subtraction, which becomes 0 instead of reaching the shader.
float Fraction(float value) {
  const float f = value - std::floor(value);
  return std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f;
}

}  // namespace

const platform::Shader* ImageScrollShader() {
  static const platform::Shader* shader = RegisterImageVariant("Narrio/Scene/ImageScroll", ScrollUv, false);
  return shader;
}

const platform::Shader* BreathShader() {
  static const platform::Shader* shader = RegisterImageVariant("Narrio/Scene/Breath", BreathUv, true);
  return shader;
}

// --- scrolling image -------------------------------------------------------------------------

void ImageScrollNode::Preload(resources::IPreloadQueue& queue, const NodeDescription& description) {
  // The scroll description derives from the image's, so the image node reads the path from it
  // unchanged.
  if (_imageNode) _imageNode->Preload(queue, description);
}

// A negative value narrows the edge at uv 0, a positive one the edge at uv 1. The order is the
// shader's: x and z are the widths at uv.y 0 and 1, y and w the heights at uv.x 0 and 1. A perspy
// of 0.25 gives z = 0.75 and leaves x at 1.
glm::vec4 ImageScrollNode::Perspective(float perspx, float perspy) {
  return {perspy < 0.0f ? 1.0f + perspy : 1.0f, perspx < 0.0f ? 1.0f + perspx : 1.0f,
          perspy > 0.0f ? 1.0f - perspy : 1.0f, perspx > 0.0f ? 1.0f - perspx : 1.0f};
}

// The shader divides by the scale, so values near 0 are pushed out to 0.001 with their sign kept.
// Zero and NaN both become 0.001.
float ImageScrollNode::ClampScale(float scale) {
  if (std::fabs(scale) >= 0.001f) return scale;
  return scale < 0.0f ? -0.001f : 0.001f;
}

Node* ImageScrollNode::Create(resources::IAssetProvider& assets, const NodeDescription& description,
                              TransformNodeRuntime& parent) {
  const auto* scroll = dynamic_cast<const Description*>(&description);
  if (!scroll || !_imageNode) return nullptr;
  auto* image = dynamic_cast<ImageNodeRuntime*>(_imageNode->Create(assets, description, parent));
  if (!image) return nullptr;
  // The image node attached its result to the parent. Taking it back gives ownership to this
  // function, and the wrapper made below takes its place in the tree under the same id.
  std::unique_ptr<Node> owned = parent.RemoveChild(image);
  if (!owned) return nullptr;
  // The swap replaces the materials, so the list is fetched after it; one taken earlier would hold
  // materials that are no longer drawn.
  image->ReplaceShader(_shader ? _shader : ImageScrollShader());
  std::vector<std::shared_ptr<platform::Material>> materials = image->GetMaterials();
  const glm::vec4 perspective = Perspective(scroll->perspx, scroll->perspy);
  const glm::vec4 scale{ClampScale(scroll->scalex), ClampScale(scroll->scaley), 0.0f, 0.0f};
  for (const auto& material : materials) {
    material->SetVector("_Perspective", perspective);
    material->SetVector("_Scale", scale);
  }
  return MakeChild<ImageScrollNodeRuntime>(parent, scroll->id, std::move(owned), std::move(materials),
                                           glm::vec2(scroll->speedx, scroll->speedy));
}

ImageScrollNodeRuntime::ImageScrollNodeRuntime(std::string_view id, std::unique_ptr<Node> image,
                                               std::vector<std::shared_ptr<platform::Material>> materials,
                                               glm::vec2 speed)
    : Node(id),
      _image(std::move(image)),
      _materials(std::move(materials)),
      _speed(speed),
      _offsetProperty(platform::ShaderPropertyId("_Offset")) {}

void ImageScrollNodeRuntime::Tick(float dt) {
  _time += dt;
  // Whole turns make no difference to a repeating texture: speed 0.25 after 6 seconds is 1.5, sent
  // as 0.5.
  const glm::vec4 offset{Fraction(_time * _speed.x), Fraction(_time * _speed.y), 0.0f, 0.0f};
  for (const auto& material : _materials) material->SetVector(_offsetProperty, offset);
}

// --- breath ------------------------------------------------------------------------------------

void BreathNode::Preload(resources::IPreloadQueue& queue, const NodeDescription& description) {
  const auto* breath = dynamic_cast<const Description*>(&description);
  if (!breath || breath->heightmap.empty()) return;
  queue.Request<resources::TextureLoader>(std::string_view(breath->heightmap));
}

Node* BreathNode::Create(resources::IAssetProvider& assets, const NodeDescription& description,
                         TransformNodeRuntime& parent) {
  const auto* breath = dynamic_cast<const Description*>(&description);
  if (!breath || breath->heightmap.empty()) return nullptr;
  std::shared_ptr<platform::Texture2D> texture = assets.Get<platform::Texture2D>(std::string_view(breath->heightmap));
  if (!texture) return nullptr;
  texture->SetWrapMode(platform::TextureWrapMode::Clamp);
  // Uniform over [0, 10], both ends included.
  std::uniform_int_distribution<uint32_t> steps(0, 1u << 24);
  glm::vec4 phase;
  // A float holds every whole number up to 2^24 exactly, so the highest step divides to exactly 1
  // and the phase can reach 10 itself.
  for (int i = 0; i < 4; ++i) phase[i] = 10.0f * static_cast<float>(steps(_random)) / static_cast<float>(1u << 24);
  // The first parent is where the node is attached; the second goes to the constructor, which
  // takes the root from it.
  auto* node = MakeChild<BreathNodeRuntime>(parent, parent, *breath, std::move(texture),
                                            _shader ? _shader : BreathShader(), phase);
  // Attached first, so a parent that hides new children does not keep it from binding.
  node->SetActive(true);
  return node;
}

// Speeds are doubled here: a speed of 1 advances its sine by 2 radians a second, one full swing in
// about 3.14 seconds.
BreathNodeRuntime::BreathNodeRuntime(TransformNodeRuntime& parent, const BreathNode::Description& description,
                                     std::shared_ptr<platform::Texture2D> texture, const platform::Shader* shader,
                                     glm::vec4 phase)
    : Node(description.id),
      _description(description),
      _root(parent.Root()),
      _texture(std::move(texture)),
      _shader(shader),
      _weightsRG(description.weightRX, description.weightRY, description.weightGX, description.weightGY),
      _weightsBA(description.weightBX, description.weightBY, description.weightAX, description.weightAY),
      _phase(phase),
      _speed(2.0f * description.speedR, 2.0f * description.speedG, 2.0f * description.speedB,
             2.0f * description.speedA),
      _offsetRGId(platform::ShaderPropertyId("_OffsetRG")),
      _offsetBAId(platform::ShaderPropertyId("_OffsetBA")) {}

// Binds once, on the first activation that finds the target with materials; until then each
// activation tries again. Deactivating does not unbind.
void BreathNodeRuntime::SetActive(bool active) {
  if (!active || _materials) return;
  TransformNodeRuntime* root = _root.Get();
  if (!root || _description.target.empty()) return;
  // A scrolling image stands in the tree as its wrapper, which is not an ImageNodeRuntime, so the
  // cast gives null and it is not bound.
  auto* image = dynamic_cast<ImageNodeRuntime*>(root->FindNode(_description.target));
  if (!image) return;
  image->ReplaceShader(_shader);
  std::vector<std::shared_ptr<platform::Material>> materials = image->GetMaterials();
  if (materials.empty()) return;
  for (const auto& material : materials) material->SetTexture("_HeightTex", _texture.get());
  _materials = std::move(materials);
}

void BreathNodeRuntime::Tick(float dt) {
  // Time starts to count at the bind, so the motion begins at the start phase however late the
  // target appears.
  if (!_materials) return;
  _time += dt;
  glm::vec4 s;
  for (int i = 0; i < 4; ++i) s[i] = std::sin(_phase[i] + _time * _speed[i]);
  const glm::vec4 rg = s * _weightsRG;
  const glm::vec4 ba = s * _weightsBA;
  for (const auto& material : *_materials) {
    material->SetVector(_offsetRGId, rg);
    material->SetVector(_offsetBAId, ba);
  }
}

// --- camera alpha ------------------------------------------------------------------------------

Node* CameraAlphaNode::Create(resources::IAssetProvider&, const NodeDescription& description,
                              TransformNodeRuntime& parent) {
  const auto* alpha = dynamic_cast<const Description*>(&description);
  if (!alpha) return nullptr;
  auto* node = MakeChild<CameraAlphaNodeRuntime>(parent, parent, *alpha);
  // Activating runs a Tick, so images that already exist get their alpha before the first regular
  // one.
  node->SetActive(true);
  return node;
}

// Interpolates between the two alphas and holds the end values outside the range. From scale 1 to
// 2 with alpha 1 to 0, a scale of 1.5 gives 0.5. A range that runs downwards works too, as both
// differences change sign.
float CameraAlphaNode::AlphaAt(const Description& d, float scale) {
  const float span = d.scaleTo - d.scaleFrom;
  float f;
  if (span == 0.0f) {
    // No span to interpolate over: at or past the end is the end.
    f = scale >= d.scaleTo ? 1.0f : 0.0f;
  } else {
    f = (scale - d.scaleFrom) / span;
    // Written as a comparison so that NaN also ends up at 0.
    f = f > 0.0f ? std::min(f, 1.0f) : 0.0f;
  }
  return d.scaleAlphaFrom + (d.scaleAlphaTo - d.scaleAlphaFrom) * f;
}

CameraAlphaNodeRuntime::CameraAlphaNodeRuntime(TransformNodeRuntime& parent,
                                               const CameraAlphaNode::Description& description)
    : Node(description.id), _description(description), _root(parent.Root()) {}

// Showing and hiding both drop the list, so images created or replaced since are looked up again.
void CameraAlphaNodeRuntime::SetActive(bool) {
  _images.reset();
  Tick(0.0f);
}

void CameraAlphaNodeRuntime::SetVariables(const Variables&) {
  _images.reset();
  Tick(0.0f);
}

const std::vector<NodeRef<ImageNodeRuntime>>& CameraAlphaNodeRuntime::GetTargetImages() {
  if (_images) return *_images;
  // Stored before the search, so an empty result is kept too and Tick does not search again until
  // the next drop.
  _images.emplace();
  TransformNodeRuntime* root = _root.Get();
  if (!root || !_description.targets) return *_images;
  for (const std::string& id : *_description.targets) {
    Node* node = root->FindNode(id);
    if (auto* image = dynamic_cast<ImageNodeRuntime*>(node)) {
      _images->emplace_back(image);
    } else if (auto* group = dynamic_cast<TransformNodeRuntime*>(node)) {
      // Only direct children that are plain images count; groups further down are not entered.
      for (const auto& child : group->Children()) {
        if (auto* childImage = dynamic_cast<ImageNodeRuntime*>(child.get())) _images->emplace_back(childImage);
      }
    }
  }
  return *_images;
}

void CameraAlphaNodeRuntime::Tick(float) {
  TransformNodeRuntime* root = _root.Get();
  const TransformNodeRuntime* layerRoot = root ? root->Parent() : nullptr;
  const float scale = layerRoot ? layerRoot->GetScale() : 1.0f;
  const float alpha = CameraAlphaNode::AlphaAt(_description, scale);
  for (const NodeRef<ImageNodeRuntime>& ref : GetTargetImages()) {
    ImageNodeRuntime* image = ref.Get();
    if (!image) continue;
    for (const auto& material : image->GetMaterials()) {
      platform::Color color = material->MainColor();
      // Red, green and blue stay as SetLayerColor wrote them, and it keeps this alpha in turn. The
      // renderer's colour multiplies in, so a description alpha of 0.5 and 0.5 here draw at 0.25.
      color.a = alpha;
      material->SetMainColor(color);
    }
  }
}

}  // namespace scene
