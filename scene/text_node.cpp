#include "scene/text_node.h"

#include <algorithm>
#include <cstdint>

#include "platform/log.h"
#include "platform/ui/text_layout.h"
#include "platform/world.h"
#include "scene/scene_2d.h"

namespace scene {

namespace {

// One local unit of the mesh for every ten pixels of text.
constexpr float UnitsPerPixel = 0.1f;

// The text cut to the mesh's glyph cap, so that the mesh, which lays the text out again at every
// colour change, never has to cut (and warn) itself; one warning here instead.
std::string Capped(std::string text, const std::string& id) {
  size_t codePoints = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // inside a code point
    if (++codePoints > platform::ui::TextLimits::MaxGlyphs) {
      platform::Log::Warning("scene", "text " + id + ": cut after " +
                                          std::to_string(platform::ui::TextLimits::MaxGlyphs) + " characters");
      text.resize(i);
      break;
    }
  }
  return text;
}

}  // namespace

Node* TextNode::Create(resources::IAssetProvider&, const NodeDescription& description, TransformNodeRuntime& parent) {
  const auto* text = dynamic_cast<const Description*>(&description);
  if (!text || text->fontSize < 1) return nullptr;
  platform::GameObject* layer = parent.GetOrAdd(text->layer);
  if (!layer) return nullptr;
  platform::GameObject* object = layer->GetWorld().CreateObject(text->id, layer);
  object->SetLayer(layer->Layer());
  auto* mesh = object->AddComponent<platform::ui::TextMesh>();
  mesh->SetText(Capped(text->text, text->id));
  // Doubled in 64 bits: a huge size must not wrap round before it is clamped.
  const int64_t wanted = int64_t{2} * text->fontSize;
  const int pixels = static_cast<int>(std::min<int64_t>(wanted, platform::ui::TextLimits::MaxFontSize));
  if (pixels != wanted)
    platform::Log::Warning("scene", "text " + text->id + ": font size " + std::to_string(text->fontSize) +
                                        " is above the largest, " + std::to_string(pixels / 2));
  mesh->SetPixelSize(pixels);
  mesh->SetUnitsPerPixel(UnitsPerPixel);
  mesh->SetColor({text->r, text->g, text->b, text->a});
  // Undo the scene layer's fit: its root is two objects above the object's own layer object.
  glm::vec2 layerScale{1.0f};
  if (const platform::GameObject* own = parent.Root()->FindLayerTransform(text->layer))
    if (const platform::GameObject* cameraObject = own->Parent())
      if (const platform::GameObject* layerRoot = cameraObject->Parent())
        layerScale = {layerRoot->Local().scale.x, layerRoot->Local().scale.y};
  object->Local().scale = {0.125f / layerScale.x, 0.125f / layerScale.y, 1.0f};
  auto* node = MakeChild<TextNodeRuntime>(parent, *text, object, mesh);
  node->PlaceBlock();
  return node;
}

TextNodeRuntime::TextNodeRuntime(TextNode::Description description, platform::GameObject* object,
                                 platform::ui::TextMesh* mesh)
    : Node(description.id), _description(std::move(description)), _object(object), _mesh(mesh) {}

void TextNodeRuntime::PlaceBlock() {
  platform::ui::TextMesh* mesh = _mesh.Get();
  platform::GameObject* object = _object.Get();
  if (!mesh || !object) return;
  // The mesh hangs its block from its upper-left corner; the middle anchors move it by its size.
  glm::vec2 offset{0.0f};
  switch (_description.alignment) {
    case TextNode::TextAlignment::Left: offset = {0.0f, 0.5f}; break;
    case TextNode::TextAlignment::Center: offset = {-0.5f, 0.5f}; break;
    case TextNode::TextAlignment::Right: offset = {-1.0f, 0.5f}; break;
    default: return;  // any other value keeps the upper-left corner on the position
  }
  const glm::vec2 size = mesh->Size();
  const glm::vec3 scale = object->Local().scale;
  object->Local().position.x = offset.x * size.x * scale.x;
  object->Local().position.y = offset.y * size.y * scale.y;
}

void TextNodeRuntime::SetZ(float z) {
  if (platform::GameObject* object = _object.Get()) object->Local().position.z = z;
}

void TextNodeRuntime::SetActive(bool active) {
  if (platform::GameObject* object = _object.Get()) object->SetActive(active);
}

void TextNodeRuntime::SetLayerColor(std::string_view layer, glm::vec4 tint, float saturation) {
  platform::ui::TextMesh* mesh = _mesh.Get();
  if (!mesh || layer != _description.layer) return;
  const glm::vec4 c = Scene2D::SaturateColor({_description.r, _description.g, _description.b, 1.0f}, saturation);
  // The description's alpha takes no part: the layer's tint gives it.
  mesh->SetColor({tint.r * c.r, tint.g * c.g, tint.b * c.b, tint.a});
}

void TextNodeRuntime::SetVariables(const Variables& variables) {
  platform::ui::TextMesh* mesh = _mesh.Get();
  if (!mesh || _description.variable.empty()) return;
  auto found = variables.find(_description.variable);
  mesh->SetText(found == variables.end() ? std::string() : Capped(found->second, _description.id));
  PlaceBlock();
}

bool TextNodeRuntime::GetBounds(Bounds& bounds) {
  bounds = Bounds{};
  platform::ui::TextMesh* mesh = _mesh.Get();
  platform::GameObject* object = _object.Get();
  if (!mesh || !object) return false;
  const platform::Bounds box = mesh->GetBounds();
  bounds.center = box.center;
  bounds.extents = box.extents;
  return object->ActiveInHierarchy();
}

bool TextNodeRuntime::HitTest(glm::vec2 point) {
  Bounds bounds;
  if (!GetBounds(bounds)) return false;
  const glm::vec3 lo = bounds.Min();
  const glm::vec3 hi = bounds.Max();
  return point.x >= lo.x && point.x <= hi.x && point.y >= lo.y && point.y <= hi.y;
}

void TextNodeRuntime::Destroy() {
  if (platform::GameObject* object = _object.Get()) {
    object->SetActive(false);
    object->Destroy();
  }
  _object.Reset();
  _mesh.Reset();
}

}  // namespace scene
