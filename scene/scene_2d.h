#pragma once

// The layered 2D scene: builds layers and a camera node from the scene data, makes one object
// per object id of a chapter, and keeps draw order, colours and camera placement.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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
#include "platform/render_texture.h"
#include "resources/preload_queue.h"
#include "scene/layers.h"

namespace scene {

struct ObjectPlan {
  DescriptionPtr description;
  Variables variables;
  std::set<int32_t> nodeIds;
  std::vector<std::shared_ptr<engine::SetObjectVars>> setObjectVars;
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

  SceneObject* FindObject(std::string_view objectId);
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
  // Object clicks and dragging come with scene input; until then no tap is taken.
  bool OnInput(int32_t, int32_t, int32_t, int32_t) override { return false; }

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
  engine::MoveObjectXY ResolveObjectPlacement(const engine::MoveObject& move);
  engine::MoveCameraXY ResolveCameraPlacement(const engine::MoveCamera& move);
  glm::vec2 ScreenToWorld(float x, float y) const;

  const std::vector<std::unique_ptr<SceneLayer>>& Layers() const { return _layers; }
  CameraNode* GetCameraNode() const { return _cameraNode.get(); }
  // Objects in the order they were made.
  const std::vector<std::pair<std::string, std::unique_ptr<SceneObject>>>* Objects() const {
    return _objects ? &*_objects : nullptr;
  }
  engine::MoveCameraXY& CameraPlacement() { return _cameraPlacement; }

 private:
  friend struct ParticlesCommand;  // adds the objects of particle effects
  void DestroyObjects();
  // One frame of the scene: re-fit on a screen resize, then every object's step.
  void Step(float dt);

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
};

}  // namespace scene
