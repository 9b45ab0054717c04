#include "ui/menu/menu_kinds.h"

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/ui/layout_file.h"
#include "ui/menu/countdown_label_ui.h"
#include "ui/menu/loading_ui.h"
#include "ui/menu/menu_modal_ui.h"
#include "ui/menu/menu_ui.h"
#include "ui/menu/season_selection_ui.h"
#include "ui/menu/settings_ui.h"

namespace ui::menu {
namespace {

template <class T>
void Plain(const char* name) {
  platform::ui::RegisterKind(
      name, {{}, [](platform::GameObject& object, const nlohmann::json&, platform::ui::LayoutBuild&) {
               object.AddComponent<T>();
             }});
}

// A dialog stack finds its views when the whole tree stands; a missing one fails the build.
template <class T>
void Stack(const char* name) {
  platform::ui::RegisterKind(
      name, {{}, [](platform::GameObject& object, const nlohmann::json&, platform::ui::LayoutBuild& build) {
               platform::Handle<T> stack(object.AddComponent<T>());
               build.Later([&build, stack] {
                 std::string error;
                 if (T* s = stack.Get(); s && !s->Bind(error)) build.Fail(error);
               });
             }});
}

}  // namespace

void RegisterLayoutKinds() {
  Stack<MenuModalUI>("menuModalUI");
  Stack<LoadingModalUI>("loadingModalUI");
  Plain<MenuUI>("menuUI");
  Plain<MainMenuUI>("mainMenuUI");
  Plain<ShopUI>("shopUI");
  Plain<ShopHeaderUI>("shopHeaderUI");
  Plain<GameSettingsUI>("gameSettingsUI");
  Plain<UserSettingsUI>("userSettingsUI");
  Plain<GeneralSettingsUI>("generalSettingsUI");
  Plain<SeasonItemUI>("seasonItemUI");
  Plain<CountdownLabelUI>("countdownLabelUI");
  Plain<VideoAdsBtnUI>("videoAdsBtnUI");
  Plain<LoadingUI>("loadingUI");
  Plain<LoadingScreenUI>("loadingScreenUI");
  platform::ui::RegisterKind(
      "seasonSelectionUI",
      {{{"item", platform::ui::LayoutValue::Node, {}}},
       [](platform::GameObject& object, const nlohmann::json& node, platform::ui::LayoutBuild& build) {
         auto* page = object.AddComponent<SeasonSelectionUI>();
         if (!node.contains("item")) return;
         const platform::ui::SpriteSource sprites = build.Sprites();
         const nlohmann::json item = node["item"];
         page->SetTileFactory([item, sprites](platform::GameObject& parent) -> platform::GameObject* {
           std::string error;
           platform::GameObject* made = platform::ui::LayoutFile::InstantiateDescription(
               item, "season tile", "(item)", parent.GetWorld(), &parent, sprites, true, error);
           if (!made) platform::Log::Error("ui", error);
           return made;
         });
       }});
}

}  // namespace ui::menu
