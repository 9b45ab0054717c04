/*
 * Builds the app's screens from layout files, one per frame, and then starts the main controller.
 * Setup prepares fonts, layout kinds, pointer routing and the screens' camera before the routine
 * runs, so that they are ready for the first screen. The routine holds only a weak reference to
 * the Init, so it ends by itself once the Init is gone; the destructor also stops it, then takes
 * down the controller before the screens.
 */
#include "app/app_init.h"

#include <system_error>

#include "app/minigames/jackpot.h"
#include "platform/camera.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/routine_runner.h"
#include "platform/ui/canvas.h"
#include "platform/ui/font.h"
#include "platform/ui/layout_file.h"
#include "platform/ui/pointer_router.h"
#include "platform/world.h"
#include "ui/built_in_resource_provider.h"
#include "platform/out_of_memory.h"

namespace app {
namespace {

// The app's screens (loading, menus, minigame) have a rendering layer and camera of their own,
// drawn after the story's UI: the header and the home button stay usable over the story's
// dialogs (the chapter-end menu among them), and an opened page covers the text box.
constexpr int ScreensLayer = 6;
constexpr float ScreensDepth = 20.0f;

void SetCameras(platform::GameObject& object, platform::Camera& camera) {
  object.SetLayer(ScreensLayer);
  if (auto* canvas = object.GetComponent<platform::ui::Canvas>()) canvas->SetCamera(&camera);
  for (platform::GameObject* child : object.Children()) SetCameras(*child, camera);
}

platform::Camera* ScreensCamera(platform::World& world, platform::Camera& story) {
  // Bit 6 (value 64) is taken out of the story camera's mask, so that the screens are drawn by
  // their own camera alone and not a second time.
  story.SetCullingMask(story.CullingMask() & ~(1u << ScreensLayer));
  platform::GameObject* eye = world.CreateObject("Screens Camera");
  eye->Local().position = story.Owner()->Local().position;
  auto* camera = eye->AddComponent<platform::Camera>();
  camera->SetDepth(ScreensDepth);
  // Only depth is cleared, so the story's picture stays visible wherever no screen covers it.
  camera->SetClearFlags(platform::CameraClearFlags::Depth);
  camera->SetCullingMask(1u << ScreensLayer);
  return camera;
}

}  // namespace

const std::vector<std::string>& Init::SceneFiles() {
  // The story screen makes its own view when a chapter starts.
  static const std::vector<std::string> files = {"loading.json", "menu.json", "jackpot.json"};
  return files;
}

std::unique_ptr<Init> Init::Setup(platform::World& world, platform::Camera* camera, AppServices& services,
                                  std::filesystem::path folder, AppMainController::Settings settings) {
  if (folder.empty()) folder = ui::BuiltInResourceProvider::DefaultRoot();
  std::unique_ptr<Init> init(new Init(services, std::move(settings)));
  const std::filesystem::path fonts = folder / "fonts.json";
  // A missing fonts file is no error, and the error code keeps a failed check from throwing.
  std::error_code exists;
  if (std::filesystem::exists(fonts, exists)) {
    std::string error;
    if (!platform::ui::FontLibrary::Instance().LoadFamilies(fonts, error)) platform::Log::Error("app", error);
  }
  ui::RegisterLayoutKinds();
  RegisterMinigameKinds();
  platform::GameObject* router = world.CreateObject("Pointer Router");
  router->AddComponent<platform::ui::PointerRouter>();
  init->_router = router;
  if (camera) init->_screensCamera = ScreensCamera(world, *camera);
  init->_routine = platform::RoutineRunner::Run(LoadScenes(init->_self, &world, camera, folder));
  return init;
}

Init::~Init() {
  platform::RoutineRunner::Stop(_routine);
  _controller.reset();
  for (auto& root : _roots) {
    if (platform::GameObject* object = root.Get()) object->Destroy();
  }
  if (platform::GameObject* router = _router.Get()) router->Destroy();
  if (platform::Camera* eye = _screensCamera.Get()) eye->Owner()->Destroy();
}

// A coroutine outlives the call that starts it, so the folder and the weak reference are taken by
// value; the world and the camera are plain pointers and must outlive the routine.
platform::Routine Init::LoadScenes(std::weak_ptr<Init*> self, platform::World* world, platform::Camera* camera,
                                   std::filesystem::path folder) {
  for (const std::string& name : SceneFiles()) {
    {
      // The lock sits in this inner block so that it is released before the wait. Held across it,
      // `_self` would stay alive after the Init is gone, and the next lock would yield a dangling
      // pointer.
      auto alive = self.lock();
      if (!alive) co_return;
      (*alive)->LoadScene(*world, (*alive)->_screensCamera.Get(), folder / name);
    }
    co_await platform::NextFrame{};
  }
  if (auto alive = self.lock()) (*alive)->Launch(camera);
}

bool Init::LoadScene(platform::World& world, platform::Camera* camera, const std::filesystem::path& file) {
  std::string error;
  std::unique_ptr<platform::ui::LayoutFile> layout = platform::ui::LayoutFile::Load(file, error);
  if (!layout) {
    platform::Log::Error("app", error);
    return false;
  }
  auto sprites = std::make_unique<ui::LayoutSprites>(std::make_shared<ui::BuiltInResourceProvider>(file.parent_path()));
  platform::GameObject* root = layout->Instantiate(world, nullptr, sprites->Source(), error);
  if (!root) {
    platform::Log::Error("app", error);
    return false;
  }
  if (camera) SetCameras(*root, *camera);
  _sprites.push_back(std::move(sprites));
  _roots.emplace_back(root);
  return true;
}

void Init::Launch(platform::Camera* camera) {
  InitializeOnlineServices::Start();
  // Made only after the last screen: its constructor already begins the start sequence, whose
  // messages go to the loading screen.
  _controller = std::make_unique<AppMainController>(_services, _settings);
  _controller->SetCamera(camera);
}

void InitializeOnlineServices::Start() {
  // A second call does nothing until Reset puts the state back.
  if (_state != State::Uninitialized) return;
  _state = State::Initializing;
  try {
    // No online services on this platform: the null service is ready at once.
    _state = State::Initialized;
  } catch (const std::exception& error) {
    platform::RethrowOutOfMemory();
    platform::Log::Error("app", std::string("Online services: ") + error.what());
  }
}

}  // namespace app
