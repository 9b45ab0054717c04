#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_main_controller.h"
#include "app/app_services.h"
#include "platform/handle.h"
#include "platform/routine.h"
#include "ui/layout_sprites.h"

namespace platform {
class Camera;
class GameObject;
class World;
}  // namespace platform

namespace app {

// The app's screens, made one per frame from the layout files of the UI folder, then the one
// main controller. It owns both; destroy it before the world and the services.
class Init {
 public:
  // The files in the order they are made: the loading screen first, so that it shows while the
  // others load.
  static const std::vector<std::string>& SceneFiles();

  // Starts making the screens from `folder` (the built-in UI folder when empty), drawn by a camera
  // of their own over `camera`'s story (none: the canvases keep theirs); the controller follows
  // the last one and plays the story on `camera`. A screen that cannot be made is logged and left out.
  static std::unique_ptr<Init> Setup(platform::World& world, platform::Camera* camera, AppServices& services,
                                     std::filesystem::path folder = {},
                                     AppMainController::Settings settings = AppMainController::Settings::Load());
  ~Init();
  Init(const Init&) = delete;
  Init& operator=(const Init&) = delete;

  AppMainController* Controller() const { return _controller.get(); }
  // How many screens have been made so far.
  size_t LoadedScenes() const { return _roots.size(); }

 private:
  Init(AppServices& services, AppMainController::Settings settings) : _services(services), _settings(std::move(settings)) {}
  static platform::Routine LoadScenes(std::weak_ptr<Init*> self, platform::World* world, platform::Camera* camera,
                                      std::filesystem::path folder);
  bool LoadScene(platform::World& world, platform::Camera* camera, const std::filesystem::path& file);
  void Launch(platform::Camera* camera);

  AppServices& _services;
  AppMainController::Settings _settings;
  std::vector<std::unique_ptr<ui::LayoutSprites>> _sprites;
  std::vector<platform::Handle<platform::GameObject>> _roots;
  platform::Handle<platform::GameObject> _router;
  platform::Handle<platform::Camera> _screensCamera;
  platform::RoutineHandle _routine;
  std::unique_ptr<AppMainController> _controller;
  std::shared_ptr<Init*> _self = std::make_shared<Init*>(this);
};

// Starts the engine's online services once; there are none on this platform, so it only logs
// a failure of the null service.
class InitializeOnlineServices {
 public:
  enum class State { Uninitialized, Initializing, Initialized };
  static State GetState() { return _state; }
  static void Start();
  static void Reset() { _state = State::Uninitialized; }

 private:
  static inline State _state = State::Uninitialized;
};

}  // namespace app
