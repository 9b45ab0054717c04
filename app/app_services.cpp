/*
 * Builds the desktop's services in member order, which puts the constants and the kits before the
 * wrappers that take them, with a hook that updates the notification centre each frame.
 */
#include "app/app_services.h"

#include "platform/application.h"

namespace app {

AppServices::AppServices(const std::string& deepLink)
    : constants(services::ObscuredConstants::Load(platform::Application::PersistentDataPath())),
      signIn(constants, &kits.games),
      analytics(constants, {&kits.attribution, &kits.social, &kits.referrer}, platform::Application::Identifier()),
      ads(constants, {&kits.interstitials, &kits.rewardedVideo, &kits.offerWall}, signIn.Uuid()),
      notifications(notificationCentre),
      _frameHook(nullptr, [this] { notificationCentre.Update(); }, nullptr, nullptr) {
  if (!deepLink.empty()) analytics.ParseLink(deepLink);
}

// Ends the hook's calls before the members go.
AppServices::~AppServices() { _frameHook.Destroy(); }

}  // namespace app
