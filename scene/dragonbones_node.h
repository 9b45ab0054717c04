#pragma once

// DragonBones armatures in one layer: the node kind and its runtime node with touch handling, and
// the kinds that act on an armature of the same object (a bone anchor, a skin, rules that choose
// displays and an animation).

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "dragonbones/armature_component.h"
#include "platform/component.h"
#include "platform/handle.h"
#include "scene/anchor_node.h"
#include "scene/dragonbones_asset_loader.h"
#include "scene/node_ref.h"
#include "scene/transform_node.h"
#include "storage/ordered_map.h"

namespace platform {
class Camera;
class GameObject;
class Material;
class Shader;
class Texture2D;
}  // namespace platform

namespace scene {

// The armature shader, registered once under "Narrio/Scene/DragonBones": the atlas times the
// vertex colour times "_Color", greyed by "_Saturation" under "SATURATION".
const platform::Shader* DragonbonesShader();

// At namespace scope, not nested: an optional of a nested type with member initializers cannot be
// made before the enclosing classes are complete (clang refuses it).
struct DragonbonesInteractionArea {
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
};

class DragonbonesNode : public platform::Component, public INodeFactory {
 public:
  struct Interaction {
    using Area = DragonbonesInteractionArea;
    std::string bone;
    float limitX = 0.0f;
    float limitY = 0.0f;
    float limitR = 0.0f;
    float wobbleFactor = 0.91f;
    float wobbleSpeed = 0.06f;
    float weight = 1.0f;
    float interactRadius = 0.0f;
    std::optional<Area> interactArea;
    bool drawBorder = false;
  };
  struct Description : NodeDescription {
    std::string path;
    std::vector<std::string> atlasPaths;
    std::optional<std::string> armature;
    std::string layer;
    std::string animation;
    std::optional<std::vector<Interaction>> interactions;
  };
  static constexpr int32_t ReserveCount = 3;

  void OnEnable() override { RegisterNodeFactory<Description>(this); }
  void OnDisable() override { UnregisterNodeFactory<Description>(this); }
  std::optional<std::vector<DescriptionPtr>> GetChildDescriptions(const NodeDescription&, const Variables&) override {
    return std::nullopt;
  }
  void Preload(resources::IPreloadQueue& queue, const NodeDescription& description) override;
  Node* Create(resources::IAssetProvider& assets, const NodeDescription& description,
               TransformNodeRuntime& parent) override;

  // The atlas materials' shader; the armature shader unless set.
  void SetShader(const platform::Shader* shader) { _shader = shader; }

  // Shared by every node: the orthographic camera of pixel hit tests (on its own engine layer,
  // clearing to alpha 0), and the camera that turns pointer positions into world points.
  static void SetHitTestCamera(platform::Camera* camera);
  static platform::Camera* HitTestCamera();
  static void SetPointerCamera(platform::Camera* camera);
  static platform::Camera* PointerCamera();
  // Touches drive the bones on phones, the mouse elsewhere; tests pick either.
  static inline bool useTouches = false;

  // One material per atlas pair, named after its texture with "_UI_Mat"; each atlas is
  // registered under `name` with its material and without disposal.
  static std::vector<std::shared_ptr<platform::Material>> CreateMaterials(const std::string& name,
                                                                          const platform::Shader* shader,
                                                                          const DragonBonesData& data);

 private:
  const platform::Shader* _shader = nullptr;
};

// One touchable bone: its spring and the pointer holding it.
struct InteractionState {
  dragonbones::Bone* bone = nullptr;
  DragonbonesNode::Interaction interaction;
  int64_t pointerId = -1;
  glm::vec2 lastPoint{0.0f};
  glm::vec3 velocity{0.0f};
  float accumulator = 0.0f;
};

class DragonbonesNodeRuntime : public Node {
 public:
  DragonbonesNodeRuntime(dragonbones::ArmatureComponent* armature,
                         std::vector<std::shared_ptr<platform::Material>> materials,
                         std::vector<std::shared_ptr<platform::Texture2D>> textures,
                         const DragonbonesNode::Description& description);

  void SetZ(float z) override;
  void SetActive(bool active) override;
  void SetLayerColor(std::string_view layer, glm::vec4 tint, float saturation) override;
  // t < 0 plays with the animation's own count; t >= 0 poses it at that fraction; empty stops.
  void Animate(std::string_view animation, float t) override;
  bool GetBounds(Bounds& bounds) override;
  bool HitTest(glm::vec2 worldPoint) override;
  std::optional<std::vector<std::string>> GetLayers() override;
  void Tick(float dt) override;
  void Destroy() override;

  void SetLayer(int layer);
  const std::string& Layer() const { return _description.layer; }
  glm::vec2 GetBonePosition(const std::string& bone) const;
  // Applied at the next Tick; no display name selects none.
  void SetSlotDisplay(const std::string& slot, std::optional<std::string> display);
  // Built once: slot name -> the default skin's display names, in slot order.
  using SlotDisplays = storage::OrderedMap<std::vector<std::string>>;
  const SlotDisplays* GetSlotDisplays();
  void ApplySkinData(const DragonBonesData* data);

  dragonbones::Armature* GetArmature() const;
  // |world scale x| of the armature's own object; 1 without an armature.
  float GetArmatureScale() const;
  dragonbones::AnimationState* State() const { return _state; }
  const std::vector<std::shared_ptr<platform::Material>>& Materials() const { return _materials; }
  const std::optional<std::vector<InteractionState>>& Interactions() const { return _interactions; }
  std::optional<std::vector<InteractionState>>& Interactions() { return _interactions; }

  // The touch step's parts, open for tests.
  static glm::vec2 Rotate(glm::vec2 v, float sa, float ca) { return {v.x * ca - v.y * sa, v.x * sa + v.y * ca}; }
  static float NormalizeAngle(float a);
  static void Swing(InteractionState& state, float dt);
  void TouchStart(int64_t pointerId, glm::vec2 screen);
  void TouchMove(InteractionState& state, glm::vec2 screen);
  // A point given in the armature's space, for tests and the touch step.
  void TouchStartAt(int64_t pointerId, glm::vec2 armaturePoint);
  void TouchMoveTo(InteractionState& state, glm::vec2 armaturePoint);

 private:
  void TouchStep(float dt);
  void ApplyPendingDisplays();
  glm::vec2 ToArmatureSpace(glm::vec2 screen) const;

  platform::Handle<dragonbones::ArmatureComponent> _armature;
  std::vector<std::shared_ptr<platform::Material>> _materials;
  std::vector<std::shared_ptr<platform::Material>> _skinMaterials;
  std::vector<std::shared_ptr<platform::Texture2D>> _textures;
  std::vector<std::shared_ptr<platform::Texture2D>> _skinTextures;
  DragonbonesNode::Description _description;
  dragonbones::AnimationState* _state = nullptr;
  std::optional<SlotDisplays> _slotDisplays;
  bool _saturationEnabled = false;
  glm::vec4 _tint{1.0f};
  float _saturation = 1.0f;
  bool _tinted = false;
  bool _displaysDirty = false;
  std::map<std::string, std::optional<std::string>> _pendingDisplays;
  std::optional<std::vector<InteractionState>> _interactions;
  uint64_t _inputFrame = UINT64_MAX;  // the frame whose pointer input was taken
};

// An anchor at a bone of an armature of the same object.
class DragonbonesAnchorNode : public platform::Component, public INodeFactory {
 public:
  struct Description : NodeDescription {
    std::string dragonbonesID;
    std::string bone;
    float scale = 1.0f;
  };
  void OnEnable() override { RegisterNodeFactory<Description>(this); }
  void OnDisable() override { UnregisterNodeFactory<Description>(this); }
  std::optional<std::vector<DescriptionPtr>> GetChildDescriptions(const NodeDescription&, const Variables&) override {
    return std::nullopt;
  }
  void Preload(resources::IPreloadQueue&, const NodeDescription&) override {}
  Node* Create(resources::IAssetProvider& assets, const NodeDescription& description,
               TransformNodeRuntime& parent) override;
};

class DragonbonesAnchorNodeRuntime : public AnchorNodeRuntime {
 public:
  DragonbonesAnchorNodeRuntime(std::string_view id, TransformNodeRuntime* parent, std::string dragonbonesID,
                               std::string bone);
  std::string GetAnchorLayer() const override;
  // The armature's world scale: a camera move onto the bone then shows the armature at its own
  // size, whatever the camera's zoom and the canvas-to-world fit (1 would be divided by both).
  float GetAnchorScale() const override;
  glm::vec2 GetAnchorPosition() const override;
  // Kept once found; a node that has gone counts as not found and is searched for again.
  DragonbonesNodeRuntime* FindTarget() const;

 private:
  std::string _dragonbonesID;
  std::string _bone;
  mutable NodeRef<DragonbonesNodeRuntime> _target;
};

// Gives an armature of the same object the default skin of another data set whenever it turns
// active.
class DragonbonesSkinNode : public platform::Component, public INodeFactory {
 public:
  struct Description : NodeDescription {
    std::string dragonbonesID;
    std::string path;
    std::vector<std::string> atlasPaths;
  };
  void OnEnable() override { RegisterNodeFactory<Description>(this); }
  void OnDisable() override { UnregisterNodeFactory<Description>(this); }
  std::optional<std::vector<DescriptionPtr>> GetChildDescriptions(const NodeDescription&, const Variables&) override {
    return std::nullopt;
  }
  void Preload(resources::IPreloadQueue& queue, const NodeDescription& description) override;
  Node* Create(resources::IAssetProvider& assets, const NodeDescription& description,
               TransformNodeRuntime& parent) override;
};

class DragonbonesSkinNodeRuntime : public Node {
 public:
  DragonbonesSkinNodeRuntime(const DragonbonesSkinNode::Description& description,
                             std::shared_ptr<DragonBonesData> data, TransformNodeRuntime& parent);
  void SetActive(bool active) override;
  DragonbonesNodeRuntime* FindTarget() const;

 private:
  DragonbonesSkinNode::Description _description;
  std::shared_ptr<DragonBonesData> _data;
  NodeRef<TransformNodeRuntime> _root;
  bool _active = false;
};

// Chooses slot displays and an animation of an armature of the same object by the object's
// variables: the first candidate, in file order, whose conditions all hold.
class DragonbonesVariantsNode : public platform::Component, public INodeFactory {
 public:
  struct Condition {
    bool negative = false;
    std::string name;
    std::vector<std::string> values;  // an ordered set
    bool Check(const Variables& variables) const;
  };
  struct Conditions {
    std::vector<Condition> conditions;
    bool Check(const Variables& variables) const;
  };
  struct Description : NodeDescription {
    std::string dragonbonesID;
    std::optional<storage::OrderedMap<storage::OrderedMap<Conditions>>> slots;
    std::optional<storage::OrderedMap<Conditions>> animations;
  };
  void OnEnable() override { RegisterNodeFactory<Description>(this); }
  void OnDisable() override { UnregisterNodeFactory<Description>(this); }
  std::optional<std::vector<DescriptionPtr>> GetChildDescriptions(const NodeDescription&, const Variables&) override {
    return std::nullopt;
  }
  void Preload(resources::IPreloadQueue&, const NodeDescription&) override {}
  Node* Create(resources::IAssetProvider& assets, const NodeDescription& description,
               TransformNodeRuntime& parent) override;
};

class DragonbonesVariantsNodeRuntime : public Node {
 public:
  DragonbonesVariantsNodeRuntime(const DragonbonesVariantsNode::Description& description, TransformNodeRuntime& parent);
  void SetVariables(const Variables& variables) override;
  DragonbonesNodeRuntime* FindTarget();

 private:
  DragonbonesVariantsNode::Description _description;
  NodeRef<TransformNodeRuntime> _root;
  NodeRef<DragonbonesNodeRuntime> _target;
};

// Dresses an armature of the same object by tag groups ("group:tag,tag,..."; bare tags before
// any group belong to "tag") whenever it turns active: a slot whose name begins with a group's
// name shows its first display containing one of the group's tags, or none.
class DragonbonesTagsNode : public platform::Component, public INodeFactory {
 public:
  struct Description : NodeDescription {
    std::optional<std::string> dragonbonesID;  // absent: the first armature of the object
    std::string tags;
    std::optional<std::set<std::string>> ignoreSlots;
  };
  void OnEnable() override { RegisterNodeFactory<Description>(this); }
  void OnDisable() override { UnregisterNodeFactory<Description>(this); }
  std::optional<std::vector<DescriptionPtr>> GetChildDescriptions(const NodeDescription&, const Variables&) override {
    return std::nullopt;
  }
  void Preload(resources::IPreloadQueue&, const NodeDescription&) override {}
  Node* Create(resources::IAssetProvider& assets, const NodeDescription& description,
               TransformNodeRuntime& parent) override;

  static storage::OrderedMap<std::vector<std::string>> ParseTags(const std::string& text);
};

class DragonbonesTagsNodeRuntime : public Node {
 public:
  DragonbonesTagsNodeRuntime(TransformNodeRuntime& parent, const DragonbonesTagsNode::Description& description);
  void SetActive(bool active) override;
  DragonbonesNodeRuntime* FindTarget();
  // The first armature below `node`, depth first; never `node` itself.
  static DragonbonesNodeRuntime* FindAnyDB(const TransformNodeRuntime& node);

 private:
  DragonbonesTagsNode::Description _description;
  NodeRef<TransformNodeRuntime> _root;
  NodeRef<DragonbonesNodeRuntime> _target;
};

}  // namespace scene
