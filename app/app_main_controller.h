#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_services.h"
#include "app/chapter_download.h"
#include "app/drama_session_controller.h"
#include "app/main_menu_controller.h"
#include "backend/client/backend_service.h"
#include "engine/drama_data.h"
#include "platform/app_lifecycle_hook.h"
#include "platform/handle.h"
#include "platform/routine.h"
#include "resources/resource_set.h"
#include "resources/web_resource_provider.h"
#include "storage/local_progress_store.h"
#include "storage/local_user_settings.h"
#include "storage/save_data.h"

namespace platform {
class Camera;
}

namespace app {

class StoryScreen;
class MenuPlayMenu;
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
    // A refill answer whose next refill is not in the future is not asked again sooner than this.
    float refillRetrySeconds = 60.0f;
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
  // Uploads the device's progress when it moved since the last upload; `onDone` runs in any case
  // (with `showErrors`, after the user dismissed the error).
  void UploadSave(bool showErrors, std::function<void()> onDone);
  // Stops the story and drops its state before another episode starts.
  void ResetEngine();
  void SetEnginePaused(bool paused);
  void ScheduleTicketRefillNotification(int64_t seconds);
  void ProcessApplicationPause(bool paused);
  // The refill routine's wait with `remaining` seconds to go (more than 0).
  static double RefillWaitSeconds(int64_t remaining);
  static constexpr int32_t TicketRefillNotification = 10001;
  static constexpr int32_t WeeklyReminderNotification = 10002;
  bool TicketRefillRunning() const;

  static constexpr const char* EpisodeCountKey = "ep_count";

  // The camera the story's scene is fitted to; none: the story plays without its scene.
  void SetCamera(platform::Camera* camera) { _camera = camera; }
  bool StoryStarted() const { return _storyStarted; }
  DramaSessionController* PlayController() const { return _playController.get(); }
  StoryScreen* Story() const { return _storyScreen.get(); }

  backend::client::BackendService& Backend() { return *_backend; }
  MainMenuController* MenuController() const { return _menuController.get(); }
  storage::LocalProgressStore* ProgressStore() const { return _progressStore.get(); }
  bool UploadEnabled() const { return _uploadEnabled; }
  // How many times play began (tests, the launch figure).
  int32_t PlayCount() const { return _playCount; }
  // The language told to the game view: Japanese layout for "日本語".
  bool JapaneseMode() const { return _japaneseMode; }

 private:
  // The store of the user's place, saving the engine's variables with reported progress.
  static std::unique_ptr<storage::LocalProgressStore> NewProgressStore();
  struct Run;
  void RunFrom(const std::shared_ptr<Run>& run, int step);
  void AfterLogin(const std::shared_ptr<Run>& run);
  void SetLanguage(const std::shared_ptr<Run>& run, const std::string& language);
  void DownloadI18N(const std::shared_ptr<Run>& run);
  void ShowLanguageSelect(const std::shared_ptr<Run>& run);
  void LocalizeFrom(const std::shared_ptr<Run>& run);
  struct PlayRun;
  // The chapter download as the loading screen shows it and analytics records it.
  ChapterDownloadView LoadingScreenView();
  bool OpenStory();
  void PlayLoaded(const std::shared_ptr<PlayRun>& run);
  void UpdatePlayerName(const std::string& name);
  void SetupNickname(const std::shared_ptr<PlayRun>& run, std::function<void()> onSetupFinished);
  void StartPlay(const std::shared_ptr<PlayRun>& run);
  void LoadGame(const std::shared_ptr<PlayRun>& run);
  static platform::Routine TicketUpdate(std::weak_ptr<AppMainController*> weak, int32_t freeTicketTimeStamp);
  void LoadSaveData(std::shared_ptr<engine::DramaData> drama, std::function<void(const storage::SaveData&)> onDone);
  void SelectEpisode(const std::string& episodeId, int32_t episodeCount,
                     std::function<void(const storage::SaveData&)> onDone);
  // Takes the backend's record unless the device's is of the same chapter, then hands on the
  // device's current one.
  void TakeProgress(const storage::SaveData& save, const std::function<void(const storage::SaveData&)>& onDone);
  // Runs `body` on the controller while it lives.
  template <class F>
  auto Guard(F body) {
    std::weak_ptr<AppMainController*> weak = _self;
    return [weak, body](auto&&... args) {
      if (auto self = weak.lock()) body(**self, std::forward<decltype(args)>(args)...);
    };
  }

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
  // When the last refill was asked (the realtime clock), none before the first.
  std::optional<double> _lastRefillRequest;
  bool _enginePaused = false;
  int32_t _playCount = 0;
  // The season thumbnails, kept while the menu shows them.
  std::unique_ptr<resources::ResourceSet> _thumbnails;
  std::unique_ptr<platform::AppLifecycleHook> _hook;
  platform::Handle<ShopFlow> _shop;
  std::shared_ptr<MinigameWiring> _minigame;
  std::unique_ptr<DelayedSettingsWrite> _settingsWrite;
  std::shared_ptr<AppMainController*> _self;
  platform::Camera* _camera = nullptr;
  std::unique_ptr<StoryScreen> _storyScreen;
  std::unique_ptr<PlayScreen> _playScreen;
  std::unique_ptr<MenuPlayMenu> _playMenu;
  std::unique_ptr<PlayBackend> _playBackend;
  std::unique_ptr<DramaSessionController> _playController;
  // Last, so that it goes first: its late completions are then dropped.
  std::unique_ptr<backend::client::BackendService> _backend;
};

}  // namespace app
