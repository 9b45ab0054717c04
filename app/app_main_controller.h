#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_services.h"
#include "app/main_menu_controller.h"
#include "backend/client/backend_service.h"
#include "engine/drama_data.h"
#include "platform/app_lifecycle_hook.h"
#include "platform/handle.h"
#include "platform/routine.h"
#include "resources/web_resource_provider.h"
#include "storage/local_progress_store.h"
#include "storage/local_user_settings.h"
#include "storage/save_data.h"

namespace app {

class DelayedSettingsWrite;
class MinigameWiring;
class ShopFlow;

// The app's root: it owns the backend facade, the menu controller and the progress store, and
// runs the start sequence (settings, language, login, menu, shop, resources, progress, episode,
// download, play), each step started by the previous one's callback. A failed step shows the error
// dialog whose button repeats that step. One per process; main thread only.
class AppMainController {
 public:
  // What the app reads from its settings; tests set it.
  struct Settings {
    // The store's product page; "?id=" and the package follow. Empty: the store is not opened.
    std::string storePageAddress;
    // The package of the fixed-name edition (no nickname dialog); empty: none is.
    std::string fixedNamePackage;
    // The package segment of the apps whose social links and banners are asked for.
    std::string linkPackageSegment = ".vantor.";
    // "services.json" of the data folder ("store_page_address", "fixed_name_package",
    // "link_package_segment"), else the defaults.
    static Settings Load();
  };

  // `services` is lent for the controller's life. Starts the start sequence.
  AppMainController(AppServices& services, Settings settings);
  explicit AppMainController(AppServices& services) : AppMainController(services, Settings::Load()) {}
  ~AppMainController();
  AppMainController(const AppMainController&) = delete;
  AppMainController& operator=(const AppMainController&) = delete;

  void StartSequence();

  using LoginDone = std::function<void(std::shared_ptr<engine::DramaData>, const backend::client::AppConstants&,
                                       const backend::client::LoginData&, const backend::client::UserStatusInfo&)>;
  void Login(const std::string& packageName, LoginDone onDone);
  void LoadSettings(std::function<void(storage::LocalUserSettings)> onLoaded);
  void LoadLocalProgress(const std::string& identifier, const std::string& language, std::function<void()> onDone);
  // A language-table key is shown localised; other text is logged and "NETWORK_DEFAULT_ERROR" shown.
  static void ShowError(const std::string& errorTextOrKey, std::function<void()> onOk);
  void Tick();

  // Step 2: the language settled with the backend and its texts installed.
  void Localize(const std::string& packageName, storage::LocalUserSettings& settings,
                std::function<void(const std::vector<std::string>&)> onFinished);
  void OpenStoreURL(const std::string& packageName);

  // Seams the later steps fill.
  void InitUI(const backend::client::LoginData& loginData, const backend::client::UserStatusInfo& status,
              const backend::client::AppConstants& constants, const storage::LocalUserSettings& settings,
              const std::vector<std::string>& languages, std::function<void()> onDone);
  void InitIAP(std::function<void()> onDone);
  void SetupSeasons(std::shared_ptr<engine::DramaData> drama, std::function<void(const storage::SaveData&)> onDone);
  void Play(std::shared_ptr<resources::WebResourceProvider> provider, std::shared_ptr<engine::DramaData> drama,
            const std::string& language);
  void UpdateStatus(const std::optional<backend::client::UserStatusInfo>& status, std::function<void()> onDone);
  void UpdateRefillTimers(const backend::client::UserStatusInfo& status);
  void ScheduleWeeklyReminder();

  backend::client::BackendService& Backend() { return *_backend; }
  MainMenuController* MenuController() const { return _menuController.get(); }
  storage::LocalProgressStore* ProgressStore() const { return _progressStore.get(); }
  bool UploadEnabled() const { return _uploadEnabled; }
  // How many start sequences reached the main menu (tests, the launch figure).
  int32_t MenuShownCount() const { return _menuShownCount; }
  // The language told to the game view: Japanese layout for "日本語".
  bool JapaneseMode() const { return _japaneseMode; }

 private:
  struct Run;
  void RunFrom(const std::shared_ptr<Run>& run, int step);
  void AfterLogin(const std::shared_ptr<Run>& run);
  void SetLanguage(const std::shared_ptr<Run>& run, const std::string& language);
  void DownloadI18N(const std::shared_ptr<Run>& run);
  void ShowLanguageSelect(const std::shared_ptr<Run>& run);
  void LocalizeFrom(const std::shared_ptr<Run>& run);
  void LoadSaveData(std::shared_ptr<engine::DramaData> drama, std::function<void(const storage::SaveData&)> onDone);
  // Runs `body` on the controller while it lives.
  template <class F>
  auto Guard(F body);

  AppServices& _services;
  Settings _settings;
  std::optional<storage::SaveData> _lastUploadedSave;
  std::chrono::system_clock::time_point _lastUploadTime{};
  std::unique_ptr<MainMenuController> _menuController;
  std::unique_ptr<storage::LocalProgressStore> _progressStore;
  bool _storyStarted = false;
  bool _uploadEnabled = false;
  bool _japaneseMode = false;
  platform::RoutineHandle _ticketRefillRoutine;
  int32_t _menuShownCount = 0;
  std::unique_ptr<platform::AppLifecycleHook> _hook;
  platform::Handle<ShopFlow> _shop;
  std::shared_ptr<MinigameWiring> _minigame;
  std::unique_ptr<DelayedSettingsWrite> _settingsWrite;
  std::shared_ptr<AppMainController*> _self;
  // Last, so that it goes first: its late completions are then dropped.
  std::unique_ptr<backend::client::BackendService> _backend;
};

}  // namespace app
