#pragma once

#include <memory>
#include <string>

#include "platform/app_lifecycle_hook.h"
#include "platform/game_object.h"
#include "services/ads_service.h"
#include "services/analytics_service.h"
#include "services/desktop_notification_centre.h"
#include "services/device_bridge.h"
#include "services/games_sign_in_service.h"
#include "services/local_notification_service.h"
#include "services/null_kits.h"
#include "services/obscured_constants.h"

namespace app {

// The platform service wrappers as the desktop runs them: the null kits (every kit is off on a
// desktop), the installation identifiers, analytics with the deep link the app was opened with,
// adverts and the desktop's notifications, checked once per frame. Made once the world exists,
// destroyed before it.
class AppServices {
 public:
  explicit AppServices(const std::string& deepLink);
  ~AppServices();
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  services::ObscuredConstants constants;
  services::DeviceBridge deviceBridge;
  services::CrashReportMetadata crashMetadata;
  services::NullKits kits;
  services::GamesSignInService signIn;
  services::AnalyticsService analytics;
  services::AdsService ads;
  services::DesktopNotificationCentre notificationCentre;
  services::LocalNotificationService notifications;

 private:
  platform::AppLifecycleHook _frameHook;
};

}  // namespace app
