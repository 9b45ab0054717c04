#pragma once

// The state of one play, shared by the session controller and the chapter ends. Requests keep
// their play alive until they answer and act on it alone.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/drama_session_controller.h"

namespace app {

struct DramaSessionController::PlayContext {
  std::shared_ptr<const engine::DramaData> drama;
  std::function<void()> uploadSave;
  std::function<void()> playFromSave;
  PlayBackend* client = nullptr;
  PlayMenu* ui = nullptr;
  storage::LocalProgressStore* save = nullptr;
  commands::TextLogModule* backlog = nullptr;
  StatusAction updateUserStatus;
  ErrorAction showNetworkError;
  std::optional<std::vector<PlayProduct>> localProducts;
  bool textboxVisible = false;
  bool choicesVisible = false;
  bool chapterEndVisible = false;
  bool backlogVisible = false;

  // The controller's, lent for its life.
  backend::IAnalyticsService* analytics = nullptr;
  PlayScreen* screen = nullptr;
  platform::StoredSettings* settings = nullptr;
  DramaSessionController* controller = nullptr;
  std::weak_ptr<bool> controllerAlive;

  bool ControllerGone() const { return controllerAlive.expired(); }
};

using PlayContextPtr = std::shared_ptr<DramaSessionController::PlayContext>;

void UpdateHomeButtonVisible(DramaSessionController::PlayContext& context);
void ReplayFromRecord(const PlayContextPtr& context, const storage::SaveData& record,
                      const std::optional<backend::client::UserStatusInfo>& status);
// The chapter ends and jumps.
void OnChapterEnd(const PlayContextPtr& context, const std::string& commandId);
void OnJumpToChapter(const PlayContextPtr& context, const std::string& chapterId);

// Positions of a chapter in the drama, from 0; (-1, -1) when it has none of that id.
struct LegacyIndex {
  int32_t episode = -1;
  int32_t chapter = -1;
};
LegacyIndex GetLegacyEpisodeChapterIdx(const engine::DramaData& drama, const std::optional<std::string>& chapterId);
bool IsLastChapter(const engine::DramaData& drama, const storage::SaveData& record);
bool IsLastEpisode(const engine::DramaData& drama, const storage::SaveData& record);

}  // namespace app
