// The menu controller's review prompt.

#include <memory>
#include <utility>

#include "app/main_menu_controller.h"
#include "backend/analytics_service.h"
#include "ui/i18n_text.h"
#include "ui/menu/menu_modal_ui.h"

namespace app {

namespace {
// In seconds, like UnixNow.
constexpr int64_t PromptEvery = 604'800;     // 7 days
constexpr int64_t PerfectForgotten = 5'443'200;  // 63 days
}  // namespace

void MainMenuController::ShowReview(std::function<void(int)> onReview) {
  const int64_t now = UnixNow();
  const int64_t elapsed = now - static_cast<int64_t>(settings.lastAskedForReviewTime);
  // Stored on every call, shown or not: the week counts from the last chance to ask.
  settings.lastAskedForReviewTime = static_cast<int32_t>(now);
  // Comes before the check below, so the very call that clears the five-star mark can go on to
  // prompt.
  if (elapsed > PerfectForgotten) settings.userReviewedAsPerfect = false;
  if (onSettingsChanged) onSettingsChanged(settings);
  ui::menu::MenuModalUI* dialogs = Dialogs();
  // A call 3 days after the last one has 259,200 elapsed and is refused, yet the stored time has
  // already moved, so a call 5 days later is refused too. At exactly 604,800 the prompt comes.
  if (elapsed < PromptEvery || settings.userReviewedAsPerfect || !dialogs) {
    if (onReview) onReview(0);
    return;
  }
  std::weak_ptr<MainMenuController*> weak = _self;
  // If the controller is gone when the dialog answers, nothing runs, onReview included.
  dialogs->ShowReview([weak, onReview = std::move(onReview)](int score) {
    auto self = weak.lock();
    if (!self) return;
    MainMenuController& c = **self;
    // Holds its own copies of callback and score, because ShowMessage may run it after this lambda
    // has returned.
    const auto finish = [onReview, score] {
      if (onReview) onReview(score);
    };
    if (score > 0 && c._analytics) c._analytics->SendReview(score);
    if (score >= 5) {
      c.settings.userReviewedAsPerfect = true;
      if (c.onSettingsChanged) c.onSettingsChanged(c.settings);
      c.OpenUrl(c.reviewUrl);
      finish();
    } else if (score >= 1) {
      c.ShowMessage(std::nullopt, ui::I18nText("REVIEW_THANK_YOU_MESSAGE").Resolve(), finish);
    } else {
      finish();
    }
  });
}

}  // namespace app
