/*
 * Brings DragonBones armatures into the scene, with nodes that follow, reskin or restyle them.
 * DragonbonesNode::Create registers a data set with the shared factory under a temporary name,
 * builds the armature and hands it with its materials and textures to DragonbonesNodeRuntime. That
 * runtime is driven by Tick, which applies queued slot displays, then advances a looping
 * animation, then handles dragging and wobble. The anchor, skin, variants and tags nodes look up
 * their armature node in the tree, treat one without a live armature as absent, and act through
 * its methods; slot choices made this way show at its next Tick.
 */
#include "scene/dragonbones_node.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/mat4x4.hpp>

#include "dragonbones/dragonbones_error.h"
#include "dragonbones/factory.h"
#include "platform/camera.h"
#include "platform/game_object.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/material.h"
#include "platform/render_texture.h"
#include "platform/renderer.h"
#include "platform/shader.h"
#include "platform/texture.h"
#include "platform/world.h"
#include "resources/asset_provider.h"
#include "resources/preload_queue.h"
#include "platform/out_of_memory.h"

namespace scene {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kSwingStep = 1.0f / 60.0f;
// Temporary registration names in the shared factory; they are taken out again after use, so the
// next data set does not mix with this one.
constexpr const char* TmpName = "_tmpID";
constexpr const char* TmpSkinName = "_tmpSkinID";

// `uv` and `tint` must match the outputs of the unlit vertex shader. With SATURATION on, a colour
// is mixed with its grey: for (1, 0, 0) the grey is 0.299, and _Saturation 0.5 gives (0.6495,
// 0.1495, 0.1495), while 1 leaves the colour as it is.
constexpr const char* DragonbonesFragment = R"(
in vec2 uv;
in vec4 tint;
uniform sampler2D _MainTex;
uniform float _Saturation;
out vec4 fragColor;
void main() {
  vec4 c = texture(_MainTex, uv) * tint;
#ifdef SATURATION
  float l = dot(c.rgb, vec3(0.299, 0.587, 0.114));
  c.rgb = mix(vec3(l), c.rgb, _Saturation);
#endif
  fragColor = c;
}
)";

platform::Handle<platform::Camera>& HitCamera() {
  static platform::Handle<platform::Camera> camera;
  return camera;
}

platform::Handle<platform::Camera>& MainCamera() {
  static platform::Handle<platform::Camera> camera;
  return camera;
}

void SetLayerDeep(platform::GameObject* object, int layer) {
  object->SetLayer(layer);
  for (platform::GameObject* child : object->Children()) SetLayerDeep(child, layer);
}

// Returns a copy, so the list outlives the removal of the name from the factory.
std::vector<std::shared_ptr<dragonbones::AtlasData>> RegisteredAtlases(const std::string& name) {
  const auto* atlases = dragonbones::Factory::Shared().GetTextureAtlasData(name);
  return atlases ? *atlases : std::vector<std::shared_ptr<dragonbones::AtlasData>>{};
}

}  // namespace

const platform::Shader* DragonbonesShader() {
  static const platform::Shader* shader = [] {
    if (const platform::Shader* existing = platform::Shader::Find("Narrio/Scene/DragonBones")) return existing;
    platform::ShaderSource source;
    source.name = "Narrio/Scene/DragonBones";
    source.vertex = platform::Shader::UnlitVertexSource();
    source.fragment = DragonbonesFragment;
    source.keywords = {"SATURATION"};
    source.blend = {platform::BlendFactor::SrcAlpha, platform::BlendFactor::OneMinusSrcAlpha, platform::BlendOp::Add};
    source.defaults = {{"_Color", {1.0f, 1.0f, 1.0f, 1.0f}, ""}, {"_Saturation", {1.0f, 0.0f, 0.0f, 0.0f}, ""},
                       {"_MainTex", {}, "white"}};
    return platform::Shader::Register(std::move(source));
  }();
  return shader;
}

void DragonbonesNode::SetHitTestCamera(platform::Camera* camera) { HitCamera() = camera; }
platform::Camera* DragonbonesNode::HitTestCamera() { return HitCamera().Get(); }
void DragonbonesNode::SetPointerCamera(platform::Camera* camera) { MainCamera() = camera; }
platform::Camera* DragonbonesNode::PointerCamera() { return MainCamera().Get(); }

void DragonbonesNode::Preload(resources::IPreloadQueue& queue, const NodeDescription& description) {
  queue.Reserve<DragonbonesAssetLoader>(ReserveCount);
  const auto* node = dynamic_cast<const Description*>(&description);
  if (!node) return;
  queue.Request<DragonbonesAssetLoader>(std::string_view(node->path), node->atlasPaths);
}

// Builds one material per readable atlas and registers the atlas in the factory under `name`; the
// caller must remove that name again. Atlases that are null or malformed are skipped, so the list
// can be shorter than data.atlases.
std::vector<std::shared_ptr<platform::Material>> DragonbonesNode::CreateMaterials(const std::string& name,
                                                                                  const platform::Shader* shader,
                                                                                  const DragonBonesData& data) {
  std::vector<std::shared_ptr<platform::Material>> materials;
  for (const auto& [json, texture] : data.atlases) {
    if (!json) continue;
    std::shared_ptr<dragonbones::AtlasData> atlas;
    try {
      atlas = dragonbones::Factory::Shared().ParseTextureAtlasData(*json, name);
    } catch (const dragonbones::FormatError&) {
      continue;
    }
    auto material = std::make_shared<platform::Material>(shader);
    material->SetName((texture ? texture->Name() : std::string()) + "_UI_Mat");
    // The material gets a bare pointer; the node keeps the shared textures beside its materials.
    material->SetMainTexture(texture.get());
    // A size below 2 counts as not given and is taken from the picture: 0 with a 512-pixel-wide
    // texture becomes 512.
    if (texture && atlas->width < 2.0f) atlas->width = static_cast<float>(texture->Width());
    if (texture && atlas->height < 2.0f) atlas->height = static_cast<float>(texture->Height());
    atlas->autoDispose = false;
    atlas->material = material;
    materials.push_back(std::move(material));
  }
  return materials;
}

Node* DragonbonesNode::Create(resources::IAssetProvider& assets, const NodeDescription& description,
                              TransformNodeRuntime& parent) {
  const auto* node = dynamic_cast<const Description*>(&description);
  if (!node) return nullptr;
  platform::GameObject* layerObject = parent.GetOrAdd(node->layer);
  if (!layerObject) return nullptr;
  std::shared_ptr<DragonBonesData> data = assets.Get<DragonBonesData>(std::string_view(node->path), node->atlasPaths);
  if (!data || !data->armature) return nullptr;
  dragonbones::Factory& factory = dragonbones::Factory::Shared();
  // Atlases go in before the armature is built, under the same name, so BuildArmature can find
  // them.
  auto materials = CreateMaterials(TmpName, _shader ? _shader : DragonbonesShader(), *data);
  std::unique_ptr<dragonbones::Armature> armature;
  try {
    const auto skeleton = factory.ParseSkeletonData(*data->armature, TmpName);
    std::string name;
    if (node->armature) {
      name = *node->armature;
    } else if (!skeleton->armatures.empty()) {
      name = skeleton->armatures.front()->name;
    }
    if (!name.empty()) armature = factory.BuildArmature(name, TmpName);
  } catch (const std::exception&) {
    platform::RethrowOutOfMemory();
    // A failed build goes on as a null armature, so the temporary names below are still removed
    // before Create gives up.
    armature.reset();
  }
  factory.RemoveTextureAtlasData(TmpName, false);
  factory.RemoveSkeletonData(TmpName, false);
  if (!armature) return nullptr;
  auto* component = dragonbones::ArmatureComponent::Create(layerObject->GetWorld(), std::move(armature), node->id);
  platform::GameObject* object = component->Owner();
  object->SetParent(layerObject);
  std::vector<std::shared_ptr<platform::Texture2D>> textures;
  for (const auto& [json, texture] : data->atlases) textures.push_back(texture);
  auto* runtime = MakeChild<DragonbonesNodeRuntime>(parent, component, std::move(materials), std::move(textures), *node);
  runtime->SetLayer(layerObject->Layer());
  if (!node->animation.empty()) static_cast<Node*>(runtime)->Animate(node->animation, -1.0f);
  return runtime;
}

DragonbonesNodeRuntime::DragonbonesNodeRuntime(dragonbones::ArmatureComponent* armature,
                                               std::vector<std::shared_ptr<platform::Material>> materials,
                                               std::vector<std::shared_ptr<platform::Texture2D>> textures,
                                               const DragonbonesNode::Description& description)
    : Node(description.id),
      _armature(armature),
      _materials(std::move(materials)),
      _textures(std::move(textures)),
      _description(description) {
  if (!description.interactions) return;
  _interactions.emplace();
  for (const auto& interaction : *description.interactions) {
    // A bone name the armature lacks is skipped; the kept pointers are borrowed from the armature,
    // so _interactions must go with it, as Destroy does.
    dragonbones::Bone* bone = armature->GetArmature().GetBone(interaction.bone);
    if (!bone) continue;
    bone->offsetMode = dragonbones::OffsetMode::Additive;
    InteractionState state;
    state.bone = bone;
    state.interaction = interaction;
    _interactions->push_back(state);
  }
  // The interaction listed last is tried first.
  std::reverse(_interactions->begin(), _interactions->end());
}

dragonbones::Armature* DragonbonesNodeRuntime::GetArmature() const {
  dragonbones::ArmatureComponent* component = _armature.Get();
  return component ? &component->GetArmature() : nullptr;
}

void DragonbonesNodeRuntime::SetZ(float z) {
  if (auto* component = _armature.Get()) component->Owner()->Local().position.z = z;
}

void DragonbonesNodeRuntime::SetActive(bool active) {
  if (auto* component = _armature.Get()) component->Owner()->SetActive(active);
}

// Kept for later too: ApplySkinData calls it again so a new skin's materials take the same colour.
// A layer other than the node's own is ignored, and the tint's alpha is not used; the material's
// alpha stays.
void DragonbonesNodeRuntime::SetLayerColor(std::string_view layer, glm::vec4 tint, float saturation) {
  if (layer != _description.layer) return;
  _tint = tint;
  _saturation = saturation;
  _tinted = true;
  // Once turned on, the keyword stays on; a saturation back at 1 leaves colours unchanged through
  // the shader's mix.
  if (std::fabs(saturation - 1.0f) > 0.001f && !_saturationEnabled) _saturationEnabled = true;
  for (auto* list : {&_materials, &_skinMaterials}) {
    for (const auto& material : *list) {
      if (_saturationEnabled) material->EnableKeyword("SATURATION");
      material->SetMainColor({tint.r, tint.g, tint.b, material->MainColor().a});
      material->SetFloat("_Saturation", saturation);
    }
  }
}

// A negative t starts normal play; t from 0 to 1 poses the animation at that share of its length;
// an empty name stops. An unknown name changes nothing, so the current animation runs on.
void DragonbonesNodeRuntime::Animate(std::string_view animationName, float t) {
  dragonbones::Armature* armature = GetArmature();
  if (!armature) return;
  dragonbones::Animation& animation = armature->GetAnimation();
  if (animationName.empty()) {
    animation.Stop();
    return;
  }
  const std::string name(animationName);
  if (!animation.HasAnimation(name)) return;
  if (t < 0.0f) {
    _state = animation.Play(name, -1);
    return;
  }
  // Posing needs a state with a play count of 1, because Tick advances those at zero or below and
  // would move the pose on. A state already posing this animation is reused.
  if (!_state || _state->Name() != name || _state->PlayTimes() <= 0) _state = animation.Play(name, 1);
  if (!_state) return;
  // Posing sets the time outright: a state that Stop halted, or one that ran to its end and was
  // set back, would not move by advancing, and the pose must still reach the time asked for.
  _state->SetCurrentTime(_state->TotalTime() * t);
  // A zero step poses the bones without moving time: t 0.25 of a 2-second animation shows second
  // 0.5.
  armature->AdvanceTime(0.0f);
}

// Joins the boxes of the enabled renderers on the armature's direct children: x ranges 0..2 and
// 1..5 give centre 2.5 and extent 2.5. False, with default bounds, when the node is inactive or no
// such renderer is found.
bool DragonbonesNodeRuntime::GetBounds(Bounds& bounds) {
  bounds = Bounds{};
  auto* component = _armature.Get();
  if (!component || !component->Owner()->ActiveInHierarchy()) return false;
  component->RebuildMeshes();
  bool found = false;
  glm::vec3 low{0.0f}, high{0.0f};
  for (platform::GameObject* child : component->Owner()->Children()) {
    auto* renderer = child->GetComponent<platform::MeshRenderer>();
    if (!renderer || !renderer->Enabled()) continue;
    const platform::Bounds box = renderer->GetBounds();
    if (!found) {
      low = box.Min();
      high = box.Max();
      found = true;
    } else {
      low = glm::min(low, box.Min());
      high = glm::max(high, box.Max());
    }
  }
  if (found) {
    bounds.center = (low + high) * 0.5f;
    bounds.extents = (high - low) * 0.5f;
  }
  return found;
}

// Two tests: the point against the bounds, which rules out far points without a render, then one
// pixel drawn by the hit camera at that point. Alpha above 0 is a hit; no camera or a failed read
// is a miss.
bool DragonbonesNodeRuntime::HitTest(glm::vec2 worldPoint) {
  Bounds bounds;
  if (!GetBounds(bounds)) return false;
  const glm::vec3 low = bounds.Min(), high = bounds.Max();
  if (worldPoint.x < low.x || worldPoint.x > high.x || worldPoint.y < low.y || worldPoint.y > high.y) return false;
  // Applies queued displays before the picture is taken, without advancing time; the meshes are
  // then rebuilt for it.
  Tick(0.0f);
  platform::Camera* camera = HitCamera().Get();
  auto* component = _armature.Get();
  if (!camera || !component) return false;
  component->RebuildMeshes();
  platform::GameObject* cameraObject = camera->Owner();
  const glm::vec3 savedPosition = cameraObject->Local().position;
  const float savedSize = camera->OrthographicSize();
  platform::RenderTexture* savedTarget = camera->TargetTexture();
  platform::RenderTexture* target = platform::RenderTexture::GetTemporary(1, 1, 0);
  cameraObject->Local().position = {worldPoint.x, worldPoint.y, savedPosition.z};
  // One pixel of the target covers one pixel of the screen at the saved size.
  const int pixelHeight = std::max(1, camera->PixelHeight());
  camera->SetOrthographicSize(0.5f / (2.0f * static_cast<float>(pixelHeight) / savedSize));
  camera->SetTargetTexture(target);
  const int layer = component->Owner()->Layer();
  // The whole armature moves to the camera object's layer for the render; without the restore
  // below it would stay there.
  SetLayer(cameraObject->Layer());
  camera->Render();
  SetLayer(layer);
  camera->SetTargetTexture(savedTarget);
  camera->SetOrthographicSize(savedSize);
  cameraObject->Local().position = savedPosition;
  platform::RenderTexture* savedActive = platform::RenderTexture::Active();
  // ReadPixels reads from the active render texture, so `target` is made active and the former one
  // put back before `target` is released.
  platform::RenderTexture::SetActive(target);
  auto pixel = platform::Texture2D::Create(1, 1, platform::TextureFormat::RGBA32, false, false);
  float alpha = 0.0f;
  if (pixel && pixel->ReadPixels({0, 0, 1, 1}, 0, 0)) alpha = pixel->GetPixel(0, 0).a;
  platform::RenderTexture::SetActive(savedActive);
  platform::RenderTexture::ReleaseTemporary(target);
  return alpha > 0.0f;
}

std::optional<std::vector<std::string>> DragonbonesNodeRuntime::GetLayers() {
  if (_description.layer.empty()) return std::nullopt;
  return std::vector<std::string>{_description.layer};
}

void DragonbonesNodeRuntime::SetLayer(int layer) {
  if (auto* component = _armature.Get()) SetLayerDeep(component->Owner(), layer);
}

glm::vec2 DragonbonesNodeRuntime::GetBonePosition(const std::string& boneName) const {
  auto* component = _armature.Get();
  if (!component) return {0.0f, 0.0f};
  const dragonbones::Bone* bone = component->GetArmature().GetBone(boneName);
  if (!bone) return {0.0f, 0.0f};
  const glm::vec4 world = component->Owner()->LocalToWorld() * glm::vec4(bone->GlobalX(), bone->GlobalY(), 0.0f, 1.0f);
  return {world.x, world.y};
}

float DragonbonesNodeRuntime::GetArmatureScale() const {
  auto* component = _armature.Get();
  return component ? WorldScaleX(*component->Owner()) : 1.0f;
}

// Queues the choice for the next Tick; a later call for the same slot replaces it. Null picks the
// slot's entry with an empty name, if it has one, and otherwise shows nothing.
void DragonbonesNodeRuntime::SetSlotDisplay(const std::string& slot, std::optional<std::string> display) {
  _pendingDisplays[slot] = std::move(display);
  _displaysDirty = true;
}

// Lists, per slot, the display names of the armature's default skin, in the order that gives the
// display index. Built on the first successful call and kept, also across ApplySkinData. Null
// without an armature or default skin.
const DragonbonesNodeRuntime::SlotDisplays* DragonbonesNodeRuntime::GetSlotDisplays() {
  if (_slotDisplays) return &*_slotDisplays;
  dragonbones::Armature* armature = GetArmature();
  if (!armature || !armature->Data().defaultSkin) return nullptr;
  const auto& skin = *armature->Data().defaultSkin;
  _slotDisplays.emplace();
  for (dragonbones::Slot& slot : armature->Slots()) {
    const auto* displays = skin.Displays(slot.Name());
    if (!displays) continue;
    std::vector<std::string> names;
    for (const auto& display : *displays) names.push_back(display.name);
    _slotDisplays->Set(slot.Name(), std::move(names));
  }
  return &*_slotDisplays;
}

void DragonbonesNodeRuntime::ApplyPendingDisplays() {
  dragonbones::Armature* armature = GetArmature();
  if (!armature) return;
  bool set = false;
  const auto* lookup = GetSlotDisplays();
  for (const auto& [slotName, display] : _pendingDisplays) {
    dragonbones::Slot* slot = armature->GetSlot(slotName);
    if (!slot) continue;
    int index = -1;
    // A slot the lookup lacks has no list to search: it shows none.
    if (lookup) {
      if (const auto* names = lookup->Find(slotName)) {
        for (size_t i = 0; i < names->size(); ++i) {
          // With names {"", "hat", "cap"}, "cap" gives 2, null gives 0 and an unknown name leaves
          // -1.
          if (display ? (*names)[i] == *display : (*names)[i].empty()) {
            index = static_cast<int>(i);
            break;
          }
        }
      }
    }
    slot->SetDisplayIndex(index);
    set = true;
  }
  _pendingDisplays.clear();
  if (set) {
    for (dragonbones::Slot& slot : armature->Slots()) slot.SetDisplayIndex(slot.DisplayIndex());
    if (!_state) {
      armature->AdvanceTime(1.0f);
    } else {
      // Past 0.01 the state is posed at 0 first and then back at `c`, so playback goes on from the
      // time it had.
      const float c = _state->CurrentTime();
      if (c > 0.01f) {
        _state->SetCurrentTime(0.0f);
        armature->AdvanceTime(0.0f);
      } else {
        // Moving the state only poses; the display indices just set hold.
        armature->AdvanceTime(0.0f);
      }
      _state->SetCurrentTime(c);
      armature->AdvanceTime(0.0f);
    }
  }
  _displaysDirty = false;
}

// Order matters: queued displays first, so this frame's pose shows them; then time; then touch,
// which adds bone offsets to the new pose. A zero dt does the same without moving time, which
// HitTest and ApplySkinData use.
void DragonbonesNodeRuntime::Tick(float dt) {
  dragonbones::Armature* armature = GetArmature();
  if (!armature) return;
  if (_displaysDirty) ApplyPendingDisplays();
  // A posed state, with a play count above 0, is left where Animate put it, and so is one that is
  // no longer the last played.
  if (_state && _state->PlayTimes() <= 0 && armature->GetAnimation().LastState() == _state) armature->AdvanceTime(dt);
  if (!_interactions) return;
  TouchStep(dt);
}

// The armature is disposed first, while its materials and textures are still held, and the
// borrowed state and bones are dropped after it. From here on GetArmature gives null and Tick does
// nothing.
void DragonbonesNodeRuntime::Destroy() {
  if (auto* component = _armature.Get()) {
    component->Owner()->SetActive(false);
    component->Dispose();
  }
  dragonbones::Factory::Shared().AdvanceTime(0.0f);
  _armature.Reset();
  _state = nullptr;
  _interactions.reset();
  _materials.clear();
  _skinMaterials.clear();
  _textures.clear();
  _skinTextures.clear();
}

// Swaps the armature's skin for the default skin of the first armature in `data`. Without one, or
// when the skeleton is malformed, the old skin and its materials stay.
void DragonbonesNodeRuntime::ApplySkinData(const DragonBonesData* data) {
  // The new skin uses the shader of the node's own first material, so a node without materials
  // takes no skin.
  if (_materials.empty()) return;
  const platform::Shader* shader = _materials.front()->GetShader();
  if (!data || !data->armature || !shader) return;
  Tick(0.0f);
  dragonbones::Armature* armature = GetArmature();
  if (!armature) return;
  dragonbones::Factory& factory = dragonbones::Factory::Shared();
  // The node owns the skin's materials: the previous skin's go now, and all go at Destroy.
  auto materials = DragonbonesNode::CreateMaterials(TmpSkinName, shader, *data);
  try {
    const auto skeleton = factory.ParseSkeletonData(*data->armature, TmpSkinName);
    if (!skeleton->armatures.empty() && skeleton->armatures.front()->defaultSkin) {
      armature->ReplaceSkin(skeleton->armatures.front()->defaultSkin, RegisteredAtlases(TmpSkinName));
      armature->AdvanceTime(0.0f);
      // The old skin's materials and textures are let go here, after the armature has moved to the
      // new ones.
      _skinMaterials = std::move(materials);
      _skinTextures.clear();
      for (const auto& [json, texture] : data->atlases) _skinTextures.push_back(texture);
      if (_tinted) SetLayerColor(_description.layer, _tint, _saturation);
    }
  } catch (const dragonbones::FormatError&) {
  }
  factory.RemoveTextureAtlasData(TmpSkinName, false);
  factory.RemoveSkeletonData(TmpSkinName, false);
}

// The touch step.

float DragonbonesNodeRuntime::NormalizeAngle(float a) {
  // Brings an angle into the range -pi to pi: 3pi/2 becomes pi/2 after fmod and -pi/2 after the
  // shift. fmod keeps the sign of its input, so negative results are shifted the other way.
  const float b = std::fmod(a + kPi, 2.0f * kPi);
  return b < 0.0f ? b + kPi : b - kPi;
}

// A spring that pulls a released bone's offset towards zero in fixed steps, so the wobble does not
// depend on the frame rate. Velocity is per step, not per second: with wobbleFactor 0.9,
// wobbleSpeed 0.1 and an offset of 10 at rest, the offset goes to 9, then 7.2. A held bone is left
// to the pointer.
void DragonbonesNodeRuntime::Swing(InteractionState& state, float dt) {
  if (state.pointerId >= 0) return;
  // A long pause counts as 1 second at the most, about 60 steps; the remainder of up to one step
  // waits for the next frame.
  state.accumulator += std::min(dt, 1.0f);
  dragonbones::BoneTransform& offset = state.bone->offset;
  const auto& i = state.interaction;
  while (state.accumulator > kSwingStep) {
    state.velocity.x = state.velocity.x * i.wobbleFactor - offset.x * i.wobbleSpeed;
    state.velocity.y = state.velocity.y * i.wobbleFactor - offset.y * i.wobbleSpeed;
    state.velocity.z = i.wobbleFactor * state.velocity.z - offset.rotation * i.wobbleSpeed;
    offset.x += state.velocity.x;
    offset.y += state.velocity.y;
    offset.rotation += state.velocity.z;
    state.accumulator -= kSwingStep;
  }
}

glm::vec2 DragonbonesNodeRuntime::ToArmatureSpace(glm::vec2 screen) const {
  auto* component = _armature.Get();
  platform::Camera* camera = MainCamera().Get();
  if (!component || !camera) return screen;
  const glm::vec3 world = camera->ScreenToWorldPoint({screen.x, screen.y, 0.0f});
  const glm::vec4 local = component->Owner()->WorldToLocal() * glm::vec4(world.x, world.y, 0.0f, 1.0f);
  return {local.x, local.y};
}

void DragonbonesNodeRuntime::TouchStart(int64_t pointerId, glm::vec2 screen) {
  TouchStartAt(pointerId, ToArmatureSpace(screen));
}

void DragonbonesNodeRuntime::TouchMove(InteractionState& state, glm::vec2 screen) {
  if (state.pointerId < 0) return;
  TouchMoveTo(state, ToArmatureSpace(screen));
}

// Gives the pointer to the first free interaction it hits, in list order, and to no other; both
// tests are in armature space around the bone's current position.
void DragonbonesNodeRuntime::TouchStartAt(int64_t pointerId, glm::vec2 p) {
  if (!_interactions) return;
  for (InteractionState& state : *_interactions) {
    if (state.pointerId >= 0) continue;
    // The parent goes first, since the bone's global position builds on it.
    if (dragonbones::Bone* parent = state.bone->Parent()) parent->UpdateGlobalTransform();
    state.bone->UpdateGlobalTransform();
    const float bx = state.bone->GlobalX(), by = state.bone->GlobalY();
    const auto& i = state.interaction;
    bool grab = false;
    if (i.interactArea) {
      const auto& area = *i.interactArea;
      const float left = bx + area.x - area.w * 0.5f, bottom = by + area.y - area.h * 0.5f;
      // The area is centred on the bone plus its x, y; the left and bottom edges count, the right
      // and top do not: bone x 100, area x 10 and width 40 accept 90 up to but not including 130.
      grab = left <= p.x && p.x < left + area.w && bottom <= p.y && p.y < bottom + area.h;
    }
    if (!grab && i.interactRadius > 0.01f) {
      grab = (p.x - bx) * (p.x - bx) + (p.y - by) * (p.y - by) < i.interactRadius * i.interactRadius;
    }
    if (grab) {
      state.pointerId = pointerId;
      state.lastPoint = p;
      return;
    }
  }
}

// Adds the pointer's movement since the last point to the bone's offset, held within the limits.
// Limits of 0.01 or less on both axes switch dragging off, and such a limitR does the same for
// turning.
void DragonbonesNodeRuntime::TouchMoveTo(InteractionState& state, glm::vec2 p) {
  if (state.pointerId < 0) return;
  dragonbones::Bone* bone = state.bone;
  dragonbones::Bone* parent = bone->Parent();
  if (parent) parent->UpdateGlobalTransform();
  const auto& i = state.interaction;
  // Negative limits read as their size; a root bone drags along the armature's axes.
  const float limitX = std::fabs(i.limitX), limitY = std::fabs(i.limitY), limitR = std::fabs(i.limitR);
  dragonbones::BoneTransform& offset = bone->offset;
  if (limitX > 0.01f || limitY > 0.01f) {
    const float rotation = parent ? parent->GlobalRotation() : 0.0f;
    const float sa = std::sin(rotation), ca = std::cos(rotation);
    // The offset is turned into the parent's axes, so the limits apply along them, and turned back
    // below.
    const glm::vec2 local = Rotate({offset.x, offset.y}, -sa, ca);
    float f = local.x, e = local.y;
    const float g = i.weight * 0.3f;
    // Movement fades as the offset nears its limit: with limit 10, offset 5, weight 1 and a drag
    // of 4, x gains 0.5 * 4 * 0.3 = 0.6. A limit of 0 skips the division and pins the axis at 0.
    const float kx = limitX > 0.0f ? 1.0f - std::fabs(f / limitX) : 0.0f;
    f = std::clamp(f + kx * (p.x - state.lastPoint.x) * g, -limitX, limitX);
    const float ky = limitY > 0.0f ? 1.0f - std::fabs(e / limitY) : 0.0f;
    e = std::clamp(e - (p.y - state.lastPoint.y) * ky * g, -limitY, limitY);
    const glm::vec2 moved = Rotate({f, e}, sa, ca);
    offset.x = moved.x;
    offset.y = moved.y;
  }
  if (limitR > 0.01f) {
    // The drag above may have moved the bone, and the angles are measured around its new position.
    bone->UpdateGlobalTransform();
    const float bx = bone->GlobalX(), by = bone->GlobalY();
    const float a1 = std::atan2(p.x - bx, -(p.y - by));
    const float a0 = std::atan2(state.lastPoint.x - bx, -(state.lastPoint.y - by));
    // Wrapped before the clamp, so a sum past half a turn is compared as the short way round.
    // limitR is in degrees: 30 allows about 0.524 radians either way.
    const float r = NormalizeAngle(offset.rotation - i.weight * (a1 - a0));
    const float limit = limitR * kPi / 180.0f;
    offset.rotation = std::clamp(r, -limit, limit);
  }
  // Later moves count from here, so no distance is added twice.
  state.lastPoint = p;
}

void DragonbonesNodeRuntime::TouchStep(float dt) {
  auto* component = _armature.Get();
  if (!component || !_interactions) return;
  // Pointer input once per frame: the zero steps of a hit test or a skin change in the same
  // frame must not grab again or free again.
  const uint64_t frame = component->GetWorld().Clock().FrameCount();
  if (frame != _inputFrame) {
    _inputFrame = frame;
    if (DragonbonesNode::useTouches) {
      for (const platform::Touch& touch : platform::Input::Touches()) {
        if (touch.phase == platform::TouchPhase::Stationary) continue;
        if (touch.phase == platform::TouchPhase::Began) TouchStart(touch.fingerId, touch.position);
        // Looked up after TouchStart, so a touch that has just grabbed is found too; its first
        // move is zero, as lastPoint is the same point.
        auto held = std::find_if(_interactions->begin(), _interactions->end(),
                                 [&](const InteractionState& s) { return s.pointerId == touch.fingerId; });
        if (held == _interactions->end()) continue;
        if (touch.phase == platform::TouchPhase::Ended) {
          held->pointerId = -1;
        } else {
          TouchMove(*held, touch.position);
        }
      }
    } else {
      const glm::vec2 mouse = platform::Input::MousePosition();
      platform::Camera* camera = MainCamera().Get();
      const float width = camera ? static_cast<float>(camera->PixelWidth()) : 0.0f;
      const float height = camera ? static_cast<float>(camera->PixelHeight()) : 0.0f;
      // A press counts inside the pointer camera's picture; without that camera both sizes are 0
      // and no press can start. The release below is heard anywhere.
      if (platform::Input::GetMouseButtonDown(0) && mouse.x >= 0.0f && mouse.x < width && mouse.y >= 0.0f &&
          mouse.y < height) {
        TouchStart(0, mouse);
      }
      if (platform::Input::GetMouseButtonUp(0)) {
        for (InteractionState& state : *_interactions) state.pointerId = -1;
      }
      for (InteractionState& state : *_interactions) TouchMove(state, mouse);
    }
  }
  for (InteractionState& state : *_interactions) Swing(state, dt);
  component->GetArmature().AdvanceTime(0.0f);
}

// Anchor.

Node* DragonbonesAnchorNode::Create(resources::IAssetProvider&, const NodeDescription& description,
                                    TransformNodeRuntime& parent) {
  const auto* anchor = dynamic_cast<const Description*>(&description);
  if (!anchor) return nullptr;
  auto* node = MakeChild<DragonbonesAnchorNodeRuntime>(parent, anchor->id, &parent, anchor->dragonbonesID, anchor->bone);
  node->SetScale(anchor->scale);
  return node;
}

// The base gets an empty layer: the three getters that would use it are overridden here and ask
// the target.
DragonbonesAnchorNodeRuntime::DragonbonesAnchorNodeRuntime(std::string_view id, TransformNodeRuntime* parent,
                                                           std::string dragonbonesID, std::string bone)
    : AnchorNodeRuntime(id, parent, std::string()), _dragonbonesID(std::move(dragonbonesID)), _bone(std::move(bone)) {}

// Keeps the target once found, as long as its armature lives; otherwise it searches from the root
// again on every call.
DragonbonesNodeRuntime* DragonbonesAnchorNodeRuntime::FindTarget() const {
  if (DragonbonesNodeRuntime* target = _target.Get(); target && target->GetArmature()) return target;
  _target.Reset();
  auto* self = const_cast<DragonbonesAnchorNodeRuntime*>(this);
  TransformNodeRuntime* root = self->Root();
  if (!root) return nullptr;
  auto* found = dynamic_cast<DragonbonesNodeRuntime*>(root->FindNode(_dragonbonesID));
  if (found && found->GetArmature()) _target = NodeRef<DragonbonesNodeRuntime>(found);
  return _target.Get();
}

std::string DragonbonesAnchorNodeRuntime::GetAnchorLayer() const {
  DragonbonesNodeRuntime* target = FindTarget();
  return target ? target->Layer() : std::string();
}

float DragonbonesAnchorNodeRuntime::GetAnchorScale() const {
  DragonbonesNodeRuntime* target = FindTarget();
  return target ? target->GetArmatureScale() : 1.0f;
}

glm::vec2 DragonbonesAnchorNodeRuntime::GetAnchorPosition() const {
  DragonbonesNodeRuntime* target = FindTarget();
  return target ? target->GetBonePosition(_bone) : glm::vec2{0.0f, 0.0f};
}

// Skin.

void DragonbonesSkinNode::Preload(resources::IPreloadQueue& queue, const NodeDescription& description) {
  const auto* skin = dynamic_cast<const Description*>(&description);
  if (!skin) return;
  queue.Request<DragonbonesAssetLoader>(std::string_view(skin->path), skin->atlasPaths);
}

Node* DragonbonesSkinNode::Create(resources::IAssetProvider& assets, const NodeDescription& description,
                                  TransformNodeRuntime& parent) {
  const auto* skin = dynamic_cast<const Description*>(&description);
  if (!skin) return nullptr;
  auto data = assets.Get<DragonBonesData>(std::string_view(skin->path), skin->atlasPaths);
  if (!data) return nullptr;
  auto* node = MakeChild<DragonbonesSkinNodeRuntime>(parent, *skin, std::move(data), parent);
  // Applies the skin at once, so the target must already be in the tree under the root.
  node->SetActive(true);
  return node;
}

DragonbonesSkinNodeRuntime::DragonbonesSkinNodeRuntime(const DragonbonesSkinNode::Description& description,
                                                       std::shared_ptr<DragonBonesData> data,
                                                       TransformNodeRuntime& parent)
    : Node(description.id), _description(description), _data(std::move(data)), _root(parent.Root()) {}

DragonbonesNodeRuntime* DragonbonesSkinNodeRuntime::FindTarget() const {
  TransformNodeRuntime* root = _root.Get();
  auto* found = root ? dynamic_cast<DragonbonesNodeRuntime*>(root->FindNode(_description.dragonbonesID)) : nullptr;
  return found && found->GetArmature() ? found : nullptr;
}

// Works on the change from inactive to active. Going inactive does not bring the former skin back.
// A target that is not found is not tried again until the node has been inactive in between.
void DragonbonesSkinNodeRuntime::SetActive(bool active) {
  if (active == _active) return;
  _active = active;
  if (!active) return;
  if (DragonbonesNodeRuntime* target = FindTarget()) target->ApplySkinData(_data.get());
}

// Variants.

bool DragonbonesVariantsNode::Condition::Check(const Variables& variables) const {
  const auto found = variables.find(name);
  const bool match =
      found != variables.end() && std::find(values.begin(), values.end(), found->second) != values.end();
  // An unset variable is no match, so a negative condition holds for it.
  return match != negative;
}

// An empty list holds, which makes it a fallback when placed last.
bool DragonbonesVariantsNode::Conditions::Check(const Variables& variables) const {
  return std::all_of(conditions.begin(), conditions.end(), [&](const Condition& c) { return c.Check(variables); });
}

Node* DragonbonesVariantsNode::Create(resources::IAssetProvider&, const NodeDescription& description,
                                      TransformNodeRuntime& parent) {
  const auto* variants = dynamic_cast<const Description*>(&description);
  if (!variants) return nullptr;
  return MakeChild<DragonbonesVariantsNodeRuntime>(parent, *variants, parent);
}

DragonbonesVariantsNodeRuntime::DragonbonesVariantsNodeRuntime(const DragonbonesVariantsNode::Description& description,
                                                               TransformNodeRuntime& parent)
    : Node(description.id), _description(description), _root(parent.Root()) {}

DragonbonesNodeRuntime* DragonbonesVariantsNodeRuntime::FindTarget() {
  if (DragonbonesNodeRuntime* target = _target.Get(); target && target->GetArmature()) return target;
  _target.Reset();
  TransformNodeRuntime* root = _root.Get();
  auto* found = root ? dynamic_cast<DragonbonesNodeRuntime*>(root->FindNode(_description.dragonbonesID)) : nullptr;
  if (found && found->GetArmature()) _target = NodeRef<DragonbonesNodeRuntime>(found);
  return _target.Get();
}

// The first display and the first animation whose conditions hold win, in listed order. A slot
// with no match is set to null, its empty entry or nothing; with no matching animation the current
// one runs on. The chosen animation is played again on each call, even if unchanged.
void DragonbonesVariantsNodeRuntime::SetVariables(const Variables& variables) {
  DragonbonesNodeRuntime* target = FindTarget();
  if (!target) return;
  if (_description.slots) {
    for (const auto& [slot, displays] : *_description.slots) {
      std::optional<std::string> chosen;
      for (const auto& [display, conditions] : displays) {
        if (conditions.Check(variables)) {
          chosen = display;
          break;
        }
      }
      target->SetSlotDisplay(slot, chosen);
    }
  }
  if (_description.animations) {
    for (const auto& [animation, conditions] : *_description.animations) {
      if (conditions.Check(variables)) {
        static_cast<Node*>(target)->Animate(animation, -1.0f);
        break;
      }
    }
  }
}

// Tags.

storage::OrderedMap<std::vector<std::string>> DragonbonesTagsNode::ParseTags(const std::string& text) {
  // Names without a colon join the current group, "tag" at first: "hat,eye:blue,green" gives tag:
  // hat and eye: blue, green. "eye:" opens a group with no tags, and an item that starts with a
  // colon is dropped.
  std::vector<std::pair<std::string, std::vector<std::string>>> found;
  std::string current = "tag";
  const auto group = [&found](const std::string& name) -> std::vector<std::string>& {
    for (auto& [groupName, tags] : found) {
      if (groupName == name) return tags;
    }
    return found.emplace_back(name, std::vector<std::string>{}).second;
  };
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    start = end + 1;
    if (item.empty()) continue;
    const size_t colon = item.find(':');
    if (colon == std::string::npos) {
      group(current).push_back(item);
    } else if (colon > 0) {
      current = item.substr(0, colon);
      const std::string value = item.substr(colon + 1);
      auto& tags = group(current);
      if (!value.empty()) tags.push_back(value);
    }
    if (end == text.size()) break;
  }
  storage::OrderedMap<std::vector<std::string>> groups;
  for (auto& [name, tags] : found) groups.Set(std::move(name), std::move(tags));
  return groups;
}

Node* DragonbonesTagsNode::Create(resources::IAssetProvider&, const NodeDescription& description,
                                  TransformNodeRuntime& parent) {
  const auto* tags = dynamic_cast<const Description*>(&description);
  if (!tags) return nullptr;
  auto* node = MakeChild<DragonbonesTagsNodeRuntime>(parent, parent, *tags);
  node->SetActive(true);
  return node;
}

DragonbonesTagsNodeRuntime::DragonbonesTagsNodeRuntime(TransformNodeRuntime& parent,
                                                       const DragonbonesTagsNode::Description& description)
    : Node(description.id), _description(description), _root(parent.Root()) {}

// Depth first in child order. An armature node without a live armature is passed over.
DragonbonesNodeRuntime* DragonbonesTagsNodeRuntime::FindAnyDB(const TransformNodeRuntime& node) {
  for (const auto& child : node.Children()) {
    if (!child) continue;
    if (auto* armature = dynamic_cast<DragonbonesNodeRuntime*>(child.get())) {
      if (armature->GetArmature()) return armature;
      continue;
    }
    if (const auto* group = dynamic_cast<const TransformNodeRuntime*>(child.get())) {
      if (DragonbonesNodeRuntime* found = FindAnyDB(*group)) return found;
    }
  }
  return nullptr;
}

DragonbonesNodeRuntime* DragonbonesTagsNodeRuntime::FindTarget() {
  if (DragonbonesNodeRuntime* target = _target.Get(); target && target->GetArmature()) return target;
  _target.Reset();
  TransformNodeRuntime* root = _root.Get();
  if (!root) return nullptr;
  // Without an id the result is not kept: each call takes the first armature node found then.
  if (!_description.dragonbonesID) return FindAnyDB(*root);
  auto* found = dynamic_cast<DragonbonesNodeRuntime*>(root->FindNode(*_description.dragonbonesID));
  if (found && found->GetArmature()) _target = NodeRef<DragonbonesNodeRuntime>(found);
  return _target.Get();
}

// Chooses displays by tags. A group applies to the slots whose names begin with the group's name;
// with "hair:long", slot "hair_back" with displays "short_1" and "long_1" shows "long_1". Slots
// that match no group are left alone, and when several groups match, the last one decides.
void DragonbonesTagsNodeRuntime::SetActive(bool active) {
  if (!active) return;
  DragonbonesNodeRuntime* target = FindTarget();
  if (!target) return;
  const auto groups = DragonbonesTagsNode::ParseTags(_description.tags);
  const auto* slots = target->GetSlotDisplays();
  if (!slots) return;
  for (const auto& [slot, displays] : *slots) {
    if (_description.ignoreSlots && _description.ignoreSlots->contains(slot)) continue;
    for (const auto& [name, tags] : groups) {
      if (slot.compare(0, name.size(), name) != 0) continue;
      target->SetSlotDisplay(slot, std::nullopt);
      if (tags.empty()) continue;
      // The display order decides, then the tag order.
      bool chosen = false;
      for (const std::string& display : displays) {
        for (const std::string& tag : tags) {
          if (display.find(tag) != std::string::npos) {
            target->SetSlotDisplay(slot, display);
            chosen = true;
            break;
          }
        }
        if (chosen) break;
      }
    }
  }
}

}  // namespace scene
