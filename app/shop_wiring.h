#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/main_menu_controller.h"
#include "app/shop_flow.h"
#include "backend/client/backend_service.h"
#include "platform/game_object.h"
#include "services/ads_service.h"
#include "services/analytics_service.h"
#include "services/obscured_constants.h"

namespace app {

// A pack as the shop's tile names it ("10 rubies"): its amount and bonus in the currency's text,
// else the backend's title, else its product id.
std::string PackName(const backend::client::ShopProduct& pack);
// What the test store asks before it charges for a pack of that name.
std::string TestStoreQuestion(const std::string& packName);

// The shop flow of the app, living on `host` (an object of the menu): its tiles and retry go to
// the menu controller, its messages to the menu's dialogs, its store is the desktop's (the test
// store when "test_store_key" is set, whose purchases ask in a menu dialog first).
ShopFlow* MakeShopFlow(platform::GameObject& host, backend::client::BackendService& backend, MainMenuController& menu,
                       const services::ObscuredConstants& constants, services::AdsService* ads, services::AnalyticsService* analytics,
                       std::function<void(const backend::client::UserStatusInfo&)> updateStatus);

}  // namespace app
