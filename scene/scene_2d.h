#pragma once

// The layered 2D scene: builds layers and a camera node from the scene data, makes one object
// per object id of a chapter, and keeps draw order, colours and camera placement.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/module.h"
#include "engine/scene_commands.h"
#include "platform/camera.h"
#include "platform/component.h"
#include "platform/material.h"
#include "platform/render_texture.h"
#include "platform/shader.h"
#include "resources/preload_queue.h"
#include "scene/layers.h"

namespace scene {

class FiniteCheck;

// Where a move ends: a position (in the coordinates object roots or the camera are placed in)
// and a scale.
struct Placement {
  float x = 0.0f;
  float y = 0.0f;
  float scale = 1.0f;
};

// An object id with the answer of its last lookup, good while the scene's set of objects stays
// the same: actions that run every frame look their object up through one.
struct ObjectLookup {
  ObjectLookup() = default;
  explicit ObjectLookup(std::string objectId) : id(std::move(objectId)) {}
  std::string id;
  SceneObject* object = nullptr;
  uint64_t generation = 0;
};

// Writes a placement into a move record's fields, keeping the record's own id.
template <class Move>
void SetPlacement(Move& move, Placement placement) {
  move.x = placement.x;
  move.y = placement.y;
  move.scale = placement.scale;
}

struct ObjectPlan {
  DescriptionPtr description;
  Variables variables;
  std::set<int32_t> nodeIds;
  std::vector<std::shared_ptr<engine::SetObjectVars>> setObjectVars;
  // Which object id the chapter adds first: objects are made in this order.
  size_t firstAdd = 0;
};

class Scene2D : public platform::Component,
                public engine::IModule,
                public engine::IInputHandler,
                public engine::IRenderable {
 public:
  Scene2D();
  ~Scene2D() override;

  // The scene the static set-up acts on: the first made, until it is destroyed.
  static Scene2D* Instance();

  // Set up by the app's scene before any data arrives.
  void SetRoot(platform::GameObject* root) { _root = root; }
  void SetCameras(platform::Camera* main, platform::Camera* imposterRender, platform::Camera* sceneRender);
  void SetObjectZSpacing(float spacing) { _objectZSpacing = spacing; }
  // The shader that fade transitions (and transitions whose own shader is missing) draw with.
  void SetObjectFadeShader(const platform::Shader* shader) { _objectFadeShader = shader; }
  // The shake's jitter comes from this generator; a fixed seed gives the same shake every run.
  void SetShakeSeed(uint32_t seed) { _shakeRandom.seed(seed); }

  static void SetCanvasSize(int32_t width, int32_t height);
  static void SetLayers(const std::vector<LayerDescription>* layers);
  // The scene data's form; null entries are skipped.
  static void SetLayers(const std::vector<std::shared_ptr<LayerDescription>>* layers);
  // `onDone`, when given, runs once the set is in place.
  static void SetDescriptions(const std::vector<DescriptionPtr>* descriptions, std::function<void()> onDone = {});

  // The loaders that particle and video commands preload with, set by those kinds when they
  // exist; without one such commands request nothing.
  static void SetParticlesLoader(resources::IPreloadQueue::LoaderFactory factory);
  static void SetVideoLoader(resources::IPreloadQueue::LoaderFactory factory);

  void BuildLayers(const std::vector<LayerDescription>* layers);
  void UpdateLayerProjections();
  void ReplaceDescriptions(const std::vector<DescriptionPtr>* descriptions, std::function<void()> onDone = {});

  // A new set for a scene holding objects: positions and scales of groups and anchors change in
  // place, any object whose description changed otherwise is rebuilt once its assets loaded.
  // `callback` runs when all is done (at once when nothing needs rebuilding).
  void LiveUpdateDescriptions(std::function<void()> callback);
  // True when the tree made from `before` now matches `after`; false when it must be rebuilt.
  bool PartialUpdate(Node* node, const NodeDescription* before, const NodeDescription* after);
  // Same type and the same JSON text of every field.
  static bool IsEqual(const NodeDescription& a, const NodeDescription& b);

  SceneObject* FindObject(std::string_view objectId);
  SceneObject* FindObject(ObjectLookup& lookup);
  DescriptionPtr FindDescription(std::string_view descriptionId) const;

  void OnEnable() override;
  void OnDisable() override;
  void SetActive(bool active) override;
  void Preload(const engine::CommandList& commands, resources::IPreloadQueue& queue) override;
  bool Apply(engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider& assets) override;
  void Begin(engine::Timeline& timeline, const engine::CommandList& commands,
             resources::IAssetProvider& assets) override;
  void UpdateModule(engine::Timeline& timeline, float dt) override;

  // The scene never holds taps back from other modules.
  bool IsBusy() override { return false; }
  // A press on an active object that has a click target jumps to it; the target is used up.
  bool OnInput(int32_t x, int32_t y, int32_t screenWidth, int32_t screenHeight) override;

  // Drag mode: a press grabs the front-most object under the pointer, which then follows it
  // until release; `callback` (may be empty) hears every new position.
  using DragCallback = std::function<void(const std::string& objectId, glm::vec2 position)>;
  static void StartObjectDragging(DragCallback callback);
  static void StopObjectDragging();
  // Screen pixels to canvas units through the first layer camera, ignoring the camera node.
  glm::vec2 ScreenToCanvas(glm::vec2 screen) const;

  int32_t GetDepth() override;
  void RenderTo(platform::RenderTexture* texture) override;
  void SetVisible(bool visible) override { SetActive(visible); }

  // What an AddObject command does when its time comes: fills the object from the description
  // (a missing one fills it with nothing), puts it in front and shows it. Nothing without the object.
  void AddObjectNow(std::string_view objectId, std::string_view descriptionId, resources::IAssetProvider& assets);

  // Null when the scene has no layer or node descriptions.
  std::optional<std::map<std::string, ObjectPlan>> PrepareObjects(const engine::CommandList& commands,
                                                                  resources::IPreloadQueue* queue);
  void UpdateDrawOrder();
  static void UpdateZORder(TransformNodeRuntime& root, float spacing);
  static void ApplyLayerColor(const SceneLayer& layer, const SceneObject& object);
  void ApplyLayerColor(const SceneLayer& layer);
  void ApplyLayerColor(const SceneObject& object);
  static glm::vec4 SaturateColor(glm::vec4 color, float amount);
  void SetCamera(glm::vec2 position, float scale);
  void InterpolateCamera(glm::vec2 fromPosition, float fromScale, glm::vec2 toPosition, float toScale, float t);
  // The movement kinds of an object transition at progress p (1: at rest).
  void MoveForTransition(SceneObject& object, engine::ObjectTransition::Type type, float p);
  engine::MoveObjectXY ResolveObjectPlacement(const engine::MoveObject& move);
  engine::MoveCameraXY ResolveCameraPlacement(const engine::MoveCamera& move);
  // The same without making records, for the actions that resolve every step.
  Placement ResolvePlacement(const engine::MoveObject& move);
  Placement ResolveViewPlacement(const engine::MoveCamera& move);
  // Node `anchor` of `target` (or its root), where object roots are placed; (0, 0, 1) without a target.
  Placement PlacementOn(SceneObject* target, std::string_view anchor);
  // The camera placement that centres it.
  Placement ViewOn(SceneObject* target, std::string_view anchor);
  glm::vec2 ScreenToWorld(float x, float y) const;
  // A new material of the named shader, or null when there is none; lookups are cached, misses too.
  std::shared_ptr<platform::Material> CreateMaterial(std::string_view shaderName);

  const std::vector<std::unique_ptr<SceneLayer>>& Layers() const { return _layers; }
  CameraNode* GetCameraNode() const { return _cameraNode.get(); }
  platform::Camera* ImposterCamera() const { return _imposterRenderCamera; }
  // Objects in the order they were made.
  const std::vector<std::pair<std::string, std::unique_ptr<SceneObject>>>* Objects() const {
    return _objects ? &*_objects : nullptr;
  }
  engine::MoveCameraXY& CameraPlacement() { return _cameraPlacement; }

 private:
  friend struct ParticlesCommand;  // adds the objects of particle effects
  friend struct VideoCommand;      // adds the objects of videos
  void DestroyObjects();
  // One frame of the scene: re-fit on a screen resize, then every object's step.
  void Step(float dt);
  void DragStep();
  // Anything that adds objects to or removes them from _objects calls this afterwards.
  void IndexObjects();
  // Uniform in [-|amount|, |amount|], bounds included; 0 for a non-finite amount.
  float ShakeOffset(float amount);
  // Schedules the object and camera commands; false for any other command.
  bool ApplyObjectCommand(engine::Timeline& timeline, const engine::CommandPtr& command,
                          resources::IAssetProvider& assets, FiniteCheck& finite);
  bool ApplyCameraCommand(engine::Timeline& timeline, const engine::CommandPtr& command, FiniteCheck& finite);

  struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  platform::GameObject* _root = nullptr;
  float _objectZSpacing = 1.0f;
  platform::Camera* _mainCamera = nullptr;
  platform::Camera* _imposterRenderCamera = nullptr;
  platform::Camera* _sceneRenderCamera = nullptr;
  std::optional<std::vector<std::pair<std::string, std::unique_ptr<SceneObject>>>> _objects;
  engine::MoveCameraXY _cameraPlacement;
  std::optional<std::unordered_map<std::string, DescriptionPtr>> _descriptions;
  std::vector<std::unique_ptr<SceneLayer>> _layers;
  std::optional<std::vector<LayerDescription>> _layerDescriptions;
  int32_t _screenWidth = 0;
  int32_t _screenHeight = 0;
  std::unique_ptr<CameraNode> _cameraNode;
  // _objects by id, for the actions that look their object up every step.
  std::unordered_map<std::string, SceneObject*, StringHash, std::equal_to<>> _objectIndex;
  uint64_t _objectsGeneration = 1;  // changes whenever _objectIndex does
  resources::IAssetProvider* _assets = nullptr;
  std::unordered_map<std::string, const platform::Shader*, StringHash, std::equal_to<>> _shaderCache;
  const platform::Shader* _objectFadeShader = nullptr;
  std::mt19937 _shakeRandom{std::random_device{}()};
  bool _dragEnabled = false;
  std::optional<std::string> _draggedObjectID;
  glm::vec2 _dragOffset{0.0f};
  DragCallback _dragCallback;
};

}  // namespace scene
