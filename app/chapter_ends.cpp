// The ends of a chapter, an episode and the drama: the position written, the end reported, the
// bonus shown, completion counted once, and the end menus whose options move the progress on
// the backend and replay from the record it returns.

#include <optional>
#include <string>
#include <utility>

#include "app/play_context.h"
#include "backend/analytics_service.h"
#include "commands/text_log_module.h"
#include "engine/drama_data.h"
#include "platform/log.h"
#include "platform/stored_settings.h"
#include "storage/local_progress_store.h"

namespace app {

namespace {

constexpr const char* Tag = "session";
using Context = DramaSessionController::PlayContext;

// Null for a missing id as well as for one that no episode has. Null entries in the list are
// skipped.
const engine::DramaData::Episode* FindEpisode(const engine::DramaData& drama, const std::optional<std::string>& id) {
  if (!id) return nullptr;
  for (const auto& episode : drama.episodes) {
    if (episode && episode->id == *id) return episode.get();
  }
  return nullptr;
}

// Null when the episode has no chapters, and also when its last entry is itself null.
const engine::DramaData::Chapter* LastChapterOf(const engine::DramaData::Episode& episode) {
  return episode.chapters.empty() ? nullptr : episode.chapters.back().get();
}

// Ends a failed request of a menu option or a jump: takes down the busy indicator its caller put
// up and shows the error with no retry callback. ProcessEndChapter handles its own failures
// differently.
void Fail(const PlayContextPtr& context, const std::string& error) {
  context->ui->SetBusy(false);
  if (context->showNetworkError) context->showNetworkError(error, nullptr);
}

// Sends an option's request once the tickets are checked and any question is answered. The record
// is read now, not when the menu was built, so the backend gets the current progress.
void ConfirmedProcess(const PlayContextPtr& context, const PlayBackend::Request& request) {
  context->chapterEndVisible = false;
  UpdateHomeButtonVisible(*context);
  const storage::SaveData* current = context->save->GetSaveData();
  if (!current) {
    platform::Log::Warning(Tag, "an end-menu option without a saved game");
    return;
  }
  // Set only after the record is known to exist, since the early return above would otherwise
  // leave the indicator on. On success the returned record goes to ReplayFromRecord; on failure
  // Fail clears the indicator.
  context->ui->SetBusy(true);
  request(
      *current,
      [context](const storage::SaveData& record, const PlayBackend::Status& status) {
        ReplayFromRecord(context, record, status);
      },
      [context](const std::string& error) { Fail(context, error); });
}

// Builds the callback behind a menu option: ticket check, then an optional question, then the
// request. Everything is captured by value because the menu calls it long after this function has
// returned. Without `text` no question is asked; without `title` the question has an empty title.
std::function<void()> Process(const PlayContextPtr& context, int32_t tickets, std::optional<std::string> title,
                              std::optional<std::string> text, PlayBackend::Request request) {
  return [context, tickets, title = std::move(title), text = std::move(text), request = std::move(request)] {
    // Checked at the press, not when the menu opens, as the balance may have changed in between. A
    // refusal ends the press here, before any question or request.
    if (!context->ui->CheckRequiredAssets(0, tickets, 0, std::nullopt)) return;
    if (!text) return ConfirmedProcess(context, request);
    context->ui->ShowConfirm(title ? context->ui->Localize(*title) : std::string(), context->ui->Localize(*text),
                             [context, request](bool yes) {
                               if (yes) ConfirmedProcess(context, request);
                             });
  };
}

// Gives the client's call the common Request shape, as the two functions below do, so that Process
// and ConfirmedProcess need not know which option they run.
PlayBackend::Request NextChapter(const PlayContextPtr& context) {
  return [context](const storage::SaveData& save, PlayBackend::RecordDone done, PlayBackend::Failure failure) {
    context->client->NextChapter(save, std::move(done), std::move(failure));
  };
}

PlayBackend::Request RestartChapter(const PlayContextPtr& context) {
  return [context](const storage::SaveData& save, PlayBackend::RecordDone done, PlayBackend::Failure failure) {
    context->client->RestartChapter(save, std::move(done), std::move(failure));
  };
}

PlayBackend::Request RestartEpisode(const PlayContextPtr& context) {
  return [context](const storage::SaveData& save, PlayBackend::RecordDone done, PlayBackend::Failure failure) {
    // The reset answers with a record alone, so the wrapper adds an empty status to fit
    // RecordDone.
    context->client->ResetGameProgress(
        save, [done = std::move(done)](const storage::SaveData& record) { done(record, std::nullopt); },
        std::move(failure));
  };
}

// An empty function when there are no other stories, so the menu is handed no action for that
// option.
std::function<void()> DramaList(const PlayContextPtr& context) {
  if (!context->ui->HasMoreStories()) return nullptr;
  return [context] { context->ui->OpenMoreStories(); };
}

// Restarting costs no ticket when the record stands at the first chapter of any episode, and one
// ticket otherwise. Going on to the next chapter costs one ticket and asks no question, while a
// restart is confirmed first.
void ShowChapterEndMenu(const PlayContextPtr& context, const storage::SaveData& record) {
  bool isFree = false;
  for (const auto& episode : context->drama->episodes) {
    if (episode && !episode->chapters.empty() && episode->chapters.front() && record.chapterId &&
        episode->chapters.front()->id == *record.chapterId) {
      isFree = true;
      break;
    }
  }
  context->controller->ShowChapterEnd(
      isFree, Process(context, isFree ? 0 : 1, "RESTART_EPISODE", "RESTART_CONFIRM_MESSAGE", RestartChapter(context)),
      Process(context, 1, std::nullopt, std::nullopt, NextChapter(context)), DramaList(context));
}

void ShowEpisodeEndMenu(const PlayContextPtr& context, bool withSeasons) {
  // The title keys are the other way round on purpose: the texts behind them say so.
  std::function<void()> seasons;
  // Left empty when the finished episode is the drama's last, since the caller passes
  // `withSeasons` as false then.
  if (withSeasons) seasons = [context] { context->ui->ShowSeasons(true); };
  context->controller->ShowGameEnd(
      Process(context, 1, "RESTART_EPISODE", "RESTART_FINAL_CHAPTER", RestartChapter(context)),
      Process(context, 1, "RESTART_CHAPTER", "RESTART_FROM_FIRST", RestartEpisode(context)), std::move(seasons),
      DramaList(context));
}

void SaveSettings(platform::StoredSettings& settings) {
  if (!settings.Save()) platform::Log::Warning(Tag, "the stored settings could not be written");
}

// Runs from the bonus display's callback, some time after the backend answered. The controller may
// be gone by then and the save may have changed, so both are checked afresh.
void ShowMenuAfterBonus(const PlayContextPtr& context) {
  if (context->ControllerGone()) return;
  const storage::SaveData* current = context->save->GetSaveData();
  if (!current) return;
  // A copy, so the menu and the counting below work from one state even if the save changes
  // meanwhile.
  const storage::SaveData record = *current;
  const LegacyIndex index = GetLegacyEpisodeChapterIdx(*context->drama, record.chapterId);
  // Indices start at 0, reported numbers at 1: the third chapter of the first episode has indices
  // 0 and 2 and is reported as episode 1, chapter 3.
  const int32_t episodeNumber = index.episode + 1;
  const int32_t chapterNumber = index.chapter + 1;
  platform::StoredSettings& settings = *context->settings;
  // The last chapter of an episode is reported as an episode completed, not as a chapter
  // completed; the two branches never both run.
  if (IsLastChapter(*context->drama, record)) {
    context->ui->ShowReview(nullptr);
    ShowEpisodeEndMenu(context, !IsLastEpisode(*context->drama, record));
    // The setting holds the last episode number counted, so reaching the same end again in a row
    // sends nothing: with 2 stored, episode 2 is skipped, while episode 3 is sent and stored.
    if (episodeNumber != settings.GetInt(DramaSessionController::LastEpisodeKey, -1)) {
      if (context->analytics) context->analytics->SendEpisodeCompleted(std::to_string(episodeNumber));
      settings.SetInt(DramaSessionController::LastEpisodeKey, episodeNumber);
      SaveSettings(settings);
    }
  } else {
    ShowChapterEndMenu(context, record);
    if (chapterNumber != settings.GetInt(DramaSessionController::LastChapterKey, -1)) {
      if (context->analytics) {
        context->analytics->SendChapterCompleted(std::to_string(chapterNumber));
        // Milestones exist only in the first episode, after chapters 5 and 10, and share the
        // repeat check above.
        if (episodeNumber == 1 && (chapterNumber == 5 || chapterNumber == 10)) {
          context->analytics->SendChapterMilestone(chapterNumber);
        }
      }
      settings.SetInt(DramaSessionController::LastChapterKey, chapterNumber);
      SaveSettings(settings);
    }
  }
}

// Reports the end to the backend, then shows the bonus and, from its callback, the end menu. A
// retry calls this function again, so it reads the save anew.
void ProcessEndChapter(const PlayContextPtr& context) {
  const storage::SaveData* current = context->save->GetSaveData();
  if (!current) {
    platform::Log::Warning(Tag, "a chapter end without a saved game");
    return;
  }
  context->ui->SetBusy(true);
  context->client->EndChapter(
      *current,
      [context](const backend::client::ChapterBonus& bonus, const PlayBackend::Status& status) {
        context->ui->SetBusy(false);
        // Rubies are pinned only when the bonus has some, tickets in every case. Both are set, and
        // a returned status applied, before the bonus shows.
        context->ui->SetRubiesPinned(bonus.ruby > 0);
        context->ui->SetTicketsPinned(true);
        if (status && context->updateUserStatus) context->updateUserStatus(*status);
        context->ui->ShowEpisodeBonus(bonus.ticket, bonus.ruby, [context] { ShowMenuAfterBonus(context); });
      },
      [context](const std::string& error) {
        // The busy indicator stays: retrying is the only way on.
        if (context->showNetworkError) context->showNetworkError(error, [context] { ProcessEndChapter(context); });
      });
}

}  // namespace

// Finds the chapter's position by searching every episode. Null entries are skipped but still take
// up an index: a chapter in the second slot has index 1 even if the first slot is null. A missing
// or unknown id gives a default LegacyIndex.
LegacyIndex GetLegacyEpisodeChapterIdx(const engine::DramaData& drama, const std::optional<std::string>& chapterId) {
  if (!chapterId) return {};
  for (size_t e = 0; e < drama.episodes.size(); ++e) {
    const auto& episode = drama.episodes[e];
    if (!episode) continue;
    for (size_t c = 0; c < episode->chapters.size(); ++c) {
      const auto& chapter = episode->chapters[c];
      if (chapter && chapter->id == *chapterId) return {static_cast<int32_t>(e), static_cast<int32_t>(c)};
    }
  }
  return {};
}

// An unknown episode counts as finished, which leads ShowMenuAfterBonus to the episode-end menu.
// IsLastEpisode answers false when it cannot tell, so that menu then still offers the seasons.
bool IsLastChapter(const engine::DramaData& drama, const storage::SaveData& record) {
  const engine::DramaData::Episode* episode = FindEpisode(drama, record.episodeId);
  if (!episode) return true;
  const engine::DramaData::Chapter* last = LastChapterOf(*episode);
  // A chapterless episode counts as its last.
  if (!last) return true;
  return record.chapterId && last->id == *record.chapterId;
}

bool IsLastEpisode(const engine::DramaData& drama, const storage::SaveData& record) {
  if (drama.episodes.empty() || !drama.episodes.back() || !record.episodeId) return false;
  return drama.episodes.back()->id == *record.episodeId;
}

// The order matters: the flag is set before the home button is updated, and the position is handed
// to the save before ProcessEndChapter reads the record it sends.
void OnChapterEnd(const PlayContextPtr& context, const std::string& commandId) {
  context->chapterEndVisible = true;
  UpdateHomeButtonVisible(*context);
  context->save->SetCommand(commandId, false, [context] {
    if (!context->backlog->Save()) platform::Log::Warning(Tag, "the text log could not be written");
  });
  ProcessEndChapter(context);
}

// Works like ConfirmedProcess, but the story asks for the move, not the user, so there is no
// ticket check and no question.
void OnJumpToChapter(const PlayContextPtr& context, const std::string& chapterId) {
  const storage::SaveData* current = context->save->GetSaveData();
  if (!current) {
    platform::Log::Warning(Tag, "a jump without a saved game");
    return;
  }
  context->ui->SetBusy(true);
  context->client->JumpToChapter(
      chapterId, *current,
      [context](const storage::SaveData& record, const PlayBackend::Status& status) {
        ReplayFromRecord(context, record, status);
      },
      [context](const std::string& error) { Fail(context, error); });
}

}  // namespace app
