/*
 * Counts down to a stored end moment and drives the video button from it. SetTimer fixes the end
 * by UtcClock, and UpdateTimer starts a routine that rewrites the label until the time is up,
 * hides it and runs `_onFinished`. The button puts its own callback there to switch `_on` back,
 * but judges a press by the remaining time and not by the look. The clock source is shared by all
 * countdowns.
 */
#include "ui/menu/countdown_label_ui.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include "platform/game_object.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "ui/i18n_text.h"
#include "ui/menu/view_parts.h"

namespace ui::menu {
namespace {

std::function<int64_t()>& Source() {
  static std::function<int64_t()> source;
  return source;
}

// Seconds from the start of year 1 to the Unix epoch.
constexpr int64_t EpochOffset = 62135596800;

}  // namespace

int64_t UtcClock::NowSeconds() {
  if (Source()) return Source()();
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::seconds>(since).count() + EpochOffset;
}

void UtcClock::SetSource(std::function<int64_t()> source) { Source() = std::move(source); }

void CountdownLabelUI::Awake() {
  // A label given earlier through SetTextLabel is kept.
  if (!_text) _text = FindPart<platform::ui::Label>(*Owner(), "");
}

void CountdownLabelUI::OnEnable() { UpdateTimer(); }

void CountdownLabelUI::SetTimer(int32_t seconds) {
  // On an inactive object only this end moment is stored; OnEnable starts the counting later.
  _endTime = NowSeconds() + seconds;
  UpdateTimer();
}

int32_t CountdownLabelUI::Remaining() const {
  const int64_t left = _endTime - NowSeconds();
  // Before the first SetTimer the end is 0 and the system clock stands above 62 billion, so the
  // difference does not fit 32 bits. Clamping keeps it negative, where a plain cast could turn it
  // positive.
  return static_cast<int32_t>(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX));
}

std::string CountdownLabelUI::Format(int32_t seconds) {
  const int64_t s = seconds;
  // Parts of a time span: negative spans keep their sign in every part, as the label's format does.
  // Written digit by digit: this runs on every tick of every running countdown.
  const int64_t parts[3] = {(s / 3600) % 24, (s / 60) % 60, s % 60};
  // The longest result, "-23:-59:-59", has 11 characters. Each part stays below 60, so two digits
  // are enough: 3661 gives "01:01:01" and -3661 gives "-01:-01:-01".
  char buffer[12];
  size_t n = 0;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) buffer[n++] = ':';
    int64_t v = parts[i];
    if (v < 0) {
      buffer[n++] = '-';
      v = -v;
    }
    buffer[n++] = static_cast<char>('0' + v / 10);
    buffer[n++] = static_cast<char>('0' + v % 10);
  }
  return std::string(buffer, n);
}

void CountdownLabelUI::ShowText(bool shown) {
  if (platform::ui::Label* label = _text.Get()) label->SetEnabled(shown);
}

void CountdownLabelUI::UpdateTimer() {
  if (!Owner() || !Owner()->ActiveInHierarchy()) return;
  // The old routine must stop first, or two of them would write to the same label.
  StopRoutine(_routine);
  _routine = {};
  const int32_t left = Remaining();
  ShowText(left > 0);
  if (left > 0) _routine = StartRoutine(Countdown(left));
}

platform::Routine CountdownLabelUI::Countdown(int32_t left) {
  platform::Handle<CountdownLabelUI> self(this);
  while (true) {
    // Fetched again after each wait, because the component may have been destroyed meanwhile.
    CountdownLabelUI* label = self.Get();
    if (!label) co_return;
    // Tests the value shown before the wait, so "00:00:00" stays visible for half a second before
    // the label is hidden.
    if (left <= 0) {
      label->ShowText(false);
      // Cleared before the callback, so that a new timer set there does not stop the routine it is
      // called from. The callback is copied because it may replace `_onFinished` while it runs.
      label->_routine = {};
      if (label->_onFinished) {
        // The callback may set a new timer, which starts a routine of its own.
        std::function<void()> finished = label->_onFinished;
        finished();
      }
      co_return;
    }
    left = label->Remaining();
    if (platform::ui::Label* text = label->_text.Get()) text->SetText(Format(std::max(left, 0)));
    co_await platform::WaitSeconds{0.5};
  }
}

void VideoAdsBtnUI::Awake() {
  Bind();
  for (const char* path : {"On/Label", "Off/Label"}) I18nText::Bind(FindPart<platform::ui::Label>(*Owner(), path));
  if (auto* button = Owner()->GetComponent<platform::ui::Button>()) {
    platform::Handle<VideoAdsBtnUI> self(this);
    button->onClick.AddListener([self] {
      if (VideoAdsBtnUI* view = self.Get()) view->OnPressed();
    });
  }
}

void VideoAdsBtnUI::Bind() {
  // SetTimer may come before Awake, so both call this and the first call does the lookup.
  if (_bound) return;
  _bound = true;
  _on = FindPartObject(*Owner(), "On");
  _off = FindPartObject(*Owner(), "Off");
  _counter = FindPart<CountdownLabelUI>(*Owner(), "Counter");
}

void VideoAdsBtnUI::SetTimer(int32_t seconds) {
  Bind();
  platform::Handle<VideoAdsBtnUI> self(this);
  if (CountdownLabelUI* counter = _counter.Get()) {
    counter->_onFinished = [self] {
      VideoAdsBtnUI* view = self.Get();
      if (platform::GameObject* on = view ? view->_on.Get() : nullptr) on->SetActive(true);
    };
    counter->SetTimer(seconds);
  }
  // For whole seconds the two conditions are opposites, so exactly one of the looks is switched on
  // here.
  if (platform::GameObject* on = _on.Get()) on->SetActive(seconds < 1);
  if (platform::GameObject* off = _off.Get()) off->SetActive(seconds > 0);
}

void VideoAdsBtnUI::OnPressed() {
  CountdownLabelUI* counter = _counter.Get();
  // A button without a counter is ready at once.
  const bool ready = !counter || counter->Remaining() <= 0;
  if (ready && _onClick) _onClick();
}

void VideoAdsBtnUI::SetVisible(bool visible) { Owner()->SetActive(visible); }

}  // namespace ui::menu
