/*
 * Runs the menu's root and its main page: it finds the panels by name, shows one page at a time
 * and decides where closing and the back key lead. The Show methods go through ClosePages(true),
 * which hides the pages, and then turn on their own; ClosePages(false) leaves none open.
 * _returnToMainMenu records whether "back" leads to the main menu, so it is set after each page
 * change. The back key tries the dialogs first, then the pages, then the owner's callback, and at
 * last the exit question. The remaining setters pass values on to panels held by handle and do
 * nothing when the panel is absent, so values set before Bind are not kept for later.
 */
#include "ui/menu/menu_ui.h"

#include "platform/crash_report_metadata.h"
#include "platform/game_object.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "ui/i18n_text.h"
#include "ui/menu/countdown_label_ui.h"
#include "ui/menu/menu_modal_ui.h"
#include "ui/menu/view_parts.h"

namespace ui::menu {

platform::Handle<MenuUI> MenuUI::_instance;


// The names must stay in the order of ButtonID, since the enum value is the index: Shop is 2 and
// gives "Shop", so SetButton looks for "BtnShop". A value outside the table gives an empty name
// instead of reading past the end.
const char* MainMenuUI::NameOf(ButtonID id) {
  static const char* const names[] = {"Restart",  "Seasons",     "Shop",     "Profile", "Settings",  "Minigame",
                                      "MoreStories", "Facebook", "Twitter", "Instagram", "VKGroup"};
  const int index = static_cast<int>(id);
  return index >= 0 && index < static_cast<int>(std::size(names)) ? names[index] : "";
}

namespace {

// Searches depth first, the object itself before its children, so a label on the button wins over
// one nested inside it. Returns null when the subtree has none.
platform::ui::Label* FirstLabel(platform::GameObject& object) {
  if (auto* label = object.GetComponent<platform::ui::Label>()) return label;
  for (platform::GameObject* child : object.Children()) {
    if (auto* label = FirstLabel(*child)) return label;
  }
  return nullptr;
}

}  // namespace

void MainMenuUI::Awake() {
  Bind();
  // A button label laid out as a key ("MENU_SHOP") follows the language.
  if (platform::GameObject* content = _content.Get()) {
    for (platform::GameObject* child : content->Children()) {
      platform::ui::Label* label = FirstLabel(*child);
      // The underscore is the whole test for a key: "MENU_SHOP" is bound, while a caption such as
      // "Shop" keeps its laid-out text.
      if (label && label->Text().find('_') != std::string::npos) I18nText::Bind(label);
    }
  }
}

void MainMenuUI::Bind() {
  if (_bound) return;
  _bound = true;
  _content = FindPartObject(*Owner(), "Content");
}

// An empty action hides the button, and hiding it that way logs nothing; the warning is for a name
// with no match. Only direct children of "Content" are searched and the first match ends the
// search, so a second child of the same name is left untouched.
void MainMenuUI::SetButton(ButtonID id, std::function<void()> action, bool badge) {
  Bind();
  const std::string name = std::string("Btn") + NameOf(id);
  if (platform::GameObject* content = _content.Get()) {
    for (platform::GameObject* child : content->Children()) {
      if (child->Name() != name) continue;
      if (!action) {
        SetActive(child, false);
        return;
      }
      SetActive(child, true);
      if (auto* button = child->GetComponent<platform::ui::Button>()) {
        // Drops the action from an earlier call; otherwise one tap would run the old and the new
        // action.
        button->onClick.RemoveAllListeners();
        button->onClick.AddListener(std::move(action));
      }
      SetActive(child->FindChild("Badge"), badge);
      return;
    }
  }
  platform::Log::Warning("ui", "Button " + name + " not found");
}

bool MainMenuUI::IsVisible() const { return Owner()->ActiveSelf(); }
void MainMenuUI::SetVisible(bool visible) { SetActive(Owner(), visible); }

MenuUI::MenuUI() { _instance = this; }

// Clears the instance only if it is still this menu. When a new menu is made before the old one is
// destroyed, the late OnDestroy of the old one must not wipe out the new one.
void MenuUI::OnDestroy() {
  if (_instance.Get() == this) _instance.Reset();
}

void MenuUI::Awake() { Bind(); }

// Runs once, because a second pass through BindHandlers would add every listener again and one tap
// would then act twice. The flag goes up before the lookups, so a part missing now is not searched
// for later.
void MenuUI::Bind() {
  if (_bound) return;
  _bound = true;
  platform::GameObject& self = *Owner();
  _menuRoot = FindPartObject(self, "Pages");
  _mainMenu = FindPart<MainMenuUI>(self, "Pages/MainMenu");
  // A shop given through SetShop before this point is kept, and the same goes for the header
  // below.
  if (!_shop) _shop = FindPart<ShopUI>(self, "Pages/Shop");
  _gameSettings = FindPart<GameSettingsUI>(self, "Pages/GameSettings");
  _userSettings = FindPart<UserSettingsUI>(self, "Pages/UserSettings");
  _generalSettings = FindPart<GeneralSettingsUI>(self, "Pages/GeneralSettings");
  _seasonSelection = FindPart<SeasonSelectionUI>(self, "Pages/Seasons");
  _modal = FindPartObject(self, "Modal");
  _fade = FindPartObject(self, "Fade");
  _backdrop = FindPartObject(self, "Background");
  _buttons = FindPartObject(self, "Buttons");
  if (!_shopHeader) _shopHeader = FindPart<ShopHeaderUI>(self, "Header");
  // In the button bar, beside Home: it shows and hides with the bar.
  _videoBtn = FindPart<VideoAdsBtnUI>(self, "Buttons/VideoBtn");
  if (!_videoBtn) _videoBtn = FindPart<VideoAdsBtnUI>(self, "VideoBtn");
  _debugText = FindPart<platform::ui::Label>(self, "DebugText");
  BindHandlers(_menuRoot.Get());
  // Works on the layout's own "Header", not on _shopHeader, so a header set from outside gets its
  // ruby and ticket handlers here only if it is that same object.
  BindHandlers(FindPartObject(self, "Header"));
  BindHandlers(_buttons.Get());
}

// Walks the whole subtree and gives a handler to each button with one of the five names; other
// buttons are passed over but their children are still visited.
void MenuUI::BindHandlers(platform::GameObject* root) {
  if (!root) return;
  if (auto* button = root->GetComponent<platform::ui::Button>()) {
    platform::Handle<MenuUI> self(this);
    const std::string& name = root->Name();
    void (MenuUI::*handler)() = nullptr;
    if (name == "BackBtn") handler = &MenuUI::OnCloseBtn;
    if (name == "CloseBtn") handler = &MenuUI::OnCloseAllBtn;
    if (name == "HomeBtn") handler = &MenuUI::OnHomeBtn;
    if (name == "RubyBtn") handler = &MenuUI::OnShopRuby;
    if (name == "TicketBtn") handler = &MenuUI::OnShopTicket;
    if (handler) {
      // Captures a handle, not this, so a click that arrives after the menu is gone does nothing.
      button->onClick.AddListener([self, handler] {
        if (MenuUI* menu = self.Get()) (menu->*handler)();
      });
    }
  }
  for (platform::GameObject* child : root->Children()) BindHandlers(child);
}

// Dialogs given through SetDialogs win over the layout's. The layout's stack is looked up on each
// call, and the result is null when there is no "Modal" part or it has no MenuModalUI, so callers
// have to check it.
MenuDialogs* MenuUI::Dialogs() const {
  if (_dialogs) return _dialogs;
  platform::GameObject* modal = _modal.Get();
  return modal ? modal->GetComponent<MenuModalUI>() : nullptr;
}

void MenuUI::Update() {
  if (platform::Input::GetKeyDown(platform::KeyCode::Escape)) OnBackKey();
}

bool MenuUI::ShopVisible() const {
  ShopUI* shop = _shop.Get();
  return shop && shop->IsVisible();
}

bool MenuUI::MainMenuVisible() const {
  MainMenuUI* main = _mainMenu.Get();
  return main && main->IsVisible();
}

// With opening true this is the first half of a page change: all pages go off, the fade and
// backdrop go on, and the caller then shows its own page. _onPageOpened therefore also runs when
// moving from one page to another. With opening false, _onPagesClosed runs only if IsAnyPageOpen
// held beforehand; asked after the loop, the visibility checks would find nothing shown.
void MenuUI::ClosePages(bool opening) {
  if (opening) {
    if (_onPageOpened) _onPageOpened();
  } else {
    platform::CrashReportMetadata::SetUiPage(std::string());
    // Asked while the pages are still shown.
    if (IsAnyPageOpen() && _onPagesClosed) _onPagesClosed();
  }
  if (platform::GameObject* root = _menuRoot.Get()) {
    for (platform::GameObject* page : root->Children()) SetActive(page, false);
  }
  SetActive(_fade.Get(), opening);
  // The opaque backdrop goes with the pages: with none open the story shows through.
  SetActive(_backdrop.Get(), opening);
  if (ShopHeaderUI* header = _shopHeader.Get()) {
    header->ShowRubies(_pinRubies);
    header->ShowTickets(_pinTickets);
  }
}

void MenuUI::ShowMainMenu() {
  platform::CrashReportMetadata::SetUiPage("mm");
  ClosePages(true);
  if (MainMenuUI* main = _mainMenu.Get()) main->SetVisible(true);
  _returnToMainMenu = false;
}

void MenuUI::ShowShop(ShopTab tab) {
  platform::CrashReportMetadata::SetUiPage("sh");
  ShopUI* shop = _shop.Get();
  // An open shop only changes tab. Going on would read MainMenuVisible as false and lose the way
  // back: main menu, rubies, then tickets must still return to the main menu.
  if (shop && shop->IsVisible()) {
    shop->SelectTab(tab);
    return;
  }
  // Has to be read before ClosePages hides the main menu, or it would always be false.
  const bool fromMain = MainMenuVisible();
  ClosePages(true);
  if (ShopHeaderUI* header = _shopHeader.Get()) header->SetVisible(true);
  // Fetched again because ClosePages runs the owner's callback, after which the earlier pointer
  // may no longer hold.
  if ((shop = _shop.Get())) {
    shop->SetVisible(true);
    shop->SelectTab(tab);
  }
  _returnToMainMenu = fromMain;
}

void MenuUI::ShowSeasons(bool closable) {
  platform::CrashReportMetadata::SetUiPage("ss");
  const bool fromMain = MainMenuVisible();
  ClosePages(true);
  if (SeasonSelectionUI* seasons = _seasonSelection.Get()) {
    seasons->SetVisible(true);
    seasons->SetBackVisible(fromMain);
    seasons->SetClosable(closable);
  }
  _returnToMainMenu = fromMain;
}

void MenuUI::ShowGameSettings() {
  platform::CrashReportMetadata::SetUiPage("gs");
  ClosePages(true);
  if (GameSettingsUI* page = _gameSettings.Get()) page->SetVisible(true);
  // Set without asking where the player came from: "back" from the settings pages leads to the
  // main menu in any case.
  _returnToMainMenu = true;
}

void MenuUI::ShowGeneralSettings() {
  platform::CrashReportMetadata::SetUiPage("gns");
  ClosePages(true);
  if (GeneralSettingsUI* page = _generalSettings.Get()) page->SetVisible(true);
  _returnToMainMenu = true;
}

void MenuUI::ShowUserSettings() {
  platform::CrashReportMetadata::SetUiPage("us");
  ClosePages(true);
  if (UserSettingsUI* page = _userSettings.Get()) page->SetVisible(true);
  _returnToMainMenu = true;
}

void MenuUI::HideMenu() { ClosePages(false); }

bool MenuUI::IsAnyPageOpen() const {
  SeasonSelectionUI* seasons = _seasonSelection.Get();
  // The season page counts only when it can be closed. After ShowSeasons(false) from outside the
  // main menu this is false, so the close button does nothing and the back key moves on to
  // _onBackKey and the exit question.
  return _returnToMainMenu || ShopVisible() || MainMenuVisible() ||
         (seasons && seasons->Visible() && seasons->Closable());
}

void MenuUI::OnCloseBtn() {
  if (_returnToMainMenu) {
    ShowMainMenu();
  } else if (IsAnyPageOpen()) {
    ClosePages(false);
  }
}

void MenuUI::OnCloseAllBtn() {
  if (IsAnyPageOpen()) ClosePages(false);
}

void MenuUI::OnHomeBtn() { ShowMainMenu(); }
void MenuUI::OnShopRuby() { ShowShop(ShopTab::Rubies); }
void MenuUI::OnShopTicket() { ShowShop(ShopTab::Tickets); }

void MenuUI::OnBackKey() {
  MenuDialogs* dialogs = Dialogs();
  if (dialogs && dialogs->HasModals()) {
    // A dialog that refuses stays open, and the key does nothing else.
    dialogs->TryCloseTopmost();
    return;
  }
  if (_returnToMainMenu) {
    ShowMainMenu();
    return;
  }
  if (IsAnyPageOpen()) {
    ClosePages(false);
    return;
  }
  // A true result means the owner has used the key, and the exit question is not asked.
  if (_onBackKey && _onBackKey()) return;
  if (!_onExit || !dialogs) return;
  platform::Handle<MenuUI> self(this);
  dialogs->ShowConfirm(std::nullopt, LocalText("TXT_CONFIRM_EXIT"), [self](bool yes) {
    MenuUI* menu = self.Get();
    // Both are checked again because the answer comes later, when the menu may be gone or _onExit
    // cleared.
    if (yes && menu && menu->_onExit) menu->_onExit();
  });
}

void MenuUI::SetMainMenuButton(MainMenuUI::ButtonID id, std::function<void()> action, bool badge) {
  if (MainMenuUI* main = _mainMenu.Get()) main->SetButton(id, std::move(action), badge);
}

void MenuUI::SetSeasons(const std::optional<std::vector<SeasonEntry>>& seasons) {
  if (SeasonSelectionUI* page = _seasonSelection.Get()) page->SetSeasons(seasons);
}

void MenuUI::SelectSeason(const std::string& id) {
  if (SeasonSelectionUI* page = _seasonSelection.Get()) page->Select(id);
}

void MenuUI::SetRubies(int rubies) {
  if (ShopHeaderUI* header = _shopHeader.Get()) header->SetRubies(rubies);
}

void MenuUI::SetTickets(int tickets) {
  if (ShopHeaderUI* header = _shopHeader.Get()) header->SetTickets(tickets);
}

void MenuUI::SetTicketTimer(int seconds) {
  if (ShopHeaderUI* header = _shopHeader.Get()) header->SetTicketTimer(seconds);
}

void MenuUI::SetPoints(int points) {
  if (ShopUI* shop = _shop.Get()) shop->SetPoints(points);
}

void MenuUI::SetShopProducts(const std::vector<ShopProduct>& products, std::function<void()> action) {
  if (ShopUI* shop = _shop.Get()) {
    shop->SetProducts(products);
    shop->SetEarnPointsAction(std::move(action));
  }
}

void MenuUI::SetVideoTimer(int seconds) {
  if (VideoAdsBtnUI* button = _videoBtn.Get()) button->SetTimer(seconds);
}

void MenuUI::SetVideoAction(std::function<void()> action) {
  if (VideoAdsBtnUI* button = _videoBtn.Get()) {
    button->SetVisible(true);
    button->_onClick = std::move(action);
  }
}

void MenuUI::SetProfileButton(UserSettingsUI::ButtonID id, std::function<void()> action) {
  // The action is copied, not moved, because the general settings page needs it as well; a move
  // here would leave that page with an empty one. The text animation and slider setters below
  // follow the same rule.
  if (UserSettingsUI* page = _userSettings.Get()) page->SetButton(id, action);
  if (GeneralSettingsUI* page = _generalSettings.Get()) page->SetButton(id, action);
}

void MenuUI::SetUserId(const std::string& id) {
  if (UserSettingsUI* page = _userSettings.Get()) page->SetUserId(id);
  if (GeneralSettingsUI* page = _generalSettings.Get()) page->SetUserId(id);
}

void MenuUI::SetTextAnimation(bool on, std::function<void(bool)> action) {
  if (GameSettingsUI* page = _gameSettings.Get()) page->SetTextAnimation(on, action);
  GeneralSettingsUI* general = _generalSettings.Get();
  if (GameSettingsUI* part = general ? general->GameSettings() : nullptr) part->SetTextAnimation(on, action);
}

void MenuUI::SetSlider(SliderID id, float value, std::function<void(float)> action) {
  if (GameSettingsUI* page = _gameSettings.Get()) page->SetSlider(id, value, action);
  GeneralSettingsUI* general = _generalSettings.Get();
  if (GameSettingsUI* part = general ? general->GameSettings() : nullptr) part->SetSlider(id, value, action);
}

void MenuUI::SetVisible(bool visible) { SetActive(Owner(), visible); }
void MenuUI::SetButtonsVisible(bool visible) { SetActive(_buttons.Get(), visible); }

void MenuUI::SetDebugText(const std::string& text) {
  if (platform::ui::Label* label = _debugText.Get()) {
    label->SetText(text);
    // Shown from the first text on. Nothing here hides it again, so an empty text leaves an active
    // label.
    SetActive(label->Owner(), true);
  }
}

void MenuUI::UpdateHeaderVisible() {
  // Any one reason keeps the header up: with the shop closed and tickets pinned, unpinning the
  // rubies leaves it visible.
  if (ShopHeaderUI* header = _shopHeader.Get()) header->SetVisible(ShopVisible() || _pinRubies || _pinTickets);
}

void MenuUI::SetRubiesPinned(bool pinned) {
  // The flag must change first, since UpdateHeaderVisible reads it.
  _pinRubies = pinned;
  UpdateHeaderVisible();
  if (ShopHeaderUI* header = _shopHeader.Get()) header->ShowRubies(pinned);
}

void MenuUI::SetTicketsPinned(bool pinned) {
  _pinTickets = pinned;
  UpdateHeaderVisible();
  if (ShopHeaderUI* header = _shopHeader.Get()) header->ShowTickets(pinned);
}

}  // namespace ui::menu
