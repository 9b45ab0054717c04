#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "app/main_menu_controller.h"
#include "backend/client/backend_service.h"
#include "services/ads_service.h"

namespace app {

// The menu's two advert actions: the offer wall behind the shop's earn-points panel, and the
// rewarded video that gives `adBonusPoints` (installed only when they are above 0). The story
// stops while an advert covers it, and every road, failures included, hides the busy indicator
// and gives the story back, so a failed advert never leaves it frozen.
struct AdActionsHost {
  backend::client::BackendService* backend = nullptr;
  MainMenuController* menu = nullptr;
  services::AdsService* ads = nullptr;
  // Shows a new status; `onDone` (may be empty) runs once the status display is done with it.
  std::function<void(const std::optional<backend::client::UserStatusInfo>&, std::function<void()> onDone)> updateStatus;
  // The story's per-frame work, its pause and whether it is paused; none while no story plays.
  std::function<void(bool)> setEngineActive;
  std::function<void(bool)> setEnginePaused;
  std::function<bool()> enginePaused;
};
void InstallAdActions(AdActionsHost host, int32_t adBonusPoints);

}  // namespace app
