#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/client/backend_service.h"
#include "storage/save_data.h"

namespace backend {
class IAnalyticsService;
}

namespace commands {
class TextLogModule;
}

namespace engine {
struct DramaData;
}

namespace platform {
class StoredSettings;
}

namespace storage {
class LocalProgressStore;
}

namespace ui {
class GameUIController;
}

namespace app {

class PlayEventHandler;

// A story item sold for rubies or tickets; the story variable named by `id` marks it bought.
struct PlayProduct {
  std::string id;
  int32_t rubyPrice = 0;
  int32_t ticketPrice = 0;
  int32_t owned = 0;  // 1 or more once bought
};

// What a play asks of the backend.
class PlayBackend {
 public:
  using Failure = std::function<void(const std::string& error)>;
  using Status = std::optional<backend::client::UserStatusInfo>;
  using RecordDone = std::function<void(const storage::SaveData&, const Status&)>;
  using Request = std::function<void(const storage::SaveData&, RecordDone, Failure)>;

  virtual ~PlayBackend() = default;
  virtual void GetLocalProducts(std::function<void(const std::vector<PlayProduct>&)> onDone, Failure onFailure) = 0;
  virtual void RequestLocalPurchase(const std::string& id, int32_t count,
                                    std::function<void(const std::vector<PlayProduct>&, const Status&)> onDone,
                                    Failure onFailure) = 0;
  virtual void ResetGameProgress(const storage::SaveData& save, std::function<void(const storage::SaveData&)> onDone,
                                 Failure onFailure) = 0;
  virtual void EndChapter(const storage::SaveData& save,
                          std::function<void(const backend::client::ChapterBonus&, const Status&)> onDone,
                          Failure onFailure) = 0;
  virtual void NextChapter(const storage::SaveData& save, RecordDone onDone, Failure onFailure) = 0;
  virtual void RestartChapter(const storage::SaveData& save, RecordDone onDone, Failure onFailure) = 0;
  virtual void JumpToChapter(const std::string& chapterId, const storage::SaveData& save, RecordDone onDone,
                             Failure onFailure) = 0;
};

// The backend facade as a play's backend.
class BackendPlayBackend final : public PlayBackend {
 public:
  explicit BackendPlayBackend(backend::client::BackendService& service) : _service(service) {}
  void GetLocalProducts(std::function<void(const std::vector<PlayProduct>&)> onDone, Failure onFailure) override;
  void RequestLocalPurchase(const std::string& id, int32_t count,
                            std::function<void(const std::vector<PlayProduct>&, const Status&)> onDone,
                            Failure onFailure) override;
  void ResetGameProgress(const storage::SaveData& save, std::function<void(const storage::SaveData&)> onDone,
                         Failure onFailure) override;
  void EndChapter(const storage::SaveData& save,
                  std::function<void(const backend::client::ChapterBonus&, const Status&)> onDone,
                  Failure onFailure) override;
  void NextChapter(const storage::SaveData& save, RecordDone onDone, Failure onFailure) override;
  void RestartChapter(const storage::SaveData& save, RecordDone onDone, Failure onFailure) override;
  void JumpToChapter(const std::string& chapterId, const storage::SaveData& save, RecordDone onDone,
                     Failure onFailure) override;

  static std::vector<PlayProduct> Convert(const std::vector<backend::client::LocalProduct>& products);

 private:
  backend::client::BackendService& _service;
};

// What a play asks of the menu around the story screen (the main menu controller, its loading
// screen and the minigames).
class PlayMenu {
 public:
  virtual ~PlayMenu() = default;
  virtual void SetRubiesPinned(bool pinned) = 0;
  virtual void SetTicketsPinned(bool pinned) = 0;
  virtual void SetButtonsVisible(bool visible) = 0;  // the home button bar
  virtual void SetVisible(bool visible) = 0;         // the whole menu
  // False after showing the dialog of what is missing (`messageKey` names the rubies' one).
  virtual bool CheckRequiredAssets(int32_t rubies, int32_t tickets, int64_t points,
                                   const std::optional<std::string>& messageKey) = 0;
  // The Restart button's action, after its confirmation.
  virtual void SetRestartAction(std::function<void()> action) = 0;
  // Tried first by the back key; true when it took the key.
  virtual void SetBackKeyHandler(std::function<bool()> handler) = 0;
  virtual void SetBusy(bool shown) = 0;  // the busy indicator
  virtual void ShowEpisodeBonus(int32_t tickets, int32_t rubies, std::function<void()> onDone) = 0;
  virtual void ShowReview(std::function<void(int32_t stars)> onDone) = 0;
  // Title and text are shown as given; the answer is true for yes.
  virtual void ShowConfirm(const std::string& title, const std::string& text, std::function<void(bool)> onAnswer) = 0;
  virtual void ShowSeasons(bool closable) = 0;
  virtual bool HasMoreStories() = 0;
  virtual void OpenMoreStories() = 0;
  virtual bool IsMinigamePlaying() = 0;
  virtual void ExitMinigame() = 0;
  virtual std::string Localize(const std::string& key) = 0;
};

// What a play asks of the story screen and the engine.
class PlayScreen {
 public:
  virtual ~PlayScreen() = default;
  virtual void SetJapaneseMode(bool japanese) = 0;
  virtual bool IsJapaneseLayout() = 0;
  virtual void CloseAllDialogs() = 0;
  virtual void HideBacklog() = 0;
  virtual bool CloseTopmostDialog() = 0;
  virtual void ShowChapterEnd(bool isFree, std::function<void()> onRestart, std::function<void()> onContinue,
                              std::function<void()> onDramaList) = 0;
  virtual void ShowGameEnd(std::function<void()> onRestartChapter, std::function<void()> onRestartEpisode,
                           std::function<void()> onSelectSeason, std::function<void()> onDramaList) = 0;
  // The variables looked up before the story's own, never saved.
  virtual void SetOverlayVariable(const std::string& name, const std::string& value) = 0;
  virtual void StopAutoAdvance() = 0;
  virtual void SetPaused(bool paused) = 0;
  // Becomes the host of the content module and of the screen (null: none).
  virtual void SetHandler(PlayEventHandler* handler) = 0;
};

// The story screen's presenter and the script engine as a play's screen.
class GameUIPlayScreen final : public PlayScreen {
 public:
  explicit GameUIPlayScreen(ui::GameUIController& controller) : _controller(controller) {}
  void SetJapaneseMode(bool japanese) override;
  bool IsJapaneseLayout() override;
  void CloseAllDialogs() override;
  void HideBacklog() override;
  bool CloseTopmostDialog() override;
  void ShowChapterEnd(bool isFree, std::function<void()> onRestart, std::function<void()> onContinue,
                      std::function<void()> onDramaList) override;
  void ShowGameEnd(std::function<void()> onRestartChapter, std::function<void()> onRestartEpisode,
                   std::function<void()> onSelectSeason, std::function<void()> onDramaList) override;
  void SetOverlayVariable(const std::string& name, const std::string& value) override;
  void StopAutoAdvance() override;
  void SetPaused(bool paused) override;
  void SetHandler(PlayEventHandler* handler) override;

 private:
  ui::GameUIController& _controller;
};

// The app's partner of the story engine while a chapter plays: saves the place after each step,
// saves and uploads after each choice, sells paid choices, keeps the menu's home button and
// currency header in step with the screen, answers the back key and ends chapters. One for the
// app's life; each Init starts a new play.
class DramaSessionController {
 public:
  struct PlayContext;
  using StatusAction = std::function<void(const backend::client::UserStatusInfo&)>;
  using ErrorAction = std::function<void(const std::string& error, std::function<void()> retry)>;

  // `analytics` may be null; `settings` keeps the last completed episode and chapter numbers.
  DramaSessionController(backend::IAnalyticsService* analytics, PlayScreen& screen, platform::StoredSettings& settings);
  ~DramaSessionController();
  DramaSessionController(const DramaSessionController&) = delete;
  DramaSessionController& operator=(const DramaSessionController&) = delete;

  // Starts a play of the progress store's current record.
  void Init(std::shared_ptr<const engine::DramaData> drama, std::function<void()> uploadSave,
            std::function<void()> playFromSave, PlayBackend& client, PlayMenu& ui, storage::LocalProgressStore& save,
            commands::TextLogModule& backlog, StatusAction updateUserStatus, ErrorAction showNetworkError);

  void SetLanguage(const std::string& language);
  bool IsJapaneseLayout();

  void ShowChapterEnd(bool isFree, std::function<void()> onRestart, std::function<void()> onContinue,
                      std::function<void()> onDramaList);
  void ShowGameEnd(std::function<void()> onRestartChapter, std::function<void()> onRestartEpisode,
                   std::function<void()> onSelectSeason, std::function<void()> onDramaList);

  // The handler of the running play (null before the first Init).
  PlayEventHandler* Handler() const { return _handler.get(); }
  const std::shared_ptr<PlayContext>& Context() const { return _context; }

  static constexpr const char* LastEpisodeKey = "lreid";
  static constexpr const char* LastChapterKey = "lrcid";
  static constexpr const char* NoProductsError = "Unable to get local products";

 private:
  backend::IAnalyticsService* _analytics;
  PlayScreen& _screen;
  platform::StoredSettings& _settings;
  std::shared_ptr<PlayContext> _context;
  std::unique_ptr<PlayEventHandler> _handler;
  // The handler before, kept until the next Init: a play may start from inside one of its calls.
  std::unique_ptr<PlayEventHandler> _retired;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace app
