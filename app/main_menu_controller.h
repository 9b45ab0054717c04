#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/client/facade_records.h"
#include "backend/client/shop_records.h"
#include "platform/routine.h"
#include "storage/local_user_settings.h"
#include "ui/menu/menu_ui.h"

namespace backend {
class IAnalyticsService;
}

namespace ui::menu {
class MenuModalUI;
}

namespace resources {
class ResourceProvider;
}

namespace app {

// The app's one owner of the menu: it keeps the menu-side state (status, settings, languages,
// links) and turns it into menu content through MenuUI, and opens the menu's dialogs for the
// other controllers. Made once, when the menu exists; main thread only.
class MainMenuController {
 public:
  // `analytics` may be null (every metric is then skipped).
  explicit MainMenuController(backend::IAnalyticsService* analytics);
  MainMenuController(const MainMenuController&) = delete;
  MainMenuController& operator=(const MainMenuController&) = delete;

  // Set directly by the main controller.
  std::function<void(const std::string&)> onLanguageSelected;
  std::function<void(const std::string&)> onNameEntered;
  std::function<void(const storage::LocalUserSettings&)> onSettingsChanged;
  std::function<void()> onEarnPoints;
  std::function<void()> onRestart;
  float appOpenTimeout = 1.0f;
  // The app's store page, opened after a five-star review; none: nothing opens.
  std::optional<std::string> reviewUrl;
  bool appPaused = false;
  std::optional<std::string> playerName;
  std::vector<std::string> languages;
  std::optional<std::vector<backend::client::AdBannerInfo>> adBanners;
  storage::LocalUserSettings settings;

  // Told when the menu's pages close: true when the user closed them.
  void OnMenuClosed(std::function<void(bool)> action);
  void SetPageOpenedAction(std::function<void()> action);
  void SetExitAction(std::function<void()> action);
  void SetBackKeyHandler(std::function<bool()> handler);
  void SetVideoAction(std::function<void()> action);

  void SetSocialUrls(backend::client::SocialUrls urls);
  void SetSeasons(const std::optional<std::vector<ui::menu::SeasonEntry>>& seasons);
  void SelectSeason(const std::string& id);
  void SetFixedName();

  void ShowSeasons(bool closable);
  void SetVisible(bool visible);
  void SetButtonsVisible(bool visible);
  void SetRubiesPinned(bool pinned);
  void SetTicketsPinned(bool pinned);

  // Hides the menu so that the closed action hears false.
  void HideMenuNotUser();
  // Closes every dialog of the menu, then HideMenuNotUser.
  void CloseMenu();

  void ShowMessage(const std::optional<std::string>& title, const std::string& message, std::function<void()> action);
  void ShowConfirm(const std::string& title, const std::string& message, std::function<void(bool)> action);
  void AskPlayerName(bool closable);
  void ShowLoginBonus(int32_t tickets, int32_t rubies, std::function<void()> onClose);
  void ShowEpisodeBonus(int32_t tickets, int32_t rubies, std::function<void()> onClose);
  // Stores the status and shows its balances; a points gain is announced before `onDone`.
  void UpdateUserStatus(const std::optional<backend::client::UserStatusInfo>& status, std::function<void()> onDone);
  bool HasMoreStories() const;
  void OpenMoreStories();
  void OpenUrl(const std::optional<std::string>& url);

  void ShowShop(ui::menu::ShopTab tab);
  // The shop's tiles and no retry once it is set up; no tiles and the retry (run with its
  // continuation when the shop is opened) while its set-up fails.
  void SetShopProducts(std::optional<std::vector<ui::menu::ShopProduct>> items,
                       std::function<void(std::function<void()>)> retry);
  // The Minigame button: its badge until the first tap, which then runs `onMinigames`.
  void SetMinigames(int32_t badge, std::function<void()> onMinigames);
  int32_t MinigameBadge() const { return _minigameBadge; }
  // Whether the status pays the price; otherwise the matching dialog is shown. Nothing is taken.
  bool CheckRequiredAssets(int32_t rubies, int32_t tickets, int32_t points, const std::optional<std::string>& key);
  // The advert screen: one of the app's own banners for `placement`, picked by weight, in a
  // dialog; `onOk` hears true only when the user clicked it. Skipped (false at once) in landscape,
  // under a pinned header and without a banner.
  void ShowAd(int32_t placement, std::function<void(bool)> onOk);
  // The review prompt, at most once a week and never again after five stars (for 63 days without
  // a prompt); `onReview` hears the stars, 0 when none were given or no prompt came.
  void ShowReview(std::function<void(int)> onReview);
  // Opens the network's app, else (or when it took the user nowhere) its page.
  void OpenApp(const std::optional<std::string>& appUrl, const std::optional<std::string>& fallbackUrl);

  const std::optional<backend::client::UserStatusInfo>& Status() const { return _status; }
  bool SeasonsEnabled() const { return _seasonsEnabled; }
  bool FixedName() const { return _fixedName; }
  ui::menu::MenuUI* Menu() const { return _menu.Get(); }
  // The menu's dialog stack, none when the layout has none.
  ui::menu::MenuModalUI* Dialogs() const;

  // Whole seconds since 1970 (UTC).
  static int64_t UnixNow();

 private:
  void UpdateMainMenu();
  void SetupSettings();
  void SetupProfile();
  void SetSocialBtn(ui::menu::MainMenuUI::ButtonID button, const char* metric, const std::optional<std::string>& url,
                    const std::optional<std::string>& appUrl);
  void SendMetric(const std::string& key, const std::vector<std::string>& values);
  void ShowBonus(bool episode, int32_t tickets, int32_t rubies, std::function<void()> onClose);

  backend::IAnalyticsService* _analytics = nullptr;
  platform::Handle<ui::menu::MenuUI> _menu;
  platform::RoutineHandle _openAppTask;
  bool _fixedName = false;
  bool _seasonsEnabled = false;
  std::optional<backend::client::UserStatusInfo> _status;
  std::optional<backend::client::SocialUrls> _socialUrls;
  std::function<void(bool)> _onMenuClosed;
  std::function<void()> _onMinigame;
  int32_t _minigameBadge = 0;
  std::function<void(std::function<void()>)> _shopRetry;
  // Made at the first banner shown: the banner pictures cached in "adbanners".
  std::shared_ptr<resources::ResourceProvider> _bannerProvider;
  // Reached by the callbacks the menu keeps.
  std::shared_ptr<MainMenuController*> _self;
};

}  // namespace app
