#pragma once

#include <memory>
#include <string>

#include "platform/handle.h"

namespace platform {
class AudioSystem;
class Camera;
class GameObject;
class World;
}  // namespace platform

namespace commands {
class Content;
class IContentListener;
class TextLogModule;
}  // namespace commands

namespace engine {
struct Scene2DData;
}

namespace scene {
class Scene2D;
}

namespace ui {
class GameUIController;
class GameUIListener;
}  // namespace ui

namespace app {

class VideoMasterVolume;

// The story screen: the script engine with the modules a chapter needs (the in-game UI's content
// module, audio, flow, QTE, the text log) and the 2D scene with its cameras, over the game UI
// layout of data/ui. One at a time; its objects go with it.
class StoryScreen {
 public:
  struct Options {
    bool engine = true;  // false: another view's engine plays (its modules find it once it exists)
    bool scene = true;   // false: another view shows the scene
    bool repeatable = false;  // fixed random draws, for frame-exact runs
  };

  // None, with the reason in `error`, when the layout or its fonts cannot be read or another
  // scene already shows. `camera` is the main camera the scene is fitted to (needed with a scene).
  static std::unique_ptr<StoryScreen> Open(platform::World& world, platform::Camera* camera, const Options& options,
                                           std::string& error);
  ~StoryScreen();
  StoryScreen(const StoryScreen&) = delete;
  StoryScreen& operator=(const StoryScreen&) = delete;

  // The listeners of the story and of the screen; null for none. They must outlive the screen
  // or be replaced first.
  void SetListeners(commands::IContentListener* story, ui::GameUIListener* screen);
  // The scene the chapters play on: its canvas, layers and descriptions (kept while shown).
  void ShowScene(std::shared_ptr<const engine::Scene2DData> data);

  ui::GameUIController& Controller() const { return *_controller; }
  commands::TextLogModule& Log() const { return *_log; }
  scene::Scene2D* Scene() const { return _scene; }
  platform::GameObject* Screen() const;

 private:
  StoryScreen() = default;

  std::unique_ptr<platform::AudioSystem> _audio;  // only when none was open
  std::unique_ptr<VideoMasterVolume> _videoVolume;
  std::unique_ptr<commands::TextLogModule> _log;
  std::unique_ptr<ui::GameUIController> _controller;
  std::shared_ptr<const engine::Scene2DData> _sceneData;
  scene::Scene2D* _scene = nullptr;
  platform::Handle<platform::GameObject> _screen;
  platform::Handle<platform::GameObject> _modules;  // content, audio, flow, QTE, pointer router
  platform::Handle<platform::GameObject> _sceneObject;
  platform::Handle<platform::GameObject> _engine;
};

}  // namespace app
