// Keeping the device and the backend in step outside the start sequence: progress uploads, the
// status spread to the menu, the free-ticket refill and its notification, and the app's pauses.

#include <chrono>

#include "app/app_main_controller.h"
#include "app/localize.h"
#include "app/minigames/minigame_registry.h"
#include "platform/crash_report_metadata.h"
#include "platform/log.h"
#include "platform/routine_runner.h"
#include "platform/world.h"
#include "ui/i18n_text.h"

namespace app {
namespace {

using backend::client::UserStatusInfo;


// Falls back to 0 without a world. The values serve only as differences between refill requests,
// so the clock's origin does not matter.
double RealTime() {
  platform::World* world = platform::World::Current();
  return world ? world->Clock().TimeSinceStartup() : 0.0;
}

}  // namespace

// onDone also runs when there is nothing to send, so callers can chain on it without asking
// whether an upload took place.
void AppMainController::UploadSave(bool showErrors, std::function<void()> onDone) {
  const storage::SaveData* current = _progressStore ? _progressStore->GetSaveData() : nullptr;
  // Compare is true for matching saves, so a save equal to the one last uploaded is not sent
  // twice.
  if (!current || !_progressStore->HasNickname() || !_uploadEnabled || current->Compare(_lastUploadedSave)) {
    if (onDone) onDone();
    return;
  }
  // A copy, because the store may move on before the answer arrives; both callback comparisons
  // need the save exactly as it went out.
  storage::SaveData sent = *current;
  _backend->SaveGameProgress(
      sent,
      Guard([sent, onDone](AppMainController& c, const storage::SaveData& accepted) {
        // The reader may have moved on while the upload was out: keep the newer place.
        const storage::SaveData* now = c._progressStore ? c._progressStore->GetSaveData() : nullptr;
        if (now && now->Compare(&sent)) c._progressStore->ReplaceAndSave(accepted);
        c._lastUploadTime = std::chrono::system_clock::now();
        // Records what was sent, not what the store holds now. A reader who went from A to B
        // during the upload still differs from A, so the next call sends B.
        c._lastUploadedSave = sent;
        if (onDone) onDone();
      }),
      Guard([showErrors, onDone](AppMainController&, const std::string& error) {
        if (showErrors) {
          // The dialog takes onDone over, so the caller's next step waits for it; the silent
          // branch goes on at once.
          ShowError(error, onDone);
        } else {
          platform::Log::Warning("app", "progress upload failed: " + error);
          if (onDone) onDone();
        }
      }));
}

// An absent status changes nothing: points, timers and menu keep their values. onDone is handed to
// the menu controller rather than run here.
void AppMainController::UpdateStatus(const std::optional<UserStatusInfo>& status, std::function<void()> onDone) {
  if (!status) return;
  MinigameRegistry::SetPoints(status->point);
  UpdateRefillTimers(*status);
  if (_menuController) _menuController->UpdateUserStatus(status, std::move(onDone));
}

// Sleeps a tenth of the time left, so checks grow denser as the refill nears and a changed device
// clock is noticed on the way. 3600 left gives 360 seconds, 101 gives 10 by integer division, and
// 100 or less gives 0.5.
double AppMainController::RefillWaitSeconds(int64_t remaining) {
  return remaining > 100 ? static_cast<double>(remaining / 10) : 0.5;
}

bool AppMainController::TicketRefillRunning() const { return platform::RoutineRunner::IsRunning(_ticketRefillRoutine); }

// Stops the running countdown before starting another, so two never ask for the same refill. The
// stop comes before the time stamp test, so a status without a pending refill ends the countdown
// too.
void AppMainController::UpdateRefillTimers(const UserStatusInfo& status) {
  if (platform::RoutineRunner::IsRunning(_ticketRefillRoutine)) platform::RoutineRunner::Stop(_ticketRefillRoutine);
  _ticketRefillRoutine = {};
  if (status.freeTicketTimeStamp <= 0) return;
  ScheduleTicketRefillNotification(static_cast<int64_t>(status.freeTicketTimeStamp) - MainMenuController::UnixNow());
  _ticketRefillRoutine = platform::RoutineRunner::Run(TicketUpdate(_self, status.freeTicketTimeStamp));
}

// The weak pointer watches a cell that holds the controller's address, hence the double
// dereference. A sleeping countdown therefore does not keep the cell alive, and it ends quietly
// when the lock fails.
platform::Routine AppMainController::TicketUpdate(std::weak_ptr<AppMainController*> weak, int32_t freeTicketTimeStamp) {
  while (true) {
    const int64_t remaining = static_cast<int64_t>(freeTicketTimeStamp) - MainMenuController::UnixNow();
    if (remaining <= 0) {
      auto self = weak.lock();
      if (!self) co_return;
      // An answer whose next refill is already due would have us ask on every round trip.
      if (AppMainController& c = **self; c._lastRefillRequest) {
        // With a retry setting of 30 and a request made 10 seconds ago, this waits 20 seconds and
        // then works out the remaining time afresh.
        const double since = RealTime() - *c._lastRefillRequest;
        const double retry = c._settings.refillRetrySeconds;
        if (since < retry) {
          // Let go before suspending, or the cell would be held through the whole wait and the
          // next lock could not tell that the controller had gone.
          self.reset();
          co_await platform::WaitSecondsRealtime{retry - since};
          continue;
        }
      }
      AppMainController& c = **self;
      c._lastRefillRequest = RealTime();
      // Cleared before asking: if the answer came within the call, UpdateRefillTimers would
      // otherwise find this very routine running and stop it.
      c._ticketRefillRoutine = {};
      c._backend->RequestTicketRefill(
          c.Guard([](AppMainController& again, bool, const std::optional<UserStatusInfo>& status) {
            again.UpdateStatus(status, nullptr);
          }),
          [](const std::string& error) { platform::Log::Warning("app", "ticket refill failed: " + error); });
      co_return;
    }
    co_await platform::WaitSecondsRealtime{RefillWaitSeconds(remaining)};
  }
}

// A time under one second leaves an earlier notification alone. Otherwise the earlier one is
// cancelled before the texts are checked, so it goes even when no new one can be worded.
void AppMainController::ScheduleTicketRefillNotification(int64_t seconds) {
  if (seconds < 1) return;
  _services.notifications.Cancel(TicketRefillNotification);
  if (!ui::I18nText::Has("TICKET_REFILL_TITLE") || !ui::I18nText::Has("TICKET_REFILL_MESSAGE")) return;
  _services.notifications.Schedule(TicketRefillNotification, LocalizedText("TICKET_REFILL_TITLE"), LocalizedText("TICKET_REFILL_MESSAGE"),
                                   static_cast<int32_t>(std::min<int64_t>(seconds, INT32_MAX)));
}

// Cancelling first makes each call restart the week: 7 * 24 * 3600 = 604800 seconds.
void AppMainController::ScheduleWeeklyReminder() {
  _services.notifications.Cancel(WeeklyReminderNotification);
  if (!ui::I18nText::Has("REMIND_USER_IN_A_WEEK_TITLE") || !ui::I18nText::Has("REMIND_USER_IN_A_WEEK")) return;
  _services.notifications.Schedule(WeeklyReminderNotification, LocalizedText("REMIND_USER_IN_A_WEEK_TITLE"),
                                   LocalizedText("REMIND_USER_IN_A_WEEK"), 604800);
}

void AppMainController::ProcessApplicationPause(bool paused) {
  std::string trace = "pn";
  if (_progressStore) {
    platform::CrashReportMetadata::SetSuspend(std::string(paused ? "ps" : "us"));
    if (paused) {
      // The whole time away since the last upload counts, not its minutes part.
      const auto elapsed = std::chrono::system_clock::now() - _lastUploadTime;
      // Minutes are truncated, so "more than 5" starts at six full minutes; 5 min 59 s does not
      // upload.
      if (std::chrono::duration_cast<std::chrono::minutes>(elapsed).count() > 5) UploadSave(false, nullptr);
    } else {
      _backend->GetUserStatus(Guard([](AppMainController& c, const UserStatusInfo& status) {
                                // This status feeds the refill timers alone; points and menu are
                                // left as they are.
                                c.UpdateRefillTimers(status);
                              }),
                              [](const std::string& error) { platform::Log::Warning("app", error); });
      if (_storyStarted && !_enginePaused && _menuController) {
        _menuController->ShowAd(3, Guard([](AppMainController& c, bool) { c._enginePaused = false; }));
      }
    }
    if (_menuController) _menuController->appPaused = paused;
    trace = "pe";
  }
  // After a pause the trace tells whether the steps above ran: "pe" if they did, "pn" if there was
  // no progress store. While they run, the value is "ps" or "us".
  platform::CrashReportMetadata::SetSuspend(paused ? std::optional<std::string>(trace) : std::optional<std::string>(""));
}

}  // namespace app
