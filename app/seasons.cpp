// The episode choice of the start sequence: one episode goes straight to its progress; more are
// offered as seasons, resumed silently while the drama's episode count is the one last stored.

#include <string>

#include "app/app_main_controller.h"
#include "app/localize.h"
#include "platform/log.h"
#include "platform/stored_settings.h"
#include "platform/texture.h"
#include "resources/texture_loader.h"
#include "ui/menu/loading_ui.h"

namespace app {
namespace {

using ui::menu::LoadingUI;

// A named function, so that its address can be given to RequestLoader as the factory.
std::unique_ptr<resources::ResourceLoader> MakeTextureLoader() { return std::make_unique<resources::TextureLoader>(); }

}  // namespace

// onDone runs once progress has arrived. When the season list opens, that means it waits until the
// reader has picked a season.
void AppMainController::SetupSeasons(std::shared_ptr<engine::DramaData> drama,
                                     std::function<void(const storage::SaveData&)> onDone) {
  const size_t episodes = drama ? drama->episodes.size() : 0;
  if (episodes <= 1) {
    // Clears any seasons an earlier run gave the menu.
    if (_menuController) _menuController->SetSeasons(std::nullopt);
    LoadSaveData(std::move(drama), std::move(onDone));
    return;
  }
  auto thumbnails = std::make_unique<resources::ResourceSet>();
  for (const auto& episode : drama->episodes) {
    if (episode && !episode->thumbnail.empty()) thumbnails->RequestLoader({episode->thumbnail}, &MakeTextureLoader);
  }
  _thumbnails = std::move(thumbnails);
  // Serves to start the load and, in the callback, to recognise whether this set is still the
  // current one. The callback holds `drama` as well, which keeps the episodes alive until then.
  resources::ResourceSet* set = _thumbnails.get();
  set->Load(Guard([drama, onDone, set](AppMainController& c) {
    if (c._thumbnails.get() != set) return;  // a later run replaced it
    const int32_t count = static_cast<int32_t>(drama->episodes.size());
    std::vector<ui::menu::SeasonEntry> seasons;
    for (size_t i = 0; i < drama->episodes.size(); ++i) {
      const engine::DramaData::Episode* episode = drama->episodes[i].get();
      if (!episode) continue;
      ui::menu::SeasonEntry entry;
      entry.id = episode->id;
      entry.title = episode->name;
      if (!episode->thumbnail.empty()) {
        // The entry gets a bare pointer into the loader's asset, so _thumbnails has to stay in
        // place while the menu shows these seasons.
        if (auto* loader = dynamic_cast<resources::TextureLoader*>(set->FindLoader(episode->thumbnail))) {
          entry.image = loader->Asset().get();
        }
      }
      // Used only with neither picture nor name. The number is the position in the drama, empty
      // slots included: if slot 0 is null, the episode at index 1 becomes "Season 2".
      if (!entry.image && entry.title.empty()) entry.title = FormatText("Season {0}", std::to_string(i + 1));
      // Order matters: the progress of the present episode is uploaded before the engine is reset
      // and another episode's save is fetched. UploadSave continues even with nothing to send, so
      // the HUD shown here is hidden again.
      entry.onSelect = c.Guard([id = episode->id, count, onDone](AppMainController& self) {
        LoadingUI::SetHudVisible(true);
        self.UploadSave(true, self.Guard([id, count, onDone](AppMainController& again) {
          LoadingUI::SetHudVisible(false);
          if (again._menuController) again._menuController->CloseMenu();
          again.ResetEngine();
          again.SelectEpisode(id, count, onDone);
        }));
      });
      seasons.push_back(std::move(entry));
    }
    if (c._menuController) {
      c._menuController->SetSeasons(seasons);
      c._menuController->SelectSeason("");
    }
    // The default of -1 equals no real count, so a first run goes on to the season list.
    const int32_t stored = platform::StoredSettings::Default().GetInt(EpisodeCountKey, -1);
    const storage::SaveData* local = c._progressStore ? c._progressStore->GetSaveData() : nullptr;
    // Resuming needs both an unchanged count and a local episode id. With 3 stored and 4 episodes
    // now, the list opens instead.
    if (stored == count && local && local->episodeId && !local->episodeId->empty()) {
      c.SelectEpisode(*local->episodeId, count, onDone);
      return;
    }
    LoadingUI::SetScreenVisible(false);
    // Not closable, because the start sequence cannot go on without a choice.
    if (c._menuController) c._menuController->ShowSeasons(false);
  }));
}

void AppMainController::SelectEpisode(const std::string& episodeId, int32_t episodeCount,
                                      std::function<void(const storage::SaveData&)> onDone) {
  // Brings the loading screen back after the season list, for which it was hidden.
  LoadingUI::SetScreenVisible(true);
  _backend->LoadGameProgress(
      episodeId,
      Guard([episodeCount, onDone](AppMainController& c, const storage::SaveData& save) {
        platform::StoredSettings& stored = platform::StoredSettings::Default();
        // The count is stored only after progress has loaded, so a failed load does not mark a new
        // count as seen. A failed write is logged and the reader goes on.
        if (stored.GetInt(EpisodeCountKey, -1) != episodeCount) {
          stored.SetInt(EpisodeCountKey, episodeCount);
          if (!stored.Save()) platform::Log::Error("app", "cannot save the episode count");
        }
        c.TakeProgress(save, onDone);
      }),
      Guard([episodeId, episodeCount, onDone](AppMainController& c, const std::string& error) {
        ShowError(error, c.Guard([episodeId, episodeCount, onDone](AppMainController& self) {
                    self.SelectEpisode(episodeId, episodeCount, onDone);
                  }));
      }));
}

void AppMainController::LoadSaveData(std::shared_ptr<engine::DramaData> drama,
                                     std::function<void(const storage::SaveData&)> onDone) {
  std::string first;
  // Stays empty when there is no drama, no episode or a null first slot; the request is sent all
  // the same.
  if (drama && !drama->episodes.empty() && drama->episodes.front()) first = drama->episodes.front()->id;
  _backend->LoadGameProgress(
      first, Guard([onDone](AppMainController& c, const storage::SaveData& save) { c.TakeProgress(save, onDone); }),
      Guard([drama, onDone](AppMainController& c, const std::string& error) {
        ShowError(error, c.Guard([drama, onDone](AppMainController& self) { self.LoadSaveData(drama, onDone); }));
      }));
}

// Creates the store on first use, then lets it decide whether the loaded save replaces its own.
void AppMainController::TakeProgress(const storage::SaveData& save,
                                     const std::function<void(const storage::SaveData&)>& onDone) {
  if (!_progressStore) _progressStore = NewProgressStore();
  _progressStore->ReplaceIfChapterChanged(save);
  const storage::SaveData* current = _progressStore->GetSaveData();
  // Hands on the store's save, which may differ from the loaded one, and the loaded one only if
  // the store has none. onDone is called without an empty check, so a real function must be
  // passed.
  onDone(current ? *current : save);
}

}  // namespace app
