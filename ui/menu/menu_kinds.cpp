/*
 * Ties the names used in layout files to the menu's components. A kind is registered with the keys
 * it accepts and a builder that adds its component to the object being built and reads those keys
 * from the JSON node. Work that needs other parts of the tree is queued with build.Later and
 * reports trouble through build.Fail. Tile templates are not built along with their page: their
 * JSON is copied into a factory that builds a tile under a given parent. RegisterLayoutKinds has
 * to run before a layout naming one of these kinds is built.
 */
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
#include "ui/menu/shop_ui.h"

namespace ui::menu {
namespace {

// For components that take nothing from the layout: the key list is empty and the node is ignored.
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
               // The step runs later, so the stack is held by a handle, and a component gone by
               // then is skipped without an error. build is captured by reference and must still
               // be alive when the queued steps run.
               build.Later([&build, stack] {
                 std::string error;
                 if (T* s = stack.Get(); s && !s->Bind(error)) build.Fail(error);
               });
             }});
}

// A tile template kept as its description; each copy is built from it.
ShopUI::TileFactory TileFactoryOf(const nlohmann::json& item, const platform::ui::SpriteSource& sprites) {
  // Item and sprites are captured by value, so the factory stays usable after the layout node and
  // the build are gone.
  return [item, sprites](platform::GameObject& parent) -> platform::GameObject* {
    std::string error;
    platform::GameObject* made = platform::ui::LayoutFile::InstantiateDescription(
        item, "shop tile", "(item)", parent.GetWorld(), &parent, sprites, true, error);
    // A tile that cannot be built is logged and comes back as null, which the caller has to
    // expect.
    if (!made) platform::Log::Error("ui", error);
    return made;
  };
}

// "shopUI": the four tile templates, the icon sprites by name and the path of the header.
void RegisterShopKind() {
  using platform::ui::LayoutValue;
  // Static, so the builder below can read it without a capture. A key added here has to be
  // declared in the key list too.
  static const std::pair<const char*, ShopUI::Template> templates[] = {
      {"rubyItem", ShopUI::Template::RubyItem},
      {"ticketItem", ShopUI::Template::TicketItem},
      {"rubyExchangeItem", ShopUI::Template::RubyExchangeItem},
      {"ticketExchangeItem", ShopUI::Template::TicketExchangeItem},
  };
  platform::ui::RegisterKind(
      "shopUI",
      {{{"rubyItem", LayoutValue::Node, {}},
        {"ticketItem", LayoutValue::Node, {}},
        {"rubyExchangeItem", LayoutValue::Node, {}},
        {"ticketExchangeItem", LayoutValue::Node, {}},
        {"rubyIcons", LayoutValue::TextList, {}},
        {"ticketIcons", LayoutValue::TextList, {}},
        {"header", LayoutValue::Path, {}}},
       [](platform::GameObject& object, const nlohmann::json& node, platform::ui::LayoutBuild& build) {
         auto* page = object.AddComponent<ShopUI>();
         for (const auto& [key, which] : templates) {
           if (node.contains(key)) page->SetTemplate(which, TileFactoryOf(node[key], build.Sprites()));
         }
         // Slot 0 is ruby and slot 1 is ticket, in iconKeys and in the SetIcons arguments alike;
         // the three have to change together.
         std::vector<platform::Sprite> icons[2];
         const char* const iconKeys[] = {"rubyIcons", "ticketIcons"};
         for (int i = 0; i < 2; ++i) {
           if (!node.contains(iconKeys[i])) continue;
           for (const auto& name : node[iconKeys[i]]) {
             // A name without a sprite adds no entry, so later icons move up: with "a", "b", "c"
             // and no sprite for "b", "c" lands at index 1.
             if (auto sprite = build.FindSprite(name.get<std::string>())) icons[i].push_back(*sprite);
           }
         }
         page->SetIcons(std::move(icons[0]), std::move(icons[1]));
         // The header is optional, and this return ends the builder, so steps that do not depend
         // on it belong above.
         if (!node.contains("header")) return;
         platform::Handle<ShopUI> self(page);
         platform::Handle<platform::GameObject> owner(&object);
         const std::string path = node["header"].get<std::string>();
         // The path may lead to an object built after this one, so it is resolved in a queued
         // step. Both handles are checked there because the page or its object may have gone in
         // between.
         build.Later([&build, self, owner, path] {
           if (!self.Get() || !owner.Get()) return;
           platform::GameObject* found = build.Resolve(*owner.Get(), path);
           ShopHeaderUI* header = found ? found->GetComponent<ShopHeaderUI>() : nullptr;
           if (!header) {
             build.Fail("\"header\": " + path + " is no shop header");
             return;
           }
           self->SetHeader(header);
         });
       }});
}

}  // namespace

void RegisterLayoutKinds() {
  Stack<MenuModalUI>("menuModalUI");
  Stack<LoadingModalUI>("loadingModalUI");
  Plain<MenuUI>("menuUI");
  Plain<MainMenuUI>("mainMenuUI");
  Plain<ShopHeaderUI>("shopHeaderUI");
  Plain<ShopEarnPointsUI>("shopEarnPointsUI");
  // The currency is written after AddComponent has returned, so code that runs inside AddComponent
  // cannot see it yet.
  platform::ui::RegisterKind(
      "shopItemUI", {{{"currency", platform::ui::LayoutValue::Text, {}}},
                     [](platform::GameObject& object, const nlohmann::json& node, platform::ui::LayoutBuild&) {
                       object.AddComponent<ShopItemUI>()->_currency =
                           platform::ui::LayoutBuild::Get<std::string>(node, "currency", "");
                     }});
  platform::ui::RegisterKind(
      "shopHotDealUI", {{{"currency", platform::ui::LayoutValue::Text, {}}},
                        [](platform::GameObject& object, const nlohmann::json& node, platform::ui::LayoutBuild&) {
                          object.AddComponent<ShopHotDealUI>()->_currency =
                              platform::ui::LayoutBuild::Get<std::string>(node, "currency", "");
                        }});
  RegisterShopKind();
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
         // Without an "item" the page simply gets no tile factory.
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
