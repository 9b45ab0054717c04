/*
 * Connects the menu's Minigame button to a registered minigame, the backend and the adverts.
 * Install hooks the button to Open, which hides the menu, switches the engine off and starts the
 * game with callbacks for start, result and exit. RequestStart keeps the backend's answer in
 * members that OnResult reads later to set availability and perhaps offer an advert for a higher
 * reward, before Finish passes the status on. Callbacks hold weak pointers, so the caller must
 * keep the pointer Install returns for the wiring to go on working.
 */
#include "app/minigame_wiring.h"
#include "app/localize.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "app/app_main_controller.h"
#include "app/minigames/minigame_registry.h"
#include "platform/crash_report_metadata.h"
#include "platform/log.h"
#include "platform/routine_runner.h"
#include "ui/i18n_text.h"
#include "ui/menu/loading_ui.h"
#include "ui/placeholder_format.h"

namespace app {
namespace {

using backend::client::UserStatusInfo;


platform::Routine WaitFor(double seconds) {
  co_await platform::WaitSeconds(seconds);
  // Only switches availability on: a later start sequence's timer may run beside it.
  MinigameRegistry::SetAvailable(true);
}

}  // namespace

std::shared_ptr<MinigameWiring> MinigameWiring::Install(Host host, const backend::client::LoginData& login) {
  const std::string name = login.minigameName.value_or("");
  const std::vector<std::string> names = MinigameRegistry::GetNames();
  // Without a name, a registered game of that name or a menu, there is nothing to wire: the result
  // is null and the button is left as it was.
  if (name.empty() || std::find(names.begin(), names.end(), name) == names.end() || !host.menu) return nullptr;
  std::shared_ptr<MinigameWiring> wiring(new MinigameWiring(std::move(host), name));
  // Set before the timer and the button, since the methods they lead to make their weak pointers
  // from _self.
  wiring->_self = wiring;
  MinigameRegistry::SetAvailable(login.minigameAvailable);
  if (!login.minigameAvailable) wiring->StartAvailableTimer(login.minigameAvailableAt);
  std::weak_ptr<MinigameWiring> weak = wiring;
  wiring->_host.menu->SetMinigames(login.minigameBadge, [weak] {
    if (auto self = weak.lock()) self->Open();
  });
  return wiring;
}

MinigameWiring::~MinigameWiring() = default;

void MinigameWiring::StartAvailableTimer(int64_t nextTime) {
  // At most one wait of this wiring runs at a time; the old one is stopped even when no new one
  // follows.
  platform::RoutineRunner::Stop(_waitForAvailable);
  _waitForAvailable = {};
  // Zero means no known time, so no timer is started.
  if (nextTime == 0) return;
  const int64_t timeUntil = nextTime - MainMenuController::UnixNow();
  // With nextTime 1000 and a clock at 940 the wait is 60 seconds; at 1000 or later the game is
  // switched on at once.
  if (timeUntil < 1) {
    MinigameRegistry::SetAvailable(true);
    return;
  }
  _waitForAvailable = platform::RoutineRunner::Run(WaitFor(static_cast<double>(timeUntil)));
}

// An absent `paused` leaves the pause state alone; Open uses this to change only the active state.
void MinigameWiring::SetEngine(bool active, std::optional<bool> paused) {
  if (_host.setEngineActive) _host.setEngineActive(active);
  if (paused && _host.setEnginePaused) _host.setEnginePaused(*paused);
}

void MinigameWiring::Open() {
  _host.menu->HideMenuNotUser();
  platform::CrashReportMetadata::SetUiPage("mg");
  SetEngine(false, std::nullopt);
  std::weak_ptr<MinigameWiring> weak = _self;
  MinigameRegistry::StartGame(
      _name,
      [weak](Minigame::ResultCallback answer, std::function<void()> failed) {
        if (auto self = weak.lock()) self->RequestStart(std::move(answer), std::move(failed));
      },
      [weak] {
        if (auto self = weak.lock()) self->OnResult();
      },
      [weak] {
        if (auto self = weak.lock()) self->OnExit();
      });
}

void MinigameWiring::RequestStart(std::function<void(int32_t, const std::string&)> answer, std::function<void()> failed) {
  std::weak_ptr<MinigameWiring> weak = _self;
  _host.backend->RequestMinigameStart(
      [weak, answer](const backend::client::MinigameStartResult& result, const std::optional<UserStatusInfo>& status) {
        auto self = weak.lock();
        if (!self) return;
        // Kept rather than shown now, so the new balances don't appear before the game has given
        // its result.
        self->_newStatus = status;
        // "ad" is the backend's; one more than the largest int must not wrap round.
        const int64_t multiplier = static_cast<int64_t>(result.ad) + 1;
        // An `ad` of 2 gives 3; 2,147,483,647 gives 2,147,483,648, which is clamped back to
        // 2,147,483,647.
        self->_adBonusMultiplier = static_cast<int32_t>(
            std::clamp<int64_t>(multiplier, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
        if (!result.isAvailable) {
          // Only noted here; OnResult applies it, so the round just granted isn't switched off
          // midway.
          self->_setUnavailable = true;
          self->_nextTimeAvailable = result.availableAt;
        }
        // The game gets no negative points, and an empty string when there is no symbol.
        if (answer) answer(std::max(result.points, 0), result.symbol.value_or(""));
      },
      [failed](const std::string& error) {
        AppMainController::ShowError(error, nullptr);
        // The machine goes back to waiting for a tap instead of spinning for ever.
        if (failed) failed();
      });
}

void MinigameWiring::OnResult() {
  if (_setUnavailable) {
    MinigameRegistry::SetAvailable(false);
    StartAvailableTimer(_nextTimeAvailable);
  }
  const services::AdKind kind = _host.ads ? _host.ads->GetFirstReadyKind() : services::AdKind::None;
  // A multiplier below 2 would add nothing: an `ad` of 0 gives 1, so no advert is offered.
  if (kind == services::AdKind::None || _adBonusMultiplier < 2) {
    Finish(_newStatus);
    return;
  }
  std::weak_ptr<MinigameWiring> weak = _self;
  const std::string text =
      ui::FormatPlaceholders(LocalizedText("GET_ADBONUS_MULTIPLE_POINT"), {std::to_string(_adBonusMultiplier)});
  _host.menu->ShowConfirm("", text, [weak, kind](bool yes) {
    auto self = weak.lock();
    if (!self) return;
    if (!yes) {
      // Declining still delivers the status from the start request, so the plain reward is shown.
      self->Finish(self->_newStatus);
      return;
    }
    ui::menu::LoadingUI::SetHudVisible(true);
    // `ads` can't be null here, as that would have given AdKind::None above. The first callback
    // claims the bonus, the second handles an advert that didn't come.
    self->_host.ads->Show(
        kind,
        [weak] {
          auto s = weak.lock();
          if (!s) return;
          // The backend credits the bonus on the client's word that the advert was watched.
          s->_host.backend->RequestMinigameAdBonus(
              [weak](const std::optional<UserStatusInfo>& status) {
                // Hidden before the weak pointer is tried, so the loading display goes away even
                // if the wiring no longer exists.
                ui::menu::LoadingUI::SetHudVisible(false);
                if (auto t = weak.lock()) t->Finish(status);
              },
              [weak](const std::string& error) {
                ui::menu::LoadingUI::SetHudVisible(false);
                AppMainController::ShowError(error, [weak] {
                  // Without the bonus, the status from the start request is used, once the error
                  // has been dismissed.
                  if (auto t = weak.lock()) t->Finish(t->_newStatus);
                });
              });
        },
        [weak] {
          ui::menu::LoadingUI::SetHudVisible(false);
          auto s = weak.lock();
          if (!s) return;
          s->_host.menu->ShowMessage(std::nullopt, LocalizedText("NO_AD_ERROR"), [weak] {
            if (auto t = weak.lock()) t->Finish(t->_newStatus);
          });
        });
  });
}

void MinigameWiring::OnExit() {
  platform::CrashReportMetadata::SetUiPage(std::string());
  // The engine comes back active but paused, to stay still behind the advert screen. ShowAd also
  // answers when it skips the banner, so the callback lifts the pause in that case too.
  SetEngine(true, true);
  std::weak_ptr<MinigameWiring> weak = _self;
  _host.menu->ShowAd(4, [weak](bool) {
    if (auto self = weak.lock()) self->SetEngine(true, false);
  });
}

void MinigameWiring::Finish(const std::optional<UserStatusInfo>& status) {
  // No status means nothing new to show, so the host keeps the one it has.
  if (!status) return;
  if (_host.updateStatus) _host.updateStatus(status);
}

}  // namespace app
