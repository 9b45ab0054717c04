#pragma once

#include <filesystem>
#include <memory>

#include "engine/scene_data.h"
#include "engine/timeline.h"
#include "platform/handle.h"
#include "resources/resource_set.h"

namespace platform {
class Camera;
class GameObject;
class World;
}  // namespace platform

namespace scene {
class Scene2D;
}

namespace app {

struct StoryScene {
  platform::GameObject* object = nullptr;  // the scene with its node kinds and cameras
  scene::Scene2D* scene = nullptr;
};

// The story scene on `camera`: every node kind, the root, the snapshot, capture and transition
// cameras and the armatures' hit camera. Empty, with an error logged, when another scene shows.
// `repeatable` fixes the scene's random draws.
StoryScene CreateStoryScene(platform::World& world, platform::Camera& camera, bool repeatable);

// A scene data file shown on its own, as a chapter would show it once every description had been
// added as an object of the same id: the story scene with its node kinds, its layers fitted to
// `camera`, the camera at rest. Files the scene names are read from the data file's folder,
// which becomes the current resource provider.
class SceneView {
 public:
  // Null, with an error logged, when the file is not readable scene data (or the chapter, when
  // one is given, is not a readable chapter). With a chapter, the chapter is played on the scene
  // by a script engine of its own instead; `repeatable` fixes the scene's random draws.
  static std::unique_ptr<SceneView> Open(platform::World& world, platform::Camera& camera,
                                         const std::filesystem::path& file, const std::filesystem::path& chapter = {},
                                         bool repeatable = false);
  ~SceneView();
  SceneView(const SceneView&) = delete;
  SceneView& operator=(const SceneView&) = delete;

  scene::Scene2D* Scene() const { return _scene; }
  const engine::Scene2DData& Data() const { return *_data; }

 private:
  SceneView() = default;

  platform::Handle<platform::GameObject> _object;  // the scene, its node kinds and its root
  scene::Scene2D* _scene = nullptr;
  std::unique_ptr<engine::Scene2DData> _data;
  platform::Handle<platform::GameObject> _engineObject;
  resources::ResourceSet _assets;
  engine::Timeline _timeline;
};

}  // namespace app
