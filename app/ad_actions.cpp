#include "app/ad_actions.h"

#include <memory>
#include <string>
#include <utility>

#include "app/app_main_controller.h"
#include "platform/log.h"
#include "ui/i18n_text.h"
#include "ui/menu/loading_ui.h"
#include "ui/placeholder_format.h"

namespace app {
namespace {

void Busy(bool shown) { ui::menu::LoadingUI::SetHudVisible(shown); }

}  // namespace

void InstallAdActions(AdActionsHost host, int32_t adBonusPoints) {
  if (!host.menu || !host.ads || !host.backend) return;
  auto shared = std::make_shared<AdActionsHost>(std::move(host));
  std::weak_ptr<AdActionsHost> weak = shared;
  // The menu keeps the actions; they keep the host.
  shared->menu->onEarnPoints = [shared] {
    Busy(true);
    std::weak_ptr<AdActionsHost> w = shared;
    shared->ads->ShowOfferWall(
        [w] {
          auto h = w.lock();
          if (!h) return Busy(false);
          h->backend->GetUserStatus(
              [w](const backend::client::UserStatusInfo& status) {
                Busy(false);
                if (auto again = w.lock(); again && again->updateStatus) again->updateStatus(status);
              },
              [](const std::string&) { Busy(false); });
        },
        [] { Busy(false); });
  };
  if (adBonusPoints <= 0) return;
  shared->menu->SetVideoAction([shared, adBonusPoints] {
    const services::AdKind kind = shared->ads->GetFirstReadyKind();
    if (kind == services::AdKind::None) {
      shared->menu->ShowMessage(std::nullopt, ui::I18nText("NO_AD_ERROR").Resolve(), nullptr);
      return;
    }
    const std::string text =
        ui::FormatPlaceholders(ui::I18nText("GET_ADBONUS_POINT").Resolve(), {std::to_string(adBonusPoints)});
    std::weak_ptr<AdActionsHost> w = shared;
    shared->menu->ShowConfirm("", text, [w, kind](bool yes) {
      auto h = w.lock();
      if (!h || !yes) return;
      Busy(true);
      h->ads->Show(
          kind,
          [w] {
            auto s = w.lock();
            if (!s) return Busy(false);
            // Credited on the client's word that the video was watched: the backend cannot tell.
            s->backend->RequestVideoBonus(
                [w](bool, const std::optional<backend::client::UserStatusInfo>& status) {
                  Busy(false);
                  if (auto t = w.lock(); t && t->updateStatus) t->updateStatus(status);
                },
                [](const std::string& error) {
                  platform::Log::Error("app", error);
                  Busy(false);
                });
          },
          [] {
            Busy(false);
            AppMainController::ShowError("Unable to request video reward", nullptr);
          });
    });
  });
}

}  // namespace app
