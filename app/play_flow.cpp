// The start sequence's last step: the chapter of the saved place prepared on the story screen,
// the story restored, the play handed to the session controller, then started at the saved
// command, through the name question and the advert screen.

#include <algorithm>
#include <climits>

#include "app/app_main_controller.h"
#include "app/localize.h"
#include "app/chapter_download.h"
#include "app/find_chapter.h"
#include "app/language_code.h"
#include "app/minigames/minigame_registry.h"
#include "app/play_flow.h"
#include "app/saved_place.h"
#include "app/story_screen.h"
#include "commands/text_log_module.h"
#include "engine/drama_script_loader.h"
#include "engine/engine.h"
#include "resources/resource_provider.h"
#include "platform/log.h"
#include "platform/stored_settings.h"
#include "platform/world.h"
#include "ui/i18n_text.h"
#include "ui/menu/loading_ui.h"

namespace app {
namespace {

using ui::menu::LoadingUI;


// The episode's place in the drama counting from 1; 0 when the drama does not list it.
int32_t EpisodeNumber(const engine::DramaData& drama, const std::optional<std::string>& id) {
  if (!id) return 0;
  for (size_t i = 0; i < drama.episodes.size(); ++i) {
    // Empty slots are skipped but still counted, so the number matches the position in the list: a
    // match at index 2 gives 3 even if index 1 is null.
    if (drama.episodes[i] && drama.episodes[i]->id == *id) return static_cast<int32_t>(i + 1);
  }
  return 0;
}

}  // namespace

bool MenuPlayMenu::CheckRequiredAssets(int32_t rubies, int32_t tickets, int64_t points,
                                       const std::optional<std::string>& messageKey) {
  // The menu takes 32-bit points. Clamping turns 3000000000 into 2147483647, where a bare cast
  // would wrap to a negative number.
  return _menu.CheckRequiredAssets(rubies, tickets, static_cast<int32_t>(std::clamp<int64_t>(points, INT32_MIN, INT32_MAX)),
                                   messageKey);
}
void MenuPlayMenu::SetBusy(bool shown) { LoadingUI::SetHudVisible(shown); }
void MenuPlayMenu::ShowReview(std::function<void(int32_t)> onDone) {
  _menu.ShowReview([onDone](int stars) {
    if (onDone) onDone(stars);
  });
}
bool MenuPlayMenu::IsMinigamePlaying() { return MinigameRegistry::IsPlaying(); }
void MenuPlayMenu::ExitMinigame() { MinigameRegistry::Exit(); }
std::string MenuPlayMenu::Localize(const std::string& key) { return LocalizedText(key); }

// What one start carries through its chain of asynchronous steps. The callbacks share it by
// pointer, so it lives until the last of them is gone, and a retry or replay can start again from
// its provider, drama and language.
struct AppMainController::PlayRun {
  std::shared_ptr<resources::WebResourceProvider> provider;
  std::shared_ptr<engine::DramaData> drama;
  std::string language;
  // Points into the drama above, which this struct keeps alive; it must not be kept beyond the
  // run.
  const engine::DramaData::Chapter* chapterInfo = nullptr;
  // A copy of the stored save, so later steps can adjust it without touching the store.
  // SetupNickname refreshes it once a name is entered.
  storage::SaveData save;
  bool setupFinished = false;
};

// Opens the story screen and builds the play objects on top of it, once; later plays reuse them.
// After a failure the screen pointer stays null, so the next play tries again.
bool AppMainController::OpenStory() {
  if (_storyScreen) return true;
  platform::World* world = platform::World::Current();
  if (!world) return false;
  StoryScreen::Options options;
  options.scene = _camera != nullptr;
  std::string error;
  _storyScreen = StoryScreen::Open(*world, _camera, options, error);
  if (!_storyScreen) {
    platform::Log::Error("app", "the story screen cannot open: " + error);
    return false;
  }
  // The order matters: the screen adapter needs the open story screen, and the session controller
  // takes a reference to that adapter.
  _playScreen = std::make_unique<GameUIPlayScreen>(_storyScreen->Controller());
  _playBackend = std::make_unique<BackendPlayBackend>(*_backend);
  _playController = std::make_unique<DramaSessionController>(&_services.analytics, *_playScreen,
                                                             platform::StoredSettings::Default());
  return true;
}

void AppMainController::Play(std::shared_ptr<resources::WebResourceProvider> provider,
                             std::shared_ptr<engine::DramaData> drama, const std::string& language) {
  ++_playCount;
  auto run = std::make_shared<PlayRun>();
  run->provider = std::move(provider);
  run->drama = std::move(drama);
  run->language = language;
  // Repeats the whole start with the same arguments. It is offered with each error shown below,
  // whichever step failed.
  auto retry = Guard([run](AppMainController& c) { c.Play(run->provider, run->drama, run->language); });
  // OpenStory stands last, so no screen is opened when the drama, the store or the menu is absent.
  if (!run->drama || !_progressStore || !_menuController || !OpenStory()) {
    ShowError("chapter data load error", retry);
    return;
  }
  // A play starts with none of the last one's dialogs: an episode picked from its end view
  // leaves that view behind.
  if (_playScreen) _playScreen->CloseAllDialogs();
  const storage::SaveData* current = _progressStore->GetSaveData();
  run->save = current ? *current : storage::SaveData{};
  _menuController->SelectSeason(run->save.episodeId.value_or(""));
  const engine::DramaData& dramaData = *run->drama;
  // The exact saved chapter is tried first, then a playable one chosen from the episode alone.
  // Only when both searches find nothing does the start end in an error.
  run->chapterInfo = FindChapter(&dramaData, run->save.episodeId.value_or(""), run->save.chapterId.value_or(""));
  if (!run->chapterInfo) {
    run->chapterInfo = FindPlayableChapter(&dramaData, run->save.episodeId.value_or(""), "");
    platform::Log::Warning("app", "the saved chapter is not in the drama: playing from " +
                                      (run->chapterInfo ? run->chapterInfo->id : std::string("nothing")));
  }
  if (!run->chapterInfo) {
    ShowError("chapter data load error", retry);
    return;
  }
  commands::TextLogModule& backlog = _storyScreen->Log();
  backlog.japaneseLayout = _playController->IsJapaneseLayout();
  // File names take the language's code, never its title.
  const std::string code = run->language.empty() ? std::string() : LanguageFileCode(run->language);
  // The log belongs to a language and an episode. When no file name can be made from them it is
  // cleared, so lines of an earlier play do not remain.
  if (auto name = commands::TextLogModule::FileName(code, EpisodeNumber(dramaData, run->save.episodeId))) {
    backlog.Load(*name);
  } else {
    backlog.Clear();
  }
  _uploadEnabled = true;
  // The chapter names its scene file under this module key; an absent key and an empty path both
  // end the start.
  auto scene = run->chapterInfo->modules.find("Scene2D");
  if (scene == run->chapterInfo->modules.end() || scene->second.empty()) {
    ShowError("scene data load error", retry);
    return;
  }
  const std::string scenePath = scene->second;
  // From here the steps run one after another through callbacks: the scene data, the chapter
  // script, the engine taking the chapter, then PlayLoaded. Each is started only from the success
  // of the one before.
  resources::ResourceProvider::LoadData(
      scenePath, resources::ResourceProvider::SizedCallback(Guard([run, retry, scenePath](
                     AppMainController& c, resources::Bytes* bytes, int32_t size, std::function<void()> release) {
        std::unique_ptr<engine::Scene2DData> data;
        // Stands as the logged reason when no bytes arrive; otherwise the loader gets it to fill
        // in its own.
        std::string why = "not found";
        if (bytes && size > 0) {
          // The reported size and the buffer's own may differ, so the smaller one bounds the span:
          // 4096 bytes with a size of 1000 gives 1000.
          const size_t length = std::min(bytes->size(), static_cast<size_t>(size));
          data = engine::DramaScriptLoader::LoadScene2DData(std::span<const std::byte>(bytes->data(), length), why);
        }
        // The span looks into the loaded buffer, so the release has to wait until parsing is over.
        // It comes before the error check, so a failed parse releases too.
        if (release) release();
        if (!data) {
          platform::Log::Warning("app", scenePath + ": " + why);
          ShowError("scene data load error", retry);
          return;
        }
        if (c._storyScreen) c._storyScreen->ShowScene(std::shared_ptr<const engine::Scene2DData>(std::move(data)));
        engine::DramaScriptLoader::LoadChapter(
            run->chapterInfo->path, c.Guard([run, retry](AppMainController& self, std::unique_ptr<engine::Chapter> chapter) {
              if (!chapter) {
                ShowError("chapter data load error", retry);
                return;
              }
              engine::Engine::SetChapter(std::shared_ptr<engine::Chapter>(std::move(chapter)),
                                         self.Guard([run](AppMainController& again) { again.PlayLoaded(run); }));
            }));
      })));
}

// Runs once the engine holds the chapter: restores the variables and the name, checks the saved
// command, wires up the session controller, then goes on to the name question.
void AppMainController::PlayLoaded(const std::shared_ptr<PlayRun>& run) {
  if (run->save.variables) {
    for (const auto& [key, value] : *run->save.variables) engine::Engine::EditVariables()[key] = value;
  }
  // Comes after the saved variables because it writes the player variable, so the nickname wins
  // over a value saved there.
  UpdatePlayerName(run->save.nickName.value_or(run->drama->defaultPlayerName));
  commands::TextLogModule& backlog = _storyScreen->Log();
  // The check asks the engine about the chapter it has loaded, so it cannot be made earlier, in
  // Play.
  if (run->save.commandId && !engine::Engine::HasCommand(*run->save.commandId)) {
    // A removed command: the chapter starts over with an empty log.
    run->save.commandId.reset();
    _progressStore->SetCommand(std::nullopt, false, nullptr);
    backlog.Clear();
    if (!backlog.Save()) platform::Log::Warning("app", "cannot write the backlog");
  }
  std::weak_ptr<AppMainController*> weak = _self;
  // Among the callbacks given here, the first uploads the save and the second replays from the
  // saved place: it closes the menu, resets the engine, loads the chapter's resources and calls
  // Play again.
  _playController->Init(
      run->drama, Guard([](AppMainController& c) { c.UploadSave(true, nullptr); }),
      Guard([run](AppMainController& c) {
        if (c._menuController) c._menuController->CloseMenu();
        c.ResetEngine();
        // Read from the store at the time of the replay, as the place may have moved on since this
        // run copied its save.
        const storage::SaveData* save = c._progressStore ? c._progressStore->GetSaveData() : nullptr;
        const engine::DramaData::Chapter* chapter =
            save ? FindPlayableChapter(run->drama.get(), save->episodeId.value_or(""), save->chapterId.value_or(""))
                 : nullptr;
        auto again = c.Guard([run](AppMainController& self) { self.Play(run->provider, run->drama, run->language); });
        // With no chapter to load resources for, Play is called directly; it makes its own search
        // and shows the error if that fails too.
        if (!chapter) {
          again();
          return;
        }
        LoadResources(run->provider, *chapter, c.LoadingScreenView(), again);
      }),
      *_playBackend, *_playMenu, *_progressStore, backlog,
      Guard([](AppMainController& c, const backend::client::UserStatusInfo& status) { c.UpdateStatus(status, nullptr); }),
      [](const std::string& error, std::function<void()> retry) { ShowError(error, std::move(retry)); });
  SetupNickname(run, Guard([run](AppMainController& c) { c.StartPlay(run); }));
}

// Keeps the script's variable and the menu's copy of the name the same; change the name through
// here.
void AppMainController::UpdatePlayerName(const std::string& name) {
  engine::Engine::EditVariables()["player"] = name;
  if (_menuController) _menuController->playerName = name;
}

// Continues at once when a nickname is saved, otherwise after the player answers. The handler is
// installed in both cases, so a name entered later in the play is stored as well, but the
// continuation runs only the first time.
void AppMainController::SetupNickname(const std::shared_ptr<PlayRun>& run, std::function<void()> onSetupFinished) {
  // Shared, so that the handler and the direct path below see the same function and clearing it in
  // one place counts for both.
  auto finish = std::make_shared<std::function<void()>>(std::move(onSetupFinished));
  _menuController->onNameEntered = Guard([run, finish](AppMainController& c, const std::string& name) {
    if (!c._progressStore) return;
    const storage::SaveData* current = c._progressStore->GetSaveData();
    storage::SaveData save = current ? *current : run->save;
    // An empty answer keeps an existing nickname and takes the drama's default only when there is
    // none. An unchanged name writes nothing to the store.
    if (name.empty()) {
      if (!save.nickName || save.nickName->empty()) {
        save.nickName = run->drama->defaultPlayerName;
        c._progressStore->ReplaceAndSave(save);
        c.UpdatePlayerName(*save.nickName);
      }
    } else if (save.nickName.value_or("") != name) {
      save.nickName = name;
      c._progressStore->ReplaceAndSave(save);
      c.UpdatePlayerName(name);
    }
    run->save = save;
    if (*finish) {
      // Moved out and cleared before the call, so a name entered while the continuation runs
      // cannot start the play twice.
      auto once = std::move(*finish);
      *finish = nullptr;
      once();
    }
  });
  if (!run->save.nickName || run->save.nickName->empty()) {
    _menuController->playerName = run->drama->defaultPlayerName;
    // The loading screen has to go before the question is asked, or it would still be up while the
    // player is to answer.
    LoadingUI::SetScreenVisible(false);
    _menuController->AskPlayerName(false);
    return;
  }
  auto once = std::move(*finish);
  *finish = nullptr;
  once();
}

void AppMainController::StartPlay(const std::shared_ptr<PlayRun>& run) {
  // The menu page the app opens with gives way to the story: a resumed start shows the saved
  // place, not the menu over it.
  _menuController->HideMenuNotUser();
  // An advert comes first only when the store has a nickname; otherwise the game loads directly.
  if (_progressStore->HasNickname()) {
    LoadingUI::SetScreenVisible(false);
    // Takes and ignores any further arguments, so one function can serve callbacks of different
    // shapes.
    auto load = Guard([run](AppMainController& c, auto&&...) { c.LoadGame(run); });
    if (_storyStarted) {
      if (_services.ads.IsReady(services::AdKind::SegmentedInterstitial)) {
        // Both callbacks lead to the game, so the story goes on whichever of them is called.
        _services.ads.Show(services::AdKind::SegmentedInterstitial, [load] { load(); }, [load] { load(); });
      } else {
        _menuController->ShowAd(1, [load](bool) { load(); });
      }
    } else {
      _menuController->ShowAd(0, [load](bool) { load(); });
    }
  } else {
    LoadGame(run);
  }
  // Set after the branches that read it: the first start takes the ShowAd(0) path, and later ones
  // try the interstitial first.
  _storyStarted = true;
}

// The save is read from the store again rather than from the run, so the start uses the command
// stored now. Without a save, or without a command in it, an empty one is passed on. The loading
// screen is hidden by the callback, not here.
void AppMainController::LoadGame(const std::shared_ptr<PlayRun>& run) {
  const storage::SaveData* save = _progressStore ? _progressStore->GetSaveData() : nullptr;
  (void)run;
  StartAtSavedPlace(save ? save->commandId : std::nullopt, [] { LoadingUI::SetScreenVisible(false); });
}

void AppMainController::ResetEngine() { engine::Engine::Reset(); }

}  // namespace app
