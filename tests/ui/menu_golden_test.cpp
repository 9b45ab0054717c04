// The menu and loading layouts drawn against their golden pictures.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "golden.h"
#include "platform/camera.h"
#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/ui/canvas.h"
#include "platform/ui/font.h"
#include "platform/ui/layout_file.h"
#include "platform/world.h"
#include "ui/built_in_resource_provider.h"
#include "ui/i18n_text.h"
#include "ui/layout_sprites.h"
#include "ui/menu/loading_ui.h"
#include "ui/menu/menu_modal_ui.h"
#include "ui/menu/menu_ui.h"

namespace {

using platform::GameObject;
using namespace ui::menu;

const std::filesystem::path DataDir = NARRIO_UI_DATA;

// Builds a layout, lets `arrange` set it up, draws three frames and compares the screen.
void ExpectGolden(const char* layout, const char* golden, const std::function<void(GameObject&)>& arrange) {
  platform::Display* display = ui_testing::GoldenDisplay();
  // The skip returns from this function only. It ends the test as well because each test here does
  // nothing after calling ExpectGolden.
  if (!display) GTEST_SKIP() << "no headless GL ES 3 context";
  ui::I18nText::Reset();
  // The pictures are of the layouts as a user reads them: their keys in the built-in texts.
  ui::I18nText::SetI18N(ui::BuiltInLayoutTable());
  LoadingUI::ResetFlags();
  std::string error;
  ASSERT_TRUE(platform::ui::FontLibrary::Instance().LoadFamilies(DataDir / "fonts.json", error)) << error;
  ui::RegisterLayoutKinds();
  auto file = platform::ui::LayoutFile::Load(DataDir / layout, error);
  ASSERT_TRUE(file) << error;
  platform::World world;
  GameObject* eye = world.CreateObject("Main Camera");
  eye->Local().position = {0.0f, 0.0f, -10.0f};
  auto* camera = eye->AddComponent<platform::Camera>();
  // 360 is half of GoldenHeight, 720 / 2, so the two numbers belong together.
  camera->SetOrthographicSize(360.0f);
  camera->SetBackgroundColor({0.06f, 0.06f, 0.09f, 1.0f});
  ui::LayoutSprites sprites(std::make_shared<ui::BuiltInResourceProvider>(DataDir));
  GameObject* root = file->Instantiate(world, nullptr, sprites.Source(), error);
  ASSERT_TRUE(root) << error;
  root->GetComponent<platform::ui::Canvas>()->SetCamera(camera);
  // Drawing hangs on the step: each world.Step below renders one frame to the display, and without
  // this hook ReadScreen would have no picture of the layout to return.
  world.SetRenderHook([&] { platform::Graphics::RenderFrame(world); });
  // The layout gets one frame before it is arranged, and three more afterwards, so that changes
  // which take effect during a step are settled when the screen is read.
  world.Step(1.0 / 30.0);
  arrange(*root);
  for (int i = 0; i < 3; ++i) world.Step(1.0 / 30.0);
  ui_testing::ExpectMatchesGolden(display->ReadScreen(), golden);
  root->Destroy();
  world.Step(1.0 / 30.0);
  LoadingUI::ResetFlags();
  ui::I18nText::Reset();
}

// Usable only with a layout whose root carries a MenuUI, which is why the loading screen test does
// not call it.
MenuUI& Menu(GameObject& root) { return *root.GetComponent<MenuUI>(); }

TEST(MenuGolden, MainMenuWithABadge) {
  ExpectGolden("menu.json", "menu-main.png", [](GameObject& root) {
    Menu(root).ShowMainMenu();
    // The shop button gets an action and a badge. The Minigame button gets no action, which takes
    // it out of the picture.
    Menu(root).SetMainMenuButton(MainMenuUI::ButtonID::Shop, [] {}, true);
    Menu(root).SetMainMenuButton(MainMenuUI::ButtonID::Minigame, nullptr, false);
  });
}

TEST(MenuGolden, SettingsPage) {
  ExpectGolden("menu.json", "menu-settings.png", [](GameObject& root) {
    Menu(root).ShowGeneralSettings();
    Menu(root).SetUserId("1234567");
    // The callbacks are empty because only the slider positions are drawn; the two values differ
    // so that swapped rows would show.
    Menu(root).SetSlider(SliderID::MainVolume, 0.8f, [](float) {});
    Menu(root).SetSlider(SliderID::AutoModeSpeed, 0.3f, [](float) {});
  });
}

TEST(MenuGolden, FourSeasonsInTheScrollView) {
  ExpectGolden("menu.json", "menu-seasons.png", [](GameObject& root) {
    Menu(root).ShowSeasons(true);
    std::vector<SeasonEntry> seasons;
    // Four entries are one more than the fixed area takes, which brings in the scroll view. Their
    // ids run from s1 to s4, so the second tile is drawn as selected.
    for (int i = 1; i <= 4; ++i) seasons.push_back({"s" + std::to_string(i), "Season " + std::to_string(i), nullptr, [] {}});
    Menu(root).SetSeasons(seasons);
    Menu(root).SelectSeason("s2");
  });
}

TEST(MenuGolden, NameDialog) {
  ExpectGolden("menu.json", "menu-name.png", [](GameObject& root) {
    auto* modal = platform::ui::FindByPath(&root, "Modal")->GetComponent<MenuModalUI>();
    // The dialog is closable here, so its close controls are part of the picture, and the name
    // field starts with a text.
    modal->ShowNameInput("INPUT_NAME_MESSAGE", "Aiko", 10, true, [](std::optional<std::string>) {});
  });
}

TEST(MenuGolden, LoadingScreenWithItsSize) {
  ExpectGolden("loading.json", "loading.png", [](GameObject&) {
    LoadingUI::SetVersion("1.0.0");
    // Both sizes are in KiB, so the label reads "1.5MB / 10MB".
    LoadingUI::SetDataSize(1536, 10240);
    LoadingUI::SetProgress(0.15f);
  });
}

}  // namespace
