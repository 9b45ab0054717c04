/*
 * Builds the story screen in one call, Open, and takes it down in the destructor. Open loads the
 * fonts and the layout, adds the scene if asked, then the command modules and their audio sources,
 * and the engine last. World objects are kept through handles, while the log, the controller and
 * the video volume belong to the screen and are lent out as plain pointers. Listeners and scene
 * data are supplied afterwards, through SetListeners and ShowScene.
 */
#include "app/story_screen.h"

#include <system_error>
#include <utility>

#include "app/scene_view.h"
#include "app/video_master_volume.h"
#include "commands/audio.h"
#include "commands/content.h"
#include "commands/general.h"
#include "commands/qte.h"
#include "commands/text_log_module.h"
#include "engine/engine.h"
#include "engine/scene_data.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/camera.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/ui/font.h"
#include "platform/ui/pointer_router.h"
#include "platform/world.h"
#include "scene/scene_2d.h"
#include "ui/built_in_resource_provider.h"
#include "ui/game_ui_controller.h"
#include "ui/game_ui_view.h"

namespace app {

namespace {

// The audio module's master attenuation, as the game settings' main volume sets it.
constexpr const char* MasterParameter = "MasterVolume";
// The game UI's own rendering layer: its camera draws only the UI, the scene's cameras never do.
constexpr int UiLayer = 5;

// Sets the layer on the object itself and on its whole subtree. Objects added below it later are
// not reached by this walk.
void SetLayerBelow(platform::GameObject& object, int layer) {
  object.SetLayer(layer);
  for (platform::GameObject* child : object.Children()) {
    if (child) SetLayerBelow(*child, layer);
  }
}

}  // namespace

std::unique_ptr<StoryScreen> StoryScreen::Open(platform::World& world, platform::Camera* camera,
                                               const Options& options, std::string& error) {
  // Tested before anything is created, so this failure leaves the world untouched.
  if (options.scene && !camera) {
    error = "the story scene needs a camera";
    return nullptr;
  }
  const std::filesystem::path data = ui::BuiltInResourceProvider::DefaultRoot();
  std::error_code exists;
  // Without a fonts.json the opening goes on; one that exists but fails to load stops it. The
  // error_code overload reports trouble without throwing.
  if (std::filesystem::exists(data / "fonts.json", exists) &&
      !platform::ui::FontLibrary::Instance().LoadFamilies(data / "fonts.json", error)) {
    return nullptr;
  }
  // From here on an early return runs the destructor, which destroys what the handles already
  // name; each object is therefore stored as soon as it is made.
  std::unique_ptr<StoryScreen> screen(new StoryScreen());
  ui::GameUIView* view = ui::GameUIView::Open(world, data / "game.json", error);
  if (!view) return nullptr;
  screen->_screen = view->Owner();
  SetLayerBelow(*view->Owner(), UiLayer);
  view->UiCamera().SetCullingMask(1u << UiLayer);
  // 1u << 5 is 32: the UI camera's mask is that single bit, and the given camera loses the same
  // bit but keeps its others.
  if (camera) camera->SetCullingMask(camera->CullingMask() & ~(1u << UiLayer));

  if (options.scene) {
    const StoryScene made = CreateStoryScene(world, *camera, options.repeatable);
    if (!made.scene) {
      error = "another scene is already showing";
      return nullptr;
    }
    screen->_sceneObject = made.object;
    screen->_scene = made.scene;
  }

  screen->_controller = std::make_unique<ui::GameUIController>();
  screen->_log = std::make_unique<commands::TextLogModule>();
  // The engine gets a plain pointer, so the destructor has to unregister the module before _log is
  // freed.
  engine::Engine::RegisterModule(screen->_log.get(), false, 0);

  platform::GameObject* modules = world.CreateObject("Story Modules");
  screen->_modules = modules;
  world.CreateObject("Content", modules)->AddComponent<commands::Content>();
  world.CreateObject("Flow", modules)->AddComponent<commands::General>();
  world.CreateObject("QTE", modules)->AddComponent<commands::QTE>();
  world.CreateObject("Pointer Router", modules)->AddComponent<platform::ui::PointerRouter>();

  // An audio system that is already open is used but not owned. One opened here belongs to this
  // screen and closes with it.
  if (!platform::AudioSystem::Current()) {
    screen->_audio = platform::AudioSystem::Open({});
    if (!screen->_audio) platform::Log::Warning("app", "no sound output: the story plays silent");
  }
  commands::Audio::Setup setup;
  platform::GameObject* audio = world.CreateObject("Audio", modules);
  setup.ambient = world.CreateObject("Ambient", audio)->AddComponent<platform::AudioSource>();
  setup.bgm = world.CreateObject("BGM", audio)->AddComponent<platform::AudioSource>();
  setup.sfx = world.CreateObject("SFX", audio)->AddComponent<platform::AudioSource>();
  setup.voice = world.CreateObject("Voice", audio)->AddComponent<platform::AudioSource>();
  if (platform::AudioSystem* system = platform::AudioSystem::Current()) {
    platform::AudioMixer& mixer = system->Mixer();
    // Another story screen may have exposed it already.
    if (mixer.GetFloat(MasterParameter) || mixer.ExposeAttenuation(mixer.Master(), MasterParameter)) {
      setup.mixer = &mixer;
      setup.mixerMaster = MasterParameter;
    }
  }
  screen->_videoVolume = std::make_unique<VideoMasterVolume>();
  setup.video = screen->_videoVolume.get();
  audio->AddComponent<commands::Audio>(setup);

  // The engine object is created after the modules and outside their parent, so it needs its own
  // handle and its own Destroy.
  if (options.engine) {
    platform::GameObject* engineObject = world.CreateObject("Engine");
    engineObject->AddComponent<engine::Engine>();
    screen->_engine = engineObject;
  }
  return screen;
}

// Listeners are cleared first, so that they are not called during the teardown. The null tests
// cover an Open that stopped before the controller or the log was made.
StoryScreen::~StoryScreen() {
  commands::Content::SetListener(nullptr);
  if (_controller) _controller->SetListener(nullptr);
  if (_log) engine::Engine::UnregisterModule(_log.get());
  _controller.reset();
  // The engine goes before the modules it plays through. A handle whose object is already gone
  // gives null and is skipped.
  for (platform::GameObject* object : {_engine.Get(), _modules.Get(), _sceneObject.Get(), _screen.Get()}) {
    if (object) object->Destroy();
  }
}

// The content listener is set through a static call and is not tied to this screen; the other one
// belongs to this screen's controller.
void StoryScreen::SetListeners(commands::IContentListener* story, ui::GameUIListener* screen) {
  commands::Content::SetListener(story);
  _controller->SetListener(screen);
}

platform::GameObject* StoryScreen::Screen() const { return _screen.Get(); }

void StoryScreen::ShowScene(std::shared_ptr<const engine::Scene2DData> data) {
  // Null data leaves the scene as it is, and a screen opened without a scene ignores the call.
  if (!_scene || !data) return;
  _sceneData = std::move(data);
  scene::Scene2D::SetCanvasSize(_sceneData->width, _sceneData->height);
  // The scene receives pointers into the shared data, so _sceneData must hold its share for as
  // long as they are in use.
  scene::Scene2D::SetLayers(&_sceneData->layers);
  scene::Scene2D::SetDescriptions(&_sceneData->descriptions);
}

}  // namespace app
