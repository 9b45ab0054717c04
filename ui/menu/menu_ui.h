#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/game_object.h"
#include "platform/handle.h"
#include "platform/ui/label.h"
#include "platform/ui/rect_transform.h"
#include "ui/menu/countdown_label_ui.h"
#include "ui/menu/season_selection_ui.h"
#include "ui/menu/settings_ui.h"
#include "ui/menu/shop_ui.h"

namespace platform {
class GameObject;
namespace ui {
class Label;
}
}  // namespace platform

namespace ui::menu {


// What the menu needs of its dialog stack: the back key and the exit question.
class MenuDialogs {
 public:
  virtual ~MenuDialogs() = default;
  virtual bool HasModals() const = 0;
  virtual bool TryCloseTopmost() = 0;
  virtual void ShowConfirm(const std::optional<std::string>& title, const std::string& message,
                           std::function<void(bool)> action) = 0;
};

// The main-menu page: buttons found by name ("Btn" + id) among the children of "Content", each
// with an optional "Badge" child.
class MainMenuUI final : public platform::Component {
 public:
  enum class ButtonID : int {
    Restart = 0, Seasons, Shop, Profile, Settings, Minigame, MoreStories, Facebook, Twitter, Instagram, VKGroup,
  };
  static const char* NameOf(ButtonID id);

  void Awake() override;
  void SetButton(ButtonID id, std::function<void()> action, bool badge);
  bool IsVisible() const;
  void SetVisible(bool visible);
  platform::GameObject* Content() const { return _content.Get(); }

 private:
  void Bind();
  bool _bound = false;
  platform::Handle<platform::GameObject> _content;
};

// The menu's root: which page is open, where "back" leads and what the back key does; the rest
// forwards to the panels. The last one made is the instance.
class MenuUI final : public platform::Component {
 public:
  MenuUI();
  // Parts by name: "Pages" (each child a page: "MainMenu", "Shop", "GameSettings",
  // "UserSettings", "GeneralSettings", "Seasons"), "Modal", "Fade", "Buttons", "Header",
  // "VideoBtn", "DebugText". Buttons named "BackBtn", "CloseBtn", "HomeBtn", "RubyBtn" and
  // "TicketBtn" under the pages, the header and the bar run the close, home and shop handlers.
  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  static MenuUI* Instance() { return _instance.Get(); }

  void ShowMainMenu();
  void ShowShop(ShopTab tab);
  void ShowSeasons(bool closable);
  void ShowGameSettings();
  void ShowGeneralSettings();
  void ShowUserSettings();
  void HideMenu();
  bool IsAnyPageOpen() const;
  void OnCloseBtn();
  void OnCloseAllBtn();
  void OnHomeBtn();
  void OnShopRuby();
  void OnShopTicket();
  // What the back key does, once per frame when it goes down.
  void OnBackKey();

  void SetMainMenuButton(MainMenuUI::ButtonID id, std::function<void()> action, bool badge);
  void SetSeasons(const std::optional<std::vector<SeasonEntry>>& seasons);
  void SelectSeason(const std::string& id);
  void SetRubies(int rubies);
  void SetTickets(int tickets);
  void SetTicketTimer(int seconds);
  void SetPoints(int points);
  void SetShopProducts(const std::vector<ShopProduct>& products, std::function<void()> action);
  void SetVideoTimer(int seconds);
  void SetVideoAction(std::function<void()> action);
  void SetProfileButton(UserSettingsUI::ButtonID id, std::function<void()> action);
  void SetUserId(const std::string& id);
  void SetTextAnimation(bool on, std::function<void(bool)> action);
  void SetSlider(SliderID id, float value, std::function<void(float)> action);
  void SetVisible(bool visible);
  void SetButtonsVisible(bool visible);
  void SetDebugText(const std::string& text);
  void SetRubiesPinned(bool pinned);
  void SetTicketsPinned(bool pinned);
  bool RubiesPinned() const { return _pinRubies; }
  bool TicketsPinned() const { return _pinTickets; }

  // The shop's own page and header, and the dialog stack, in place of what the layout holds.
  void SetShop(ShopUI* shop) { _shop = shop; }
  void SetShopHeader(ShopHeaderUI* header) { _shopHeader = header; }
  // Dialogs in place of the layout's stack (tests); the caller keeps them alive.
  void SetDialogs(MenuDialogs* dialogs) { _dialogs = dialogs; }

  MainMenuUI* MainMenu() const { return _mainMenu.Get(); }
  GameSettingsUI* GameSettings() const { return _gameSettings.Get(); }
  UserSettingsUI* UserSettings() const { return _userSettings.Get(); }
  GeneralSettingsUI* GeneralSettings() const { return _generalSettings.Get(); }
  SeasonSelectionUI* Seasons() const { return _seasonSelection.Get(); }
  VideoAdsBtnUI* VideoButton() const { return _videoBtn.Get(); }
  platform::GameObject* Fade() const { return _fade.Get(); }
  platform::GameObject* Root() const { return _menuRoot.Get(); }
  bool ReturnToMainMenu() const { return _returnToMainMenu; }

  std::function<void()> _onPageOpened;
  std::function<void()> _onPagesClosed;
  std::function<void()> _onExit;
  std::function<bool()> _onBackKey;

 private:
  void Bind();
  void ClosePages(bool opening);
  bool ShopVisible() const;
  bool MainMenuVisible() const;
  void UpdateHeaderVisible();
  void BindHandlers(platform::GameObject* root);
  MenuDialogs* Dialogs() const;

  static platform::Handle<MenuUI> _instance;
  bool _bound = false;
  platform::Handle<platform::GameObject> _menuRoot;
  platform::Handle<MainMenuUI> _mainMenu;
  platform::Handle<ShopUI> _shop;
  platform::Handle<GameSettingsUI> _gameSettings;
  platform::Handle<UserSettingsUI> _userSettings;
  platform::Handle<GeneralSettingsUI> _generalSettings;
  platform::Handle<SeasonSelectionUI> _seasonSelection;
  MenuDialogs* _dialogs = nullptr;
  platform::Handle<platform::GameObject> _modal;
  platform::Handle<platform::GameObject> _fade;
  platform::Handle<platform::GameObject> _backdrop;
  platform::Handle<platform::GameObject> _buttons;
  platform::Handle<ShopHeaderUI> _shopHeader;
  platform::Handle<VideoAdsBtnUI> _videoBtn;
  platform::Handle<platform::ui::Label> _debugText;
  bool _returnToMainMenu = false;
  bool _pinRubies = false;
  bool _pinTickets = false;
};

}  // namespace ui::menu
