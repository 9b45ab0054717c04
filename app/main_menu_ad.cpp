// The menu controller's advert screen: the app's own banners.

#include <memory>
#include <random>
#include <string>
#include <utility>

#include "app/ad_banners.h"
#include "app/main_menu_controller.h"
#include "platform/application.h"
#include "platform/graphics.h"
#include "platform/log.h"
#include "resources/local_file_resource_provider.h"
#include "resources/texture_loader.h"
#include "ui/menu/loading_ui.h"
#include "ui/menu/menu_modal_ui.h"

namespace app {
namespace {

// The placement's word in the metrics ShowAd sends: 2 goes out as "menu". ShowAd lets only 0 to 4
// through.
const char* WordOf(int32_t placement) {
  switch (placement) {
    case 0: return "launch";
    case 1: return "start";
    case 2: return "menu";
    case 3: return "back";
    case 4: return "slot";
    default: return "";
  }
}

// Seeded once, on first use; later picks continue the same sequence.
std::mt19937_64& Random() {
  static std::mt19937_64 random{std::random_device{}()};
  return random;
}

}  // namespace

// Picks a banner, loads its image and shows it in a dialog. onOk gets true only for a click. When
// there is nothing to show it gets false, possibly before this method returns, so callers must be
// ready for an immediate answer.
void MainMenuController::ShowAd(int32_t placement, std::function<void(bool)> onOk) {
  auto answer = std::make_shared<std::function<void(bool)>>(std::move(onOk));
  // Copies of this lambda go into both nested callbacks and share one stored function; an empty
  // one is skipped.
  const auto say = [answer](bool clicked) {
    if (*answer) (*answer)(clicked);
  };
  ui::menu::MenuUI* menu = _menu.Get();
  // A desktop window does not turn: landscape is its shape.
  const bool landscape = platform::Screen::Width() > platform::Screen::Height();
  if (landscape || (menu && (menu->RubiesPinned() || menu->TicketsPinned()))) return say(false);
  if (!adBanners || placement < 0 || placement > 4) return say(false);
  const std::optional<size_t> picked =
      PickBanner(*adBanners, static_cast<backend::client::AdPlacement>(placement), Random());
  if (!picked) return say(false);
  // Copied, because the callbacks run later and must not depend on the list staying unchanged.
  const backend::client::AdBannerInfo banner = (*adBanners)[*picked];
  if (!_bannerProvider) {
    _bannerProvider = std::make_shared<resources::LocalFileResourceProvider>(
        (platform::Application::TemporaryCachePath() / "adbanners").string());
  }
  ui::menu::LoadingUI::SetHudVisible(true);
  std::weak_ptr<MainMenuController*> weak = _self;
  resources::TextureLoader::Load(
      banner.image,
      [weak, banner, placement, say](resources::TextureLoader::Texture texture) {
        // Comes before every return of this callback, so a failed load also takes down what was
        // shown before loading.
        ui::menu::LoadingUI::SetHudVisible(false);
        auto self = weak.lock();
        ui::menu::MenuModalUI* dialogs = self ? (*self)->Dialogs() : nullptr;
        if (!texture || !dialogs) return say(false);
        dialogs->ShowAd(std::shared_ptr<platform::Texture>(std::move(texture)), [weak, banner, placement, say](bool clicked) {
          auto again = weak.lock();
          if (!again) return;
          MainMenuController& c = **again;
          const std::string package = banner.packageName.value_or("");
          // Sent once the dialog answers, clicked or not; a click adds "jump" after it.
          c.SendMetric("ad", {package, "disp", WordOf(placement)});
          if (clicked) {
            c.SendMetric("ad", {package, "jump", WordOf(placement)});
            c.OpenUrl(banner.url);
          }
          say(clicked);
        });
      },
      _bannerProvider);
}

}  // namespace app
