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

using backend::client::UserStatusInfo;

void Busy(bool shown) { ui::menu::LoadingUI::SetHudVisible(shown); }

// The story's hooks, held by every callback of an advert road so that the road gives the story
// back even after a later start sequence replaced these actions.
struct Story {
  std::function<void(bool)> setActive;
  std::function<void(bool)> setPaused;
  std::function<bool()> paused;

  void Active(bool active) const {
    if (setActive) setActive(active);
  }
  void Paused(bool value) const {
    if (setPaused) setPaused(value);
  }
  bool IsPaused() const { return paused && paused(); }
};

}  // namespace

void InstallAdActions(AdActionsHost host, int32_t adBonusPoints) {
  if (!host.menu || !host.ads || !host.backend) return;
  const Story story{host.setEngineActive, host.setEnginePaused, host.enginePaused};
  auto shared = std::make_shared<AdActionsHost>(std::move(host));
  // The menu keeps the actions; they keep the host.
  shared->menu->onEarnPoints = [shared, story] {
    Busy(true);
    story.Active(false);
    std::weak_ptr<AdActionsHost> w = shared;
    shared->ads->ShowOfferWall(
        [w, story] {
          story.Active(true);
          auto h = w.lock();
          if (!h) return Busy(false);
          h->backend->GetUserStatus(
              [w](const UserStatusInfo& status) {
                Busy(false);
                if (auto again = w.lock(); again && again->updateStatus) again->updateStatus(status, nullptr);
              },
              [](const std::string& error) {
                platform::Log::Error("app", error);
                Busy(false);
              });
        },
        [story] {
          story.Active(true);
          Busy(false);
        });
  };
  if (adBonusPoints <= 0) return;
  shared->menu->SetVideoAction([shared, story, adBonusPoints] {
    // A dialog holds the story: its answer comes first.
    if (story.IsPaused()) return;
    const services::AdKind kind = shared->ads->GetFirstReadyKind();
    if (kind == services::AdKind::None) {
      shared->menu->ShowMessage(std::nullopt, ui::I18nText("NO_AD_ERROR").Resolve(), nullptr);
      return;
    }
    // A question nobody can answer would hold the story for good.
    if (!shared->menu->Dialogs()) {
      platform::Log::Error("app", "no menu dialogs for the advert bonus");
      return;
    }
    story.Paused(true);
    const std::string text =
        ui::FormatPlaceholders(ui::I18nText("GET_ADBONUS_POINT").Resolve(), {std::to_string(adBonusPoints)});
    std::weak_ptr<AdActionsHost> w = shared;
    shared->menu->ShowConfirm("", text, [w, kind, story](bool yes) {
      auto h = w.lock();
      if (!h || !yes) return story.Paused(false);
      Busy(true);
      story.Active(false);
      h->ads->Show(
          kind,
          [w, story] {
            story.Active(true);
            auto s = w.lock();
            if (!s) {
              Busy(false);
              return story.Paused(false);
            }
            // Credited on the client's word that the video was watched: the backend cannot tell.
            s->backend->RequestVideoBonus(
                [w, story](bool, const std::optional<UserStatusInfo>& status) {
                  Busy(false);
                  auto t = w.lock();
                  // An empty status is not shown at all, so its display would never go on.
                  if (!status || !t || !t->updateStatus) return story.Paused(false);
                  // The story goes on once a points gain has been announced.
                  t->updateStatus(status, [story] { story.Paused(false); });
                },
                [story](const std::string& error) {
                  platform::Log::Error("app", error);
                  Busy(false);
                  story.Paused(false);
                });
          },
          [story] {
            story.Active(true);
            Busy(false);
            AppMainController::ShowError("Unable to request video reward", [story] { story.Paused(false); });
          });
    });
  });
}

}  // namespace app
