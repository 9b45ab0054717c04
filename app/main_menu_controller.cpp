/*
 * Connects the menu's buttons, sliders and dialogs to the app's actions, and keeps the state they
 * depend on: user status, settings, addresses, seasons and the fixed name. UpdateMainMenu assigns
 * the button actions from that state, so a change to what a button depends on has to be followed
 * by another call. The menu is fetched through a handle at each use and may be gone, in which case
 * most calls do nothing. Callbacks that can outlive a call hold a weak reference to the controller
 * and lock it before touching it.
 */
#include "app/main_menu_controller.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include "app/localize.h"
#include "backend/analytics_service.h"
#include "platform/application.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/routine_runner.h"
#include "ui/i18n_text.h"
#include "ui/menu/menu_modal_ui.h"

namespace app {
namespace {

using ui::menu::MainMenuUI;
using ui::menu::MenuUI;
using ui::menu::ShopTab;
using Button = MainMenuUI::ButtonID;


void NotImplemented() { platform::Log::Info("app", "Not implemented"); }

// Depth first, the object itself before its children; the first dialog component found wins.
ui::menu::MenuModalUI* FindDialogs(platform::GameObject* object) {
  if (!object) return nullptr;
  if (auto* modal = object->GetComponent<ui::menu::MenuModalUI>()) return modal;
  for (platform::GameObject* child : object->Children()) {
    if (auto* modal = FindDialogs(child)) return modal;
  }
  return nullptr;
}

// A missing text and an empty one mean the same here: there is no address to open.
bool Empty(const std::optional<std::string>& text) { return !text || text->empty(); }

}  // namespace

// _self holds the controller's own address. Callbacks keep only weak references to it, so once the
// controller and its _self are gone, lock() fails and they do nothing. The actions set here merely
// log, until the owner replaces them. UpdateMainMenu comes last because it reads both _menu and
// _self.
MainMenuController::MainMenuController(backend::IAnalyticsService* analytics)
    : _analytics(analytics), _menu(MenuUI::Instance()), _self(std::make_shared<MainMenuController*>(this)) {
  onLanguageSelected = [](const std::string&) { NotImplemented(); };
  onNameEntered = [](const std::string&) { NotImplemented(); };
  onSettingsChanged = [](const storage::LocalUserSettings&) { NotImplemented(); };
  onEarnPoints = [] { NotImplemented(); };
  onRestart = [] { NotImplemented(); };
  appOpenTimeout = 1.0f;
  UpdateMainMenu();
}

int64_t MainMenuController::UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Searched anew at each call instead of being kept, so the result follows the menu's current
// objects. Null without a menu or when it has no dialog component; callers have to check.
ui::menu::MenuModalUI* MainMenuController::Dialogs() const {
  MenuUI* menu = _menu.Get();
  return menu ? FindDialogs(menu->Owner()) : nullptr;
}

void MainMenuController::SendMetric(const std::string& key, const std::vector<std::string>& values) {
  if (_analytics) _analytics->SendMetric(key, values);
}

// Assigns every main menu button afresh from the current state. It is run by the constructor and
// again when the addresses or the availability of seasons change. Buttons with nothing to do get a
// null action.
void MainMenuController::UpdateMainMenu() {
  MenuUI* menu = _menu.Get();
  if (!menu) return;
  std::weak_ptr<MainMenuController*> weak = _self;
  // Wraps an action so that it runs only while the controller exists. The body receives the
  // controller as a parameter and so needs no captured this.
  auto with = [weak](auto body) {
    return [weak, body] {
      if (auto self = weak.lock()) body(**self);
    };
  };
  menu->SetMainMenuButton(Button::Restart, with([](MainMenuController& c) {
                            std::weak_ptr<MainMenuController*> inner = c._self;
                            // The confirmation is answered later, so the controller is locked a
                            // second time then; onRestart runs only after a yes.
                            c.ShowConfirm(LocalizedText("BUTTON_RESTART_GAME"), LocalizedText("EPISODE_DATA_RESET"), [inner](bool yes) {
                              auto self = inner.lock();
                              if (yes && self && (*self)->onRestart) (*self)->onRestart();
                            });
                          }),
                          false);
  // With seasons, one settings button opens the general page, so both the settings and the profile
  // controls are prepared for it and the separate profile button loses its action. Without
  // seasons, each of the two buttons prepares and opens its own page.
  if (_seasonsEnabled) {
    menu->SetMainMenuButton(Button::Seasons, with([](MainMenuController& c) { c.ShowSeasons(true); }), false);
    menu->SetMainMenuButton(Button::Settings, with([](MainMenuController& c) {
                              c.SetupSettings();
                              c.SetupProfile();
                              if (MenuUI* m = c._menu.Get()) m->ShowGeneralSettings();
                            }),
                            false);
    menu->SetMainMenuButton(Button::Profile, nullptr, false);
  } else {
    menu->SetMainMenuButton(Button::Seasons, nullptr, false);
    menu->SetMainMenuButton(Button::Settings, with([](MainMenuController& c) {
                              c.SetupSettings();
                              if (MenuUI* m = c._menu.Get()) m->ShowGameSettings();
                            }),
                            false);
    menu->SetMainMenuButton(Button::Profile, with([](MainMenuController& c) {
                              c.SetupProfile();
                              if (MenuUI* m = c._menu.Get()) m->ShowUserSettings();
                            }),
                            false);
  }
  menu->SetMainMenuButton(Button::Shop, with([](MainMenuController& c) { c.ShowShop(ShopTab::Rubies); }), false);
  // The stored action is copied as it is, without the weak wrapper; the badge shows for any count
  // above zero.
  menu->SetMainMenuButton(Button::Minigame, _onMinigame, _minigameBadge > 0);
  const std::optional<std::string> more = _socialUrls ? _socialUrls->appListUrl : std::nullopt;
  if (!Empty(more)) {
    // The address is captured by value, so the button keeps the one known now. SetSocialUrls runs
    // this method again to replace it.
    menu->SetMainMenuButton(Button::MoreStories, with([more](MainMenuController& c) {
                              c.SendMetric("click", {"gl_url"});
                              c.OpenUrl(more);
                            }),
                            false);
  } else {
    menu->SetMainMenuButton(Button::MoreStories, nullptr, false);
  }
  const backend::client::SocialUrls urls = _socialUrls.value_or(backend::client::SocialUrls{});
  SetSocialBtn(Button::Facebook, "fb", urls.facebookUrl, urls.facebookAppUrl);
  SetSocialBtn(Button::VKGroup, "vk", urls.vkUrl, std::nullopt);
  SetSocialBtn(Button::Twitter, "twitter", urls.twitterUrl, urls.twitterAppUrl);
  SetSocialBtn(Button::Instagram, "newsvk", urls.instagramUrl, urls.instagramAppUrl);
}

// The web address decides whether the button has an action: an app address alone is not enough.
// With both, OpenApp tries the app first and keeps the web address as the fallback.
void MainMenuController::SetSocialBtn(Button button, const char* metric, const std::optional<std::string>& url,
                                      const std::optional<std::string>& appUrl) {
  MenuUI* menu = _menu.Get();
  if (!menu) return;
  if (Empty(url)) {
    menu->SetMainMenuButton(button, nullptr, false);
    return;
  }
  std::weak_ptr<MainMenuController*> weak = _self;
  std::string word = metric;
  menu->SetMainMenuButton(
      button,
      [weak, word, url, appUrl] {
        if (auto self = weak.lock()) {
          (*self)->SendMetric("click", {word});
          (*self)->OpenApp(appUrl, url);
        }
      },
      false);
}

// Gives the controls their present values and the handlers that write changes back. Every change
// is stored in settings first, then the whole settings object is passed to onSettingsChanged.
void MainMenuController::SetupSettings() {
  MenuUI* menu = _menu.Get();
  if (!menu) return;
  std::weak_ptr<MainMenuController*> weak = _self;
  // The field pointer lets one handler serve all three sliders. This helper captures by reference
  // because it is used only within this call; the handler it registers outlives the call and so
  // copies the weak reference and the field.
  auto slider = [&](ui::menu::SliderID id, float value, float storage::PlaySettings::*field) {
    menu->SetSlider(id, value, [weak, field](float changed) {
      if (auto self = weak.lock()) {
        MainMenuController& c = **self;
        c.settings.*field = changed;
        if (c.onSettingsChanged) c.onSettingsChanged(c.settings);
      }
    });
  };
  slider(ui::menu::SliderID::MainVolume, settings.mainVolume, &storage::PlaySettings::mainVolume);
  slider(ui::menu::SliderID::TextBackgroundAlpha, settings.textBackgroundAlpha,
         &storage::PlaySettings::textBackgroundAlpha);
  slider(ui::menu::SliderID::AutoModeSpeed, settings.autoModeSpeed, &storage::PlaySettings::autoModeSpeed);
  menu->SetTextAnimation(settings.textAnimation, [weak](bool on) {
    if (auto self = weak.lock()) {
      MainMenuController& c = **self;
      c.settings.textAnimation = on;
      if (c.onSettingsChanged) c.onSettingsChanged(c.settings);
    }
  });
}

void MainMenuController::SetupProfile() {
  MenuUI* menu = _menu.Get();
  if (!menu) return;
  // Without a known identifier the id on the page is left as it was.
  if (_status && _status->identifier) menu->SetUserId(*_status->identifier);
  std::weak_ptr<MainMenuController*> weak = _self;
  // A fixed name takes the action off the button. AskPlayerName checks the same flag, for callers
  // that do not come through this button.
  if (_fixedName) {
    menu->SetProfileButton(ui::menu::UserSettingsUI::ButtonID::ChangeName, nullptr);
  } else {
    menu->SetProfileButton(ui::menu::UserSettingsUI::ButtonID::ChangeName, [weak] {
      if (auto self = weak.lock()) (*self)->AskPlayerName(true);
    });
  }
  menu->SetProfileButton(ui::menu::UserSettingsUI::ButtonID::Language, [weak] {
    auto self = weak.lock();
    if (!self) return;
    if (auto* dialogs = (*self)->Dialogs()) {
      // The list of languages is read when the button is pressed, so changes made after this setup
      // are seen. A list closed without a choice gives no value and reports nothing.
      dialogs->ShowList(LocalizedText("CHOOSE_LANGUAGE"), (*self)->languages, [weak](std::optional<std::string> choice) {
        auto again = weak.lock();
        if (again && choice && (*again)->onLanguageSelected) (*again)->onLanguageSelected(*choice);
      });
    }
  });
}

// Stores the action and has the menu call it with true, meaning the pages were closed by the user;
// HideMenuNotUser is the path that gives false. An empty action detaches the handler.
void MainMenuController::OnMenuClosed(std::function<void(bool)> action) {
  _onMenuClosed = std::move(action);
  MenuUI* menu = _menu.Get();
  if (!menu) return;
  if (_onMenuClosed) {
    std::weak_ptr<MainMenuController*> weak = _self;
    menu->_onPagesClosed = [weak] {
      auto self = weak.lock();
      // Read through the controller at the time of closing, so an action replaced meanwhile is the
      // one that runs.
      if (self && (*self)->_onMenuClosed) (*self)->_onMenuClosed(true);
    };
  } else {
    menu->_onPagesClosed = nullptr;
  }
}

void MainMenuController::SetPageOpenedAction(std::function<void()> action) {
  if (MenuUI* menu = _menu.Get()) menu->_onPageOpened = std::move(action);
}
void MainMenuController::SetExitAction(std::function<void()> action) {
  if (MenuUI* menu = _menu.Get()) menu->_onExit = std::move(action);
}
void MainMenuController::SetBackKeyHandler(std::function<bool()> handler) {
  if (MenuUI* menu = _menu.Get()) menu->_onBackKey = std::move(handler);
}
void MainMenuController::SetVideoAction(std::function<void()> action) {
  if (MenuUI* menu = _menu.Get()) menu->SetVideoAction(std::move(action));
}

void MainMenuController::SetSocialUrls(backend::client::SocialUrls urls) {
  _socialUrls = std::move(urls);
  UpdateMainMenu();
}

void MainMenuController::SetSeasons(const std::optional<std::vector<ui::menu::SeasonEntry>>& seasons) {
  if (MenuUI* menu = _menu.Get()) menu->SetSeasons(seasons);
  // A choice needs at least two seasons: with one entry, or no list, the button stays without an
  // action. The buttons are reassigned only when this answer changes, while the list itself is
  // passed on each time.
  const bool enabled = seasons && seasons->size() > 1;
  if (enabled != _seasonsEnabled) {
    _seasonsEnabled = enabled;
    UpdateMainMenu();
  }
}

void MainMenuController::SelectSeason(const std::string& id) {
  if (MenuUI* menu = _menu.Get()) menu->SelectSeason(id);
}

void MainMenuController::SetFixedName() {
  _fixedName = true;
  // Run again so that a name button already set up loses its action at once.
  SetupProfile();
}

void MainMenuController::ShowSeasons(bool closable) {
  if (MenuUI* menu = _menu.Get()) menu->ShowSeasons(closable);
}
void MainMenuController::SetVisible(bool visible) {
  if (MenuUI* menu = _menu.Get()) menu->SetVisible(visible);
}
void MainMenuController::SetButtonsVisible(bool visible) {
  if (MenuUI* menu = _menu.Get()) menu->SetButtonsVisible(visible);
}
void MainMenuController::SetRubiesPinned(bool pinned) {
  if (MenuUI* menu = _menu.Get()) menu->SetRubiesPinned(pinned);
}
void MainMenuController::SetTicketsPinned(bool pinned) {
  if (MenuUI* menu = _menu.Get()) menu->SetTicketsPinned(pinned);
}

// Hides the menu for the program rather than the user. The pages-closed handler is swapped for one
// that reports false, just for the HideMenu call, and then the one reporting true is put back. The
// order matters: a handler called during HideMenu has to find the false version, and later
// closings by the user the true one.
void MainMenuController::HideMenuNotUser() {
  MenuUI* menu = _menu.Get();
  if (!menu) return;
  if (!_onMenuClosed) {
    menu->HideMenu();
    return;
  }
  std::weak_ptr<MainMenuController*> weak = _self;
  menu->_onPagesClosed = [weak] {
    auto self = weak.lock();
    if (self && (*self)->_onMenuClosed) (*self)->_onMenuClosed(false);
  };
  menu->HideMenu();
  menu->_onPagesClosed = [weak] {
    auto self = weak.lock();
    if (self && (*self)->_onMenuClosed) (*self)->_onMenuClosed(true);
  };
}

void MainMenuController::CloseMenu() {
  // Dialogs are closed before the pages beneath them.
  if (auto* dialogs = Dialogs()) dialogs->CloseAll();
  HideMenuNotUser();
}

// The action is handed to the dialog. Without one, the message goes to the log and the action is
// not run.
void MainMenuController::ShowMessage(const std::optional<std::string>& title, const std::string& message,
                                     std::function<void()> action) {
  if (auto* dialogs = Dialogs()) {
    dialogs->ShowMessage(title.value_or(""), message, std::move(action));
  } else {
    platform::Log::Error("app", "no menu dialogs for: " + message);
  }
}

void MainMenuController::ShowConfirm(const std::string& title, const std::string& message,
                                     std::function<void(bool)> action) {
  if (auto* dialogs = Dialogs()) dialogs->ShowConfirm(title, message, std::move(action));
}

// With a fixed name there is no dialog: the known name, or an empty string, is reported at once,
// so a flow waiting for onNameEntered still continues. That may happen before this method returns.
void MainMenuController::AskPlayerName(bool closable) {
  if (_fixedName) {
    if (onNameEntered) onNameEntered(playerName.value_or(""));
    return;
  }
  auto* dialogs = Dialogs();
  if (!dialogs) return;
  std::weak_ptr<MainMenuController*> weak = _self;
  // The field starts empty, so that a typed name replaces the proposed one instead of adding to
  // it; OK on an empty field keeps the proposed name (the play flow's nickname callback).
  dialogs->ShowNameInput(LocalizedText("SETTING_NAME"), std::string(), 10, closable,
                         [weak](std::optional<std::string> name) {
                           // No value means that no name was given, and nothing is reported; an
                           // empty string is a value and is passed on.
                           auto self = weak.lock();
                           if (self && name && (*self)->onNameEntered) (*self)->onNameEntered(*name);
                         });
}

// Only rubies have a dialog; tickets above zero are just logged. With 0 rubies, or without
// dialogs, onClose runs immediately, so the caller's flow goes on either way.
void MainMenuController::ShowBonus(bool episode, int32_t tickets, int32_t rubies, std::function<void()> onClose) {
  if (tickets > 0) {
    platform::Log::Error("app", episode ? "Episode bonus: tickets bonus not implemented"
                                        : "Login bonus: tickets bonus not implemented");
  }
  auto* dialogs = Dialogs();
  if (rubies > 0 && dialogs) {
    // The wrapper gives the dialog a callable function even when onClose is empty.
    auto done = [onClose] {
      if (onClose) onClose();
    };
    if (episode) {
      dialogs->ShowEpisodeBonus(rubies, done);
    } else {
      dialogs->ShowLoginBonus(rubies, done);
    }
  } else if (onClose) {
    onClose();
  }
}

void MainMenuController::ShowLoginBonus(int32_t tickets, int32_t rubies, std::function<void()> onClose) {
  ShowBonus(false, tickets, rubies, std::move(onClose));
}
void MainMenuController::ShowEpisodeBonus(int32_t tickets, int32_t rubies, std::function<void()> onClose) {
  ShowBonus(true, tickets, rubies, std::move(onClose));
}

// Stores the new status, refreshes the menu's balances and timers, and announces points gained
// since the previous status. The announcement is made only when onDone is given, and onDone is
// then passed to the message as its action.
void MainMenuController::UpdateUserStatus(const std::optional<backend::client::UserStatusInfo>& status,
                                          std::function<void()> onDone) {
  // Hostile balances must not overflow the gain.
  int64_t gain = 0;
  // Has to be computed before _status is overwritten: from 100 points to 130 the gain is 30. The
  // first status has nothing to compare with and gives 0, as does the first one after a null
  // status.
  if (status && _status) gain = static_cast<int64_t>(status->point) - static_cast<int64_t>(_status->point);
  _status = status;
  MenuUI* menu = _menu.Get();
  if (!menu || !status) return;
  const int64_t now = UnixNow();
  // Turns a Unix stamp into the seconds left, negative once it has passed: a stamp 90 seconds
  // ahead gives 90. The subtraction is done in 64 bits and clamped, since a very negative stamp
  // minus the present time does not fit in 32 bits.
  auto seconds = [now](int32_t stamp) {
    const int64_t left = static_cast<int64_t>(stamp) - now;
    return static_cast<int>(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX));
  };
  menu->SetRubies(status->ruby);
  menu->SetTickets(status->ticket);
  menu->SetTicketTimer(seconds(status->freeTicketTimeStamp));
  menu->SetPoints(status->point);
  menu->SetVideoTimer(seconds(status->videoBonusTimeStamp));
  if (!onDone) return;
  // No gain or a loss shows no message, and onDone runs directly.
  if (gain < 1) {
    onDone();
    return;
  }
  ShowMessage(std::nullopt, FormatText(LocalizedText("POINT_GET_COMPLETE"), std::to_string(gain)), onDone);
}

bool MainMenuController::HasMoreStories() const { return _socialUrls && !Empty(_socialUrls->appListUrl); }

void MainMenuController::OpenMoreStories() {
  if (_socialUrls) OpenUrl(_socialUrls->appListUrl);
}

// Missing and empty addresses are ignored, so callers can pass optional ones unchecked.
void MainMenuController::OpenUrl(const std::optional<std::string>& url) {
  if (!Empty(url)) platform::Application::OpenUrl(*url);
}

// Opens the shop at once, unless _shopRetry is set. In that case the retry runs first and gets a
// function to call when it has finished.
void MainMenuController::ShowShop(ShopTab tab) {
  if (!_shopRetry) {
    if (MenuUI* menu = _menu.Get()) menu->ShowShop(tab);
    return;
  }
  std::weak_ptr<MainMenuController*> weak = _self;
  _shopRetry([weak, tab] {
    auto self = weak.lock();
    if (!self) return;
    MainMenuController& c = **self;
    // A retry that is still set means the attempt failed, and the network error is shown. Whoever
    // supplies _shopRetry must therefore clear it on success before calling back.
    if (c._shopRetry) {
      c.ShowMessage(std::nullopt, LocalizedText("NETWORK_DEFAULT_ERROR"), nullptr);
    } else if (MenuUI* menu = c._menu.Get()) {
      menu->ShowShop(tab);
    }
  });
}

// Tells whether the balances cover a price, and takes nothing from them. Rubies are checked first,
// then tickets, then points, and only the first shortage is reported: needing 5 rubies and 2
// tickets with none of either shows just the ruby dialog. The optional key replaces the text for
// rubies and tickets, not for points.
bool MainMenuController::CheckRequiredAssets(int32_t rubies, int32_t tickets, int32_t points,
                                             const std::optional<std::string>& key) {
  const std::optional<std::string> message = key ? std::optional<std::string>(LocalizedText(*key)) : std::nullopt;
  const backend::client::UserStatusInfo status = _status.value_or(backend::client::UserStatusInfo{});
  std::weak_ptr<MainMenuController*> weak = _self;
  auto* dialogs = Dialogs();
  if (status.ruby < rubies) {
    if (dialogs) {
      dialogs->ShowNotEnoughRuby(message, [weak](bool accepted) {
        // Accepting the offer opens the shop on the matching tab. The result has already been
        // false by then, so the caller must check again after a purchase.
        if (auto self = weak.lock(); self && accepted) (*self)->ShowShop(ShopTab::Rubies);
      });
    }
    return false;
  }
  if (status.ticket < tickets) {
    if (dialogs) {
      dialogs->ShowNotEnoughTicket(message, [weak](bool accepted) {
        if (auto self = weak.lock(); self && accepted) (*self)->ShowShop(ShopTab::Tickets);
      });
    }
    return false;
  }
  if (status.point >= points) return true;
  ShowMessage(std::nullopt, LocalizedText("MS_NOT_ENOUGH_POINT"), nullptr);
  return false;
}

// Opens the app address, waits, and opens the fallback if the app has not been paused by then.
// Without an app address the fallback is opened directly.
void MainMenuController::OpenApp(const std::optional<std::string>& appUrl, const std::optional<std::string>& fallbackUrl) {
  if (Empty(appUrl)) {
    OpenUrl(fallbackUrl);
    return;
  }
  // One attempt at a time: a second press during the wait is ignored, so two fallbacks cannot
  // open.
  if (platform::RoutineRunner::IsRunning(_openAppTask)) return;
  std::weak_ptr<MainMenuController*> weak = _self;
  // Cuts the timeout to whole milliseconds: 1.2345 becomes 1234 and then 1.234 seconds.
  const float seconds = static_cast<float>(static_cast<int>(appOpenTimeout * 1000.0f)) / 1000.0f;
  std::string app = *appUrl;
  std::optional<std::string> fallback = fallbackUrl;
  // The values are passed as parameters, not captured: a coroutine keeps its parameters in its own
  // frame, while captures would belong to the temporary lambda, which is gone before the wait
  // ends.
  _openAppTask = platform::RoutineRunner::Run([](std::weak_ptr<MainMenuController*> weak, std::string app,
                                                 std::optional<std::string> fallback, float seconds) -> platform::Routine {
    platform::Application::OpenUrl(app);
    co_await platform::WaitSecondsRealtime{seconds};
    // The controller may have been destroyed during the wait, so it is locked only now and never
    // held across it.
    auto self = weak.lock();
    if (!self) co_return;
    // appPaused is read after the wait; when it is set, the app address is taken to have worked
    // and the fallback stays closed.
    if (!(*self)->appPaused) (*self)->OpenUrl(fallback);
    (*self)->_openAppTask = {};
  }(weak, app, fallback, seconds));
}

}  // namespace app
