/*
 * Turns skeleton descriptions into live nodes: Preload queues the skeleton and its atlas, and
 * Create fetches the same pair, hangs a skeleton component under the parent's layer object and
 * wraps it in a runtime node. That node holds the component through a handle, so the methods that
 * touch the skeleton check the handle first and do nothing once it is empty. The skin and
 * animation nodes draw nothing; on turning active they look up a skeleton by id below their root
 * and call into it. They do so as early as their own creation, so the skeleton must be in the tree
 * before them to be found.
 */
#include "scene/spine_node.h"

#include <cmath>

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/material.h"
#include "platform/renderer.h"
#include "platform/shader.h"
#include "platform/world.h"
#include "resources/asset_provider.h"
#include "resources/preload_queue.h"
#include "scene/spine_asset_loader.h"
#include "spine/atlas.h"
#include "spine/skeleton_component.h"
#include "spine/spine_error.h"
#include "platform/out_of_memory.h"

namespace scene {
namespace {

// Saturation mixes between the pixel's grey level and its colour: 1 changes nothing, 0 is fully
// grey. Pure red at 0.5 becomes (0.6495, 0.1495, 0.1495), as its grey level is 0.299. Alpha stays
// as it was.
constexpr const char* SpineFragment = R"(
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

void LogInfo(const std::string& text) { platform::Log::Info("scene", text); }

}  // namespace

const platform::Shader* SpineShader() {
  // The lambda runs on the first call only, and its result is kept for the life of the program. A
  // shader already registered under the name is reused.
  static const platform::Shader* shader = [] {
    if (const platform::Shader* existing = platform::Shader::Find("Narrio/Scene/Spine")) return existing;
    platform::ShaderSource source;
    source.name = "Narrio/Scene/Spine";
    source.vertex = platform::Shader::UnlitVertexSource();
    source.fragment = SpineFragment;
    source.keywords = {"SATURATION"};
    source.blend = {platform::BlendFactor::SrcAlpha, platform::BlendFactor::OneMinusSrcAlpha, platform::BlendOp::Add};
    source.defaults = {{"_Color", {1.0f, 1.0f, 1.0f, 1.0f}, ""}, {"_Saturation", {1.0f, 0.0f, 0.0f, 0.0f}, ""},
                       {"_MainTex", {}, "white"}};
    return platform::Shader::Register(std::move(source));
  }();
  return shader;
}

void SpineNode::Preload(resources::IPreloadQueue& queue, const NodeDescription& description) {
  queue.Reserve<SpineAssetLoader>(ReserveCount);
  // The field is static, so one value serves all loaders; it has to be set before the request
  // below can start a load.
  SpineAssetLoader::shader = _shader ? _shader : SpineShader();
  const auto* spine = dynamic_cast<const Description*>(&description);
  if (!spine) return;
  // The skeleton path goes first and the atlas second, the order the loader reads them in. Create
  // asks with the same pair.
  const std::vector<std::string> extra{spine->atlasPath};
  queue.Request<SpineAssetLoader>(std::string_view(spine->path), extra);
}

Node* SpineNode::Create(resources::IAssetProvider& assets, const NodeDescription& description,
                        TransformNodeRuntime& parent) {
  const auto* spine = dynamic_cast<const Description*>(&description);
  if (!spine) return nullptr;
  platform::GameObject* layerObject = parent.GetOrAdd(spine->layer);
  if (!layerObject) return nullptr;
  const std::vector<std::string> extra{spine->atlasPath};
  std::shared_ptr<spine::SkeletonData> data = assets.Get<spine::SkeletonData>(std::string_view(spine->path), extra);
  if (!data) return nullptr;
  // These are shares of the atlases' own materials, not copies. They keep the materials alive for
  // this node, and a colour set through them shows on whatever else draws with them.
  std::vector<std::shared_ptr<platform::Material>> materials;
  for (const auto& atlas : data->atlases) {
    if (!atlas) continue;
    for (const auto& material : atlas->Materials()) materials.push_back(material);
  }
  spine::SkeletonComponent* skeleton = nullptr;
  try {
    skeleton = spine::SkeletonComponent::Create(layerObject->GetWorld(), data, spine->id);
  } catch (const std::exception&) {
    // Has to be called inside the handler, while the exception is still the current one. If it
    // returns, the failure just means no node.
    platform::RethrowOutOfMemory();
    return nullptr;
  }
  platform::GameObject* object = skeleton->Owner();
  object->SetParent(layerObject);
  object->SetLayer(layerObject->Layer());
  auto* node = MakeChild<SpineNodeRuntime>(parent, skeleton, std::move(materials), *spine);
  // An empty name leaves the skeleton's skin alone. The negative time below starts the animation
  // looping on track 0.
  if (!spine->skin.empty()) node->SetSkin(spine->skin);
  if (!spine->animation.empty()) static_cast<Node*>(node)->Animate(spine->animation, -1.0f);
  return node;
}

SpineNodeRuntime::SpineNodeRuntime(spine::SkeletonComponent* skeleton,
                                   std::vector<std::shared_ptr<platform::Material>> materials,
                                   const SpineNode::Description& description)
    : Node(description.id), _skeleton(skeleton), _description(description), _materials(std::move(materials)) {}

void SpineNodeRuntime::SetSkin(const std::string& skin) {
  spine::SkeletonComponent* skeleton = _skeleton.Get();
  if (!skeleton) return;
  try {
    skeleton->GetSkeleton().SetSkin(skin);
  } catch (const spine::ArgumentError& error) {
    LogInfo("Unable to set spine skin " + skin + " " + error.what());
  }
  ForceApplyState();
}

void SpineNodeRuntime::ForceApplyState() {
  spine::SkeletonComponent* skeleton = _skeleton.Get();
  if (!skeleton) return;
  try {
    // The order matters: resetting the slots after Apply would wipe what the tracks had just put
    // in them. The reset also lets a new skin's attachments replace the old ones. The mesh comes
    // last, so that it is built from the finished pose.
    skeleton->GetSkeleton().SetSlotsToSetupPose();
    skeleton->State().Apply(skeleton->GetSkeleton());
    skeleton->Advance(0.001f);
    skeleton->RebuildMesh();
  } catch (const spine::ArgumentError& error) {
    LogInfo(std::string("Unable to force apply spine state ") + error.what());
  }
}

void SpineNodeRuntime::Animate(const std::string& animation, int32_t track, float /*weight*/, float speed, float mix,
                               bool loop) {
  spine::SkeletonComponent* skeleton = _skeleton.Get();
  if (!skeleton || animation.empty()) return;
  // A name the skeleton lacks is dropped without a log line.
  if (!skeleton->GetSkeleton().Data().FindAnimation(animation)) return;
  if (track < 0 || track >= spine::AnimationState::MaxTracks) {
    platform::Log::Warning("scene", "Spine track " + std::to_string(track) + " of " + _description.id +
                                        " is outside 0..31; ignored");
    return;
  }
  // A loop already on this track is retuned in place, so asking for it again does not throw it
  // back to its start. A request without loop skips this and starts over each time.
  if (loop) {
    for (const auto& entry : skeleton->State().Tracks()) {
      if (entry->trackIndex == track && entry->animation->name == animation) {
        entry->mixDuration = mix;
        entry->timeScale = speed;
        // The entry may be one that the timed Animate holds still. Setting the loop flag makes
        // that method build a new held entry next time, instead of moving this one.
        entry->loop = true;
        ForceApplyState();
        return;
      }
    }
  }
  try {
    auto entry = skeleton->State().SetAnimation(track, animation, loop);
    // Mix and speed are set before the state is applied, so the first pose already uses them.
    entry->mixDuration = mix;
    entry->timeScale = speed;
    ForceApplyState();
  } catch (const spine::ArgumentError& error) {
    LogInfo(std::string("Unable to set spine animation: ") + error.what());
  }
}

void SpineNodeRuntime::Animate(std::string_view animationName, float t) {
  spine::SkeletonComponent* skeleton = _skeleton.Get();
  if (!skeleton) return;
  if (animationName.empty()) {
    skeleton->State().ClearTracks();
    // The held entry goes along with the tracks, so a later hold starts a new one rather than
    // moving an entry that no track plays.
    _poseEntry.reset();
    return;
  }
  const std::string animation(animationName);
  if (!skeleton->GetSkeleton().Data().FindAnimation(animation)) return;
  if (t < 0.0f) {
    try {
      _poseEntry = skeleton->State().SetAnimation(0, animation, true);
    } catch (const spine::ArgumentError& error) {
      LogInfo(std::string("Unable to set spine animation: ") + error.what());
    }
    return;
  }
  // A held entry for the same animation is kept, so calls with a changing t only move its time. A
  // looping entry or another animation needs a new one.
  if (!(_poseEntry && _poseEntry->animation->name == animation && !_poseEntry->loop)) {
    try {
      auto entry = skeleton->State().SetAnimation(0, animation, false);
      // With a time scale of 0 the entry stands still between calls, and only the track time set
      // below moves it.
      entry->timeScale = 0.0f;
      _poseEntry = std::move(entry);
    } catch (const spine::ArgumentError& error) {
      LogInfo(std::string("Unable to set spine animation: ") + error.what());
      if (!_poseEntry) return;
    }
  }
  // A two-second animation at t = 0.25 is held at 0.5 seconds. t is not clamped to 1. The zero
  // step then poses the skeleton without moving time on.
  _poseEntry->trackTime = _poseEntry->animation->duration * t;
  skeleton->Advance(0.0f);
}

void SpineNodeRuntime::SetZ(float z) {
  if (spine::SkeletonComponent* skeleton = _skeleton.Get()) skeleton->Owner()->Local().position.z = z;
}

void SpineNodeRuntime::SetActive(bool active) {
  if (spine::SkeletonComponent* skeleton = _skeleton.Get()) skeleton->Owner()->SetActive(active);
}

void SpineNodeRuntime::SetLayerColor(std::string_view layer, glm::vec4 tint, float saturation) {
  if (layer != _description.layer) return;
  // The keyword is switched on at the first saturation more than 0.001 away from 1, and it stays
  // on. A later return to 1 still draws right, because the shader then mixes in no grey.
  if (std::fabs(saturation - 1.0f) > 0.001f && !_saturationEnabled) {
    for (const auto& material : _materials) material->EnableKeyword("SATURATION");
    _saturationEnabled = true;
  }
  for (const auto& material : _materials) {
    // The material keeps its own alpha; the tint's alpha is not used.
    material->SetMainColor({tint.r, tint.g, tint.b, material->MainColor().a});
    material->SetFloat("_Saturation", saturation);
  }
}

bool SpineNodeRuntime::GetBounds(Bounds& bounds) {
  bounds = Bounds{};
  spine::SkeletonComponent* skeleton = _skeleton.Get();
  // A skeleton hidden by itself or by a parent object has no bounds, which also keeps HitTest from
  // finding it.
  if (!skeleton || !skeleton->Owner()->ActiveInHierarchy()) return false;
  auto* renderer = skeleton->Owner()->GetComponent<platform::MeshRenderer>();
  if (!renderer) return false;
  const platform::Bounds box = renderer->GetBounds();
  bounds.center = box.center;
  bounds.extents = box.extents;
  return true;
}

bool SpineNodeRuntime::HitTest(glm::vec2 worldPoint) {
  Bounds bounds;
  if (!GetBounds(bounds)) return false;
  const glm::vec3 low = bounds.Min();
  const glm::vec3 high = bounds.Max();
  // The test is against the upright box, edges included, so empty corners around the drawing count
  // as hits.
  return worldPoint.x >= low.x && worldPoint.x <= high.x && worldPoint.y >= low.y && worldPoint.y <= high.y;
}

std::optional<std::vector<std::string>> SpineNodeRuntime::GetLayers() {
  if (_description.layer.empty()) return std::nullopt;
  return std::vector<std::string>{_description.layer};
}

void SpineNodeRuntime::Destroy() {
  if (spine::SkeletonComponent* skeleton = _skeleton.Get()) {
    platform::GameObject* object = skeleton->Owner();
    object->SetActive(false);
    object->Destroy();
  }
  // With the handle empty, a second call does nothing.
  _skeleton.Reset();
}

Node* SpineSkinNode::Create(resources::IAssetProvider&, const NodeDescription& description,
                            TransformNodeRuntime& parent) {
  const auto* skin = dynamic_cast<const Description*>(&description);
  if (!skin) return nullptr;
  auto* node = MakeChild<SpineSkinNodeRuntime>(parent, *skin, parent);
  // The runtime node starts inactive, so this call counts as a change and applies the skin at
  // once.
  node->SetActive(true);
  return node;
}

SpineSkinNodeRuntime::SpineSkinNodeRuntime(const SpineSkinNode::Description& description, TransformNodeRuntime& parent)
    : Node(description.id), _description(description), _root(parent.Root()) {}

SpineNodeRuntime* SpineSkinNodeRuntime::FindTarget() const {
  // The cast gives null both for an id that is not found and for a node of another kind.
  return _root ? dynamic_cast<SpineNodeRuntime*>(_root->FindNode(_description.spineID)) : nullptr;
}

void SpineSkinNodeRuntime::SetActive(bool active) {
  // Only a change from inactive to active applies the skin. If the target was missing then, a
  // repeated true does nothing; the node must go inactive first. Going inactive leaves the skin
  // on.
  if (active == _active) return;
  _active = active;
  if (!active) return;
  if (SpineNodeRuntime* target = FindTarget()) target->SetSkin(_description.skin);
}

Node* AnimationNode::Create(resources::IAssetProvider&, const NodeDescription& description,
                            TransformNodeRuntime& parent) {
  const auto* animation = dynamic_cast<const Description*>(&description);
  if (!animation) return nullptr;
  auto* node = MakeChild<AnimationNodeRuntime>(parent, *animation, parent);
  node->SetActive(true);
  return node;
}

AnimationNodeRuntime::AnimationNodeRuntime(const AnimationNode::Description& description, TransformNodeRuntime& parent)
    : Node(description.id), _description(description), _root(parent.Root()) {}

Node* AnimationNodeRuntime::Target() const { return _root ? _root->FindNode(_description.targetID) : nullptr; }

void AnimationNodeRuntime::SetActive(bool active) {
  if (active == _active) return;
  _active = active;
  if (!active) return;
  // Only skeleton nodes are driven; a target of another kind is ignored. Turning inactive does not
  // stop the animation.
  auto* spine = dynamic_cast<SpineNodeRuntime*>(Target());
  if (!spine) return;
  spine->Animate(_description.animation, _description.track, _description.weight, _description.speed,
                 _description.mix, _description.loop);
}

}  // namespace scene
