/*
 * Shows one layout file on its own. Open makes the font families, layout kinds and texts ready,
 * loads and instantiates the file, points its canvases at the camera and adds a pointer router.
 * The view keeps handles to the tree's root and to the router, and its destructor destroys both
 * objects.
 */
#include "app/ui_view.h"

#include <system_error>

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/ui/canvas.h"
#include "platform/ui/font.h"
#include "platform/ui/layout_file.h"
#include "platform/ui/pointer_router.h"
#include "platform/world.h"
#include "app/minigames/jackpot.h"
#include "ui/built_in_resource_provider.h"
#include "ui/i18n_text.h"

namespace app {
namespace {

// Visits the whole subtree: an object without a canvas is passed over, but its children are still
// searched.
void SetCameras(platform::GameObject& object, platform::Camera& camera) {
  if (auto* canvas = object.GetComponent<platform::ui::Canvas>()) canvas->SetCamera(&camera);
  for (platform::GameObject* child : object.Children()) SetCameras(*child, camera);
}

}  // namespace

UiView::~UiView() {
  // A view dropped by Open because the tree could not be built has no root or router yet, hence
  // the checks.
  if (platform::GameObject* root = _root.Get()) root->Destroy();
  if (platform::GameObject* router = _router.Get()) router->Destroy();
}

std::unique_ptr<UiView> UiView::Open(platform::World& world, platform::Camera& camera,
                                     const std::filesystem::path& file, std::string& error) {
  const std::filesystem::path fonts = ui::BuiltInResourceProvider::DefaultRoot() / "fonts.json";
  std::error_code exists;
  // A missing "fonts.json" is skipped, while one that is there but does not load ends Open.
  if (std::filesystem::exists(fonts, exists)) {
    std::string fontError;
    if (!platform::ui::FontLibrary::Instance().LoadFamilies(fonts, fontError)) {
      error = fontError;
      return nullptr;
    }
  }
  ui::RegisterLayoutKinds();
  RegisterMinigameKinds();
  // Shown alone, a layout has no drama's table: its keys read the built-in English texts.
  if (!ui::I18nText::HasTable()) ui::I18nText::SetI18N(ui::BuiltInLayoutTable());
  std::unique_ptr<platform::ui::LayoutFile> layout = platform::ui::LayoutFile::Load(file, error);
  if (!layout) return nullptr;
  std::unique_ptr<UiView> view(new UiView());
  // A bare file name has no parent path, so its sprites come from ".".
  view->_sprites = std::make_unique<ui::LayoutSprites>(
      std::make_shared<ui::BuiltInResourceProvider>(file.has_parent_path() ? file.parent_path() : "."));
  platform::GameObject* root = layout->Instantiate(world, nullptr, view->_sprites->Source(), error);
  if (!root) return nullptr;
  SetCameras(*root, camera);
  view->_root = root;
  platform::GameObject* router = world.CreateObject("Pointer Router");
  router->AddComponent<platform::ui::PointerRouter>();
  view->_router = router;
  return view;
}

}  // namespace app
