#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "app/main_menu_controller.h"
#include "backend/client/backend_service.h"
#include "services/ads_service.h"

namespace app {

// The menu's two advert actions: the offer wall behind the shop's earn-points panel, and the
// rewarded video that gives `adBonusPoints` (installed only when they are above 0). Every road
// hides the busy indicator again.
struct AdActionsHost {
  backend::client::BackendService* backend = nullptr;
  MainMenuController* menu = nullptr;
  services::AdsService* ads = nullptr;
  std::function<void(const std::optional<backend::client::UserStatusInfo>&)> updateStatus;
};
void InstallAdActions(AdActionsHost host, int32_t adBonusPoints);

}  // namespace app
