/*
 * Builds a sprite object for each image description and picks its blend mode through a shader
 * keyword and fixed blend state, both from one table. Modes that can brighten and darken get a
 * second sprite as a child, drawn with its own material. The runtime node keeps no material of its
 * own making: it collects them from the renderers of the object and its children, caches the list,
 * and drops it whenever the shader is replaced. Layer tint, camera alpha and shader effects all
 * write to those shared materials. Taps are tested against an alpha copy shared by the images that
 * show the same texture.
 */
#include "scene/image_node.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "platform/graphics.h"
#include "platform/render_texture.h"
#include "platform/sprite_renderer.h"
#include "platform/texture.h"
#include "platform/world.h"
#include "resources/asset_provider.h"
#include "resources/preload_queue.h"
#include "resources/texture_loader.h"
#include "scene/scene_2d.h"

namespace scene {

using platform::GameObject;
using platform::Material;

namespace {

// Multiply and Screen come out of their pass's fixed blend alone, the colour premultiplied. The
// other modes read a copy of what is behind the image (narrio_DestTex, filled by the renderer
// just before the draw), compute the mode's result R = mix(d, B(d, s), a) exactly, and write the
// difference from the destination that their pass adds, subtracts or takes the minimum or
// maximum of. The light modes change in both directions, split by s > 0.5: the first pass adds
// where they brighten, the second, reading the first pass's result, takes off where they darken.
constexpr const char* ImageFragment = R"(
in vec2 uv;
in vec4 tint;
uniform sampler2D _MainTex;
uniform float _Saturation;
out vec4 fragColor;
#if defined(BLEND_DARKEN) || defined(BLEND_LIGHTEN) || defined(BLEND_COLOR_BURN) || defined(BLEND_LINEAR_BURN) || \
    defined(BLEND_COLOR_DODGE) || defined(BLEND_LINEAR_DODGE) || defined(BLEND_OVERLAY) || defined(BLEND_OVERLAY2) || defined(BLEND_SOFT_LIGHT) || \
    defined(BLEND_SOFT_LIGHT2) || defined(BLEND_HARD_LIGHT) || defined(BLEND_HARD_LIGHT2) || \
    defined(BLEND_VIVID_LIGHT) || defined(BLEND_VIVID_LIGHT2) || defined(BLEND_LINEAR_LIGHT) || defined(BLEND_LINEAR_LIGHT2)
#define READS_DESTINATION 1
uniform sampler2D narrio_DestTex;
uniform vec4 narrio_DestRect;
#endif
float Burn(float d, float s) {
  if (d >= 1.0) return 1.0;
  if (s <= 0.0) return 0.0;
  return 1.0 - min(1.0, (1.0 - d) / s);
}
float Dodge(float d, float s) {
  if (d <= 0.0) return 0.0;
  if (s >= 1.0) return 1.0;
  return min(1.0, d / (1.0 - s));
}
float Hard(float d, float s) {
  return s <= 0.5 ? 2.0 * s * d : 1.0 - 2.0 * (1.0 - s) * (1.0 - d);
}
float Soft(float d, float s) {
  if (s <= 0.5) return d - (1.0 - 2.0 * s) * d * (1.0 - d);
  float e = d <= 0.25 ? ((16.0 * d - 12.0) * d + 4.0) * d : sqrt(d);
  return d + (2.0 * s - 1.0) * (e - d);
}
float Vivid(float d, float s) {
  return s <= 0.5 ? Burn(d, 2.0 * s) : Dodge(d, 2.0 * s - 1.0);
}
float Mode(float d, float s) {
#if defined(BLEND_DARKEN)
  return min(d, s);
#elif defined(BLEND_LIGHTEN)
  return max(d, s);
#elif defined(BLEND_COLOR_BURN)
  return Burn(d, s);
#elif defined(BLEND_LINEAR_BURN)
  return max(d + s - 1.0, 0.0);
#elif defined(BLEND_COLOR_DODGE)
  return Dodge(d, s);
#elif defined(BLEND_LINEAR_DODGE)
  return min(d + s, 1.0);
#elif defined(BLEND_OVERLAY) || defined(BLEND_OVERLAY2)
  return Hard(s, d);
#elif defined(BLEND_SOFT_LIGHT) || defined(BLEND_SOFT_LIGHT2)
  return Soft(d, s);
#elif defined(BLEND_HARD_LIGHT) || defined(BLEND_HARD_LIGHT2)
  return Hard(d, s);
#elif defined(BLEND_VIVID_LIGHT) || defined(BLEND_VIVID_LIGHT2)
  return Vivid(d, s);
#elif defined(BLEND_LINEAR_LIGHT) || defined(BLEND_LINEAR_LIGHT2)
  return clamp(d + 2.0 * s - 1.0, 0.0, 1.0);
#else
  return s;
#endif
}
void main() {
  vec4 c = texture(_MainTex, uv) * tint;
#ifdef SATURATION
  float l = dot(c.rgb, vec3(0.299, 0.587, 0.114));
  c.rgb = mix(vec3(l), c.rgb, _Saturation);
#endif
  float a = c.a;
#if defined(READS_DESTINATION)
  vec3 d = texture(narrio_DestTex, (gl_FragCoord.xy - narrio_DestRect.xy) / narrio_DestRect.zw).rgb;
  vec3 s = clamp(c.rgb, 0.0, 1.0);
  vec3 r = mix(d, vec3(Mode(d.r, s.r), Mode(d.g, s.g), Mode(d.b, s.b)), a);
#if defined(BLEND_DARKEN)
  c = vec4(r, 1.0);
#elif defined(BLEND_LIGHTEN)
  c = vec4(r, 0.0);
#elif defined(BLEND_COLOR_BURN) || defined(BLEND_LINEAR_BURN) || defined(BLEND_OVERLAY2) || \
    defined(BLEND_SOFT_LIGHT2) || defined(BLEND_HARD_LIGHT2) || defined(BLEND_VIVID_LIGHT2) || defined(BLEND_LINEAR_LIGHT2)
  c = vec4(max(d - r, vec3(0.0)), 0.0);  // taken off the destination
#else
  c = vec4(max(r - d, vec3(0.0)), 0.0);  // added to it
#endif
#elif defined(BLEND_MULTIPLY)
  c.rgb *= a;
#endif
  fragColor = c;
}
)";

// One draw of an image: the keyword selects the branch in the fragment shader, and the three
// numbers are written unchanged to _SrcBlend, _DstBlend and _BlendOp. Keyword and numbers belong
// together, since the shader writes a difference or a finished colour depending on the keyword.
struct Pass {
  const char* keyword;  // null: none
  int src, dst, op;
};
// The second pass exists for the light modes alone. Linear light at full alpha with d = 0.4 and s
// = 0.8 gives 1.0: the first pass adds 0.6, and the second then reads 1.0 and takes off nothing.
// With s = 0.2 the result is 0: the first adds nothing and the second takes off 0.4.
struct ModeRow {
  Pass first;
  std::optional<Pass> second;
};

// Indexes the table without a check, so callers test KnownMode first. The row's position is the
// mode number of the description; a new mode needs a row at the end, a wider KnownMode, its
// keyword in ImageShaderSource and a branch in the shader.
const ModeRow& RowOf(int32_t mode) {
  // Modes that read the destination take the blend state that passes their difference through.
  static const ModeRow rows[] = {
      {{nullptr, 5, 10, 0}, std::nullopt},
      {{"BLEND_DARKEN", 1, 1, 3}, std::nullopt},
      {{"BLEND_MULTIPLY", 2, 10, 0}, std::nullopt},
      {{"BLEND_COLOR_BURN", 1, 1, 2}, std::nullopt},
      {{"BLEND_LINEAR_BURN", 1, 1, 2}, std::nullopt},
      {{"BLEND_LIGHTEN", 1, 1, 4}, std::nullopt},
      {{"BLEND_MULTIPLY", 1, 6, 0}, std::nullopt},  // Screen shares the multiply colour
      {{"BLEND_COLOR_DODGE", 1, 1, 0}, std::nullopt},
      {{"BLEND_LINEAR_DODGE", 1, 1, 0}, std::nullopt},  // a keyword of its own: it clamps before the alpha
      {{"BLEND_OVERLAY", 1, 1, 0}, Pass{"BLEND_OVERLAY2", 1, 1, 2}},
      {{"BLEND_SOFT_LIGHT", 1, 1, 0}, Pass{"BLEND_SOFT_LIGHT2", 1, 1, 2}},
      {{"BLEND_HARD_LIGHT", 1, 1, 0}, Pass{"BLEND_HARD_LIGHT2", 1, 1, 2}},
      {{"BLEND_VIVID_LIGHT", 1, 1, 0}, Pass{"BLEND_VIVID_LIGHT2", 1, 1, 2}},
      {{"BLEND_LINEAR_LIGHT", 1, 1, 0}, Pass{"BLEND_LINEAR_LIGHT2", 1, 1, 2}},
  };
  return rows[mode];
}

// One copy of a texture's alpha for all the images that show it, keyed by the texture's id,
// which is never reused; entries of freed copies are dropped as new ones come.
std::shared_ptr<const HitAlpha> SharedHitAlpha(platform::Texture2D& texture) {
  using Key = std::pair<uint32_t, uint32_t>;
  // Weak entries, so the map keeps no copy alive; a copy lasts as long as some image node holds it
  // in _alpha.
  static std::map<Key, std::weak_ptr<const HitAlpha>> copies;
  const platform::EngineObject::Id id = texture.HandleId();
  const Key key{id.slot, id.generation};
  if (auto found = copies.find(key); found != copies.end()) {
    // An entry can outlive its copy, in which case lock gives null and the copy is made again.
    if (auto live = found->second.lock()) return live;
  }
  std::erase_if(copies, [](const auto& entry) { return entry.second.expired(); });
  std::vector<platform::Color32> pixels;
  if (texture.IsReadable()) {
    pixels = texture.GetPixels32();
  } else {
    // A texture without a CPU copy is read back from the GPU, once.
    const int w = texture.Width(), h = texture.Height();
    platform::RenderTexture* target = platform::RenderTexture::GetTemporary(w, h);
    // Without a target the pixels stay empty, and so does the copy made from them; HitTest then
    // reports no hit.
    if (target) {
      platform::Graphics::Blit(&texture, target);
      // ReadPixels is given no source and reads the active target, so the temporary one is made
      // active for the read and the former one put back before the temporary is released.
      platform::RenderTexture* previous = platform::RenderTexture::Active();
      platform::RenderTexture::SetActive(target);
      auto copy = platform::Texture2D::Create(w, h, platform::TextureFormat::RGBA32, false, true);
      if (copy && copy->ReadPixels({0, 0, w, h}, 0, 0)) pixels = copy->GetPixels32();
      platform::RenderTexture::SetActive(previous);
      platform::RenderTexture::ReleaseTemporary(target);
    }
  }
  auto made = std::make_shared<HitAlpha>();
  made->alpha.reserve(pixels.size());
  // Only alpha is kept, in the order of the pixels: row after row, which is how HitTest computes
  // its index.
  for (const auto& pixel : pixels) made->alpha.push_back(pixel.a);
  made->width = texture.Width();
  made->height = texture.Height();
  copies[key] = made;
  return made;
}

// The range has to match the 14 rows of the table in RowOf.
bool KnownMode(int32_t mode) { return mode >= 0 && mode <= 13; }

// The properties that ReplaceShader carries over to a new material. The names are the ones
// ImageShaderSource declares and ConfigureBlendPass writes.
const char* const BlendProperties[] = {"_SrcBlend", "_DstBlend", "_BlendOp"};

}  // namespace

// Makes the plain image shader, or a variant when given GLSL that defines vec2 ImageUv(vec2).
// Variants keep the same keywords and blend properties, which is what lets ReplaceShader move an
// image's blend mode from one shader to another.
platform::ShaderSource ImageShaderSource(std::string name, std::string_view uvDeclarations) {
  platform::ShaderSource source;
  source.name = std::move(name);
  source.vertex = platform::Shader::UnlitVertexSource();
  std::string fragment = ImageFragment;
  if (!uvDeclarations.empty()) {
    // Kinds that move the texture over the image sample it through their own ImageUv.
    const std::string marker = "out vec4 fragColor;\n";
    // The declarations go in after the uniforms and before main, so ImageUv is defined where it is
    // called. The marker is searched for as plain text without a check, so that line of
    // ImageFragment must be changed in both places.
    fragment.insert(fragment.find(marker) + marker.size(), std::string(uvDeclarations) + "\n");
    const std::string sample = "texture(_MainTex, uv)";
    // Replaces the first match only. The inserted declarations come earlier in the text, so they
    // must not contain this same call. The destination copy is sampled by screen position and is
    // not moved by ImageUv.
    fragment.replace(fragment.find(sample), sample.size(), "texture(_MainTex, ImageUv(uv))");
  }
  source.fragment = std::move(fragment);
  // Each keyword named in the table of RowOf is listed here, besides the one SetLayerColor turns
  // on.
  source.keywords = {"SATURATION",         "BLEND_DARKEN",        "BLEND_MULTIPLY",     "BLEND_COLOR_BURN",
                     "BLEND_LINEAR_BURN",  "BLEND_LIGHTEN",       "BLEND_COLOR_DODGE",  "BLEND_LINEAR_DODGE",  "BLEND_OVERLAY",
                     "BLEND_OVERLAY2",     "BLEND_SOFT_LIGHT",    "BLEND_SOFT_LIGHT2",  "BLEND_HARD_LIGHT",
                     "BLEND_HARD_LIGHT2",  "BLEND_VIVID_LIGHT",   "BLEND_VIVID_LIGHT2", "BLEND_LINEAR_LIGHT",
                     "BLEND_LINEAR_LIGHT2"};
  source.blend = {platform::BlendFactor::SrcAlpha, platform::BlendFactor::OneMinusSrcAlpha, platform::BlendOp::Add};
  // Naming the properties makes the blend state a matter of each material, so all modes share one
  // shader.
  source.srcBlendProperty = "_SrcBlend";
  source.dstBlendProperty = "_DstBlend";
  source.blendOpProperty = "_BlendOp";
  // The blend defaults equal the first row of the table, so a material that is never configured
  // draws as mode 0. A saturation of 1 and a white _Color leave the texture's colour as it is.
  source.defaults = {{"_Color", glm::vec4(1.0f), {}},     {"_MainTex", {}, "white"},
                     {"_SrcBlend", glm::vec4(5.0f), {}},  {"_DstBlend", glm::vec4(10.0f), {}},
                     {"_BlendOp", glm::vec4(0.0f), {}},   {"_Saturation", glm::vec4(1.0f), {}}};
  return source;
}

const platform::Shader* ImageShader() {
  static const platform::Shader* shader = [] {
    if (const platform::Shader* existing = platform::Shader::Find("Narrio/Scene/Image")) return existing;
    return platform::Shader::Register(ImageShaderSource("Narrio/Scene/Image"));
  }();
  return shader;
}

bool IsTwoPass(int32_t mode) { return KnownMode(mode) && RowOf(mode).second.has_value(); }

// Expects a fresh material: it turns the pass's keyword on but turns no earlier one off. An
// unknown mode, or a second pass the mode does not have, returns false and leaves the material
// untouched. Mode 9 gives BLEND_OVERLAY for the first pass and BLEND_OVERLAY2 for the second.
bool ConfigureBlendPass(Material& material, int32_t mode, bool secondPass) {
  if (!KnownMode(mode)) return false;
  const ModeRow& row = RowOf(mode);
  if (secondPass && !row.second) return false;
  const Pass& pass = secondPass ? *row.second : row.first;
  if (pass.keyword) material.EnableKeyword(pass.keyword);
  material.SetInt("_SrcBlend", pass.src);
  material.SetInt("_DstBlend", pass.dst);
  material.SetInt("_BlendOp", pass.op);
  return true;
}

void ImageNode::Preload(resources::IPreloadQueue& queue, const NodeDescription& description) {
  queue.Reserve<resources::TextureLoader>(3);
  const auto* image = dynamic_cast<const Description*>(&description);
  // An empty path is drawn with the built-in white texture, so there is nothing to load.
  if (!image || image->path.empty()) return;
  queue.Request<resources::TextureLoader>(std::string_view(image->path));
}

// Everything that can fail is checked before the image's object is created, so a null result
// leaves no half-built image under the layer.
Node* ImageNode::Create(resources::IAssetProvider& assets, const NodeDescription& description,
                        TransformNodeRuntime& parent) {
  const auto* image = dynamic_cast<const Description*>(&description);
  if (!image) return nullptr;
  GameObject* layerObject = parent.GetOrAdd(image->layer);
  if (!layerObject) return nullptr;
  platform::Texture2D* texture = platform::Texture2D::WhiteTexture();
  std::shared_ptr<platform::Texture2D> loaded;
  if (!image->path.empty()) {
    loaded = assets.Get<platform::Texture2D>(std::string_view(image->path));
    // A path that fails to load ends in null here; white is used only when no path was given.
    texture = loaded.get();
  }
  if (!texture) return nullptr;
  // The wrap mode is set on the texture itself and so holds for every image that shows it.
  // Scrolling does not depend on it, as its shader wraps the coordinates itself.
  texture->SetWrapMode(platform::TextureWrapMode::Clamp);

  const platform::Shader* shader = _shader ? _shader : ImageShader();
  if (!shader) return nullptr;
  // The shader multiplies the renderer colour into the material colour. The description's colour
  // lives in the renderer, which a new shader leaves alone, and the layer's tint in the material:
  // so the description counts once, coloured or not.
  const platform::Color rendererColor{image->r, image->g, image->b, image->a};
  auto first = std::make_shared<Material>(shader);
  // The result is not needed: an unknown mode keeps the shader's defaults and draws as mode 0.
  ConfigureBlendPass(*first, image->blendMode, false);

  platform::World& world = layerObject->GetWorld();
  GameObject* object = world.CreateObject(image->id, layerObject);
  object->SetLayer(layerObject->Layer());
  auto* renderer = object->AddComponent<platform::SpriteRenderer>();
  platform::Sprite sprite;
  sprite.texture = texture;
  sprite.rect = {0.0f, 0.0f, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
  // With the pivot in the corner and one pixel per unit, the object's local coordinates are
  // texture pixels. HitTest relies on this.
  sprite.pivot = {0.0f, 0.0f};
  sprite.pixelsPerUnit = 1.0f;
  renderer->SetSprite(sprite);
  renderer->SetColor(rendererColor);
  renderer->SetSharedMaterial(first);
  // At least 1, so that an empty texture does not cause a division by zero in the scale.
  const float spriteWidth = std::max(1.0f, sprite.rect.width);
  const float spriteHeight = std::max(1.0f, sprite.rect.height);
  // Stretches the texture to the size in the description: 200 pixels shown at w = 100 give a scale
  // of 0.5.
  object->Local().scale = {image->w / spriteWidth, image->h / spriteHeight, 1.0f};
  object->Local().position = {image->x, image->y, 0.0f};

  if (IsTwoPass(image->blendMode)) {
    // A material of its own, because keyword and blend state differ from the first pass.
    auto second = std::make_shared<Material>(shader);
    ConfigureBlendPass(*second, image->blendMode, true);
    // As a child it takes over position, scale and visibility, and GetMaterials and ReplaceShader
    // find it among the object's children. It has to be drawn after the first pass, whose result
    // it reads.
    GameObject* pass = world.CreateObject(image->id + "_add_blend", object);
    pass->SetLayer(object->Layer());
    auto* passRenderer = pass->AddComponent<platform::SpriteRenderer>();
    passRenderer->SetSprite(sprite);
    passRenderer->SetColor(renderer->GetColor());
    passRenderer->SetSharedMaterial(second);
    // The z scale of the image is 1, so the offset is not stretched with the picture.
    pass->Local().position = {0.0f, 0.0f, -_blendZOffset};
  }
  // The node takes over the share of the loaded texture and holds it until Destroy; for the white
  // texture the pointer is empty.
  return MakeChild<ImageNodeRuntime>(parent, object, *image, std::move(loaded));
}

ImageNodeRuntime::ImageNodeRuntime(GameObject* object, const ImageNode::Description& description,
                                   std::shared_ptr<platform::Texture2D> texture)
    : Node(description.id), _object(object), _description(description), _texture(std::move(texture)) {}

void ImageNodeRuntime::SetZ(float z) {
  // The object can be gone before the node, so each method fetches it anew and does nothing when
  // it is null.
  if (GameObject* object = _object.Get()) object->Local().position.z = z;
}

void ImageNodeRuntime::SetActive(bool active) {
  if (GameObject* object = _object.Get()) object->SetActive(active);
}

// Reacts only to the image's own layer. The tint's alpha is ignored, since the material's alpha is
// kept.
void ImageNodeRuntime::SetLayerColor(std::string_view layer, glm::vec4 tint, float saturation) {
  if (layer != _description.layer) return;
  const auto& materials = GetMaterials();
  // The keyword is turned on at the first saturation that differs from 1 and then stays on; back
  // at 1 the shader's mix returns the colour unchanged. ReplaceShader copies the keywords, so the
  // flag stays true for the new materials.
  if (std::abs(saturation - 1.0f) > 0.001f && !_saturationEnabled) {
    for (const auto& material : materials) material->EnableKeyword("SATURATION");
    _saturationEnabled = true;
  }
  // The description's colour is in the renderer colour and the shader saturates the whole
  // colour, so the material takes the tint alone; its alpha is other writers'.
  for (const auto& material : materials) {
    // Read for each material separately, as CameraAlphaNodeRuntime writes its fade there.
    const float alpha = material->MainColor().a;
    material->SetMainColor({tint.r, tint.g, tint.b, alpha});
    material->SetFloat("_Saturation", saturation);
  }
}

bool ImageNodeRuntime::GetBounds(Bounds& bounds) {
  // Cleared first, so a caller gets empty bounds when the object or its renderer is missing. A
  // hidden image still fills them in; the return value says whether it is shown.
  bounds = Bounds{};
  GameObject* object = _object.Get();
  if (!object) return false;
  if (auto* renderer = object->GetComponent<platform::SpriteRenderer>()) {
    const platform::Bounds box = renderer->GetBounds();
    bounds.center = box.center;
    bounds.extents = box.extents;
  }
  return object->ActiveInHierarchy();
}

bool ImageNodeRuntime::HitTest(glm::vec2 worldPoint) {
  GameObject* object = _object.Get();
  // A hidden image (an unchosen variant, a sequence's other frame) takes no taps.
  if (!object || !object->ActiveInHierarchy()) return false;
  auto* renderer = object->GetComponent<platform::SpriteRenderer>();
  if (!renderer) return false;
  // Turns the world point into texture pixels. For an image at x = 10 with scale 0.5 under an
  // unscaled parent, world x 60 becomes pixel 100.
  const glm::vec3 local = object->InverseTransformPoint({worldPoint.x, worldPoint.y, 0.0f});
  platform::Texture* texture = renderer->GetSprite().texture.Get();
  auto* texture2d = dynamic_cast<platform::Texture2D*>(texture);
  if (!texture2d) return false;
  const float width = static_cast<float>(texture2d->Width());
  const float height = static_cast<float>(texture2d->Height());
  if (local.x < 0.0f || local.y < 0.0f || local.x > width || local.y > height) return false;
  // The white texture counts as solid, so a plain coloured rectangle is hit anywhere inside and
  // needs no alpha copy.
  if (texture2d == platform::Texture2D::WhiteTexture()) return true;
  // Made on the first tap that lands inside the rectangle, so images nobody taps cost no
  // read-back.
  if (!_alpha) _alpha = SharedHitAlpha(*texture2d);
  const HitAlpha& mask = *_alpha;
  if (mask.alpha.empty() || mask.width <= 0 || mask.height <= 0) return false;  // no alpha to be had
  // The far edge passes the rectangle test: x = 200 on a texture 200 pixels wide is taken as pixel
  // 199.
  const int x = std::clamp(static_cast<int>(local.x), 0, mask.width - 1);
  const int y = std::clamp(static_cast<int>(local.y), 0, mask.height - 1);
  const size_t index = static_cast<size_t>(y) * static_cast<size_t>(mask.width) + static_cast<size_t>(x);
  // Any alpha above 0 is a hit. Only the texture's alpha is looked at, so a tint or a fade does
  // not change where the image can be tapped.
  return index < mask.alpha.size() && mask.alpha[index] > 0;
}

std::optional<std::vector<std::string>> ImageNodeRuntime::GetLayers() {
  // An image without a layer name reports no list at all rather than a list with an empty name.
  if (_description.layer.empty()) return std::nullopt;
  return std::vector<std::string>{_description.layer};
}

// Collected once, the object's own material first and then those of its children. A missing object
// caches an empty list. The reference refers to the cache, which ReplaceShader and Destroy drop,
// so anyone who keeps the materials longer has to copy the list.
const std::vector<std::shared_ptr<Material>>& ImageNodeRuntime::GetMaterials() {
  if (_materials) return *_materials;
  _materials.emplace();
  GameObject* object = _object.Get();
  if (!object) return *_materials;
  auto add = [this](GameObject* from) {
    auto* renderer = from->GetComponent<platform::SpriteRenderer>();
    // Renderers without a material are skipped, so the list can be shorter than the number of
    // passes but holds no null.
    if (renderer && !renderer->SharedMaterials().empty() && renderer->SharedMaterials().front())
      _materials->push_back(renderer->SharedMaterials().front());
  };
  add(object);
  for (GameObject* child : object->Children()) add(child);
  return *_materials;
}

// Gives each pass a new material, so lists fetched earlier refer to materials that are no longer
// drawn. Keywords and blend state are carried over; colour, saturation value and textures set on
// the old material are not.
void ImageNodeRuntime::ReplaceShader(const platform::Shader* shader) {
  // Dropped before the checks, so even a call that changes nothing makes the next GetMaterials
  // collect again.
  _materials.reset();
  GameObject* object = _object.Get();
  if (!object || !shader) return;
  auto replace = [shader](GameObject* from) {
    auto* renderer = from->GetComponent<platform::SpriteRenderer>();
    if (!renderer || renderer->SharedMaterials().empty() || !renderer->SharedMaterials().front()) return;
    // A reference into the renderer's material, so everything needed from it is read before
    // SetSharedMaterial puts the new one in its place.
    const Material& old = *renderer->SharedMaterials().front();
    auto fresh = std::make_shared<Material>(shader);
    // The keywords hold the blend mode's branch, separately for each pass, and the saturation
    // switch.
    for (const auto& keyword : old.ShaderKeywords()) fresh->EnableKeyword(keyword);
    for (const char* property : BlendProperties) fresh->SetInt(property, old.GetInt(property));
    renderer->SetSharedMaterial(std::move(fresh));
  };
  replace(object);
  for (GameObject* child : object->Children()) replace(child);
}

// Takes down the second pass with the image. Afterwards the object reference is empty, so later
// calls, a second Destroy included, find nothing to act on.
void ImageNodeRuntime::Destroy() {
  GameObject* object = _object.Get();
  if (object) {
    object->SetActive(false);
    for (GameObject* child : object->Children()) child->Destroy();
    object->Destroy();
  }
  _object.Reset();
  _materials.reset();
  _texture.reset();
  // Gives up this node's share of the alpha copy; when the last image lets go, the copy is freed
  // and its entry in the map expires.
  _alpha.reset();
}

}  // namespace scene
