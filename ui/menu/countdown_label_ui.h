#pragma once

#include <cstdint>
#include <functional>

#include "platform/component.h"
#include "platform/handle.h"
#include <string>
#include "platform/ui/label.h"
#include "platform/ui/rect_transform.h"

namespace platform {
class GameObject;
namespace ui {
class Label;
}
}  // namespace platform

namespace ui::menu {

// The UTC clock the countdowns read, in whole seconds since the start of year 1. Tests put a
// source of their own in its place.
class UtcClock {
 public:
  static int64_t NowSeconds();
  // None: the system clock again.
  static void SetSource(std::function<int64_t()> source);
};

// A label counting down to a moment: "HH:MM:SS" twice a second (hours within the day), then
// hidden, and `_onFinished` runs. Counting pauses while the object is inactive; the end moment
// stays, so hidden time is not lost.
class CountdownLabelUI final : public platform::Component {
 public:
  void Awake() override;
  void OnEnable() override;

  static int64_t NowSeconds() { return UtcClock::NowSeconds(); }
  void SetTimer(int32_t seconds);
  int32_t Remaining() const;
  platform::ui::Label* Text() const { return _text.Get(); }
  void SetTextLabel(platform::ui::Label* label) { _text = label; }
  // Hours within the day, minutes, seconds: 90000 gives "01:00:00".
  static std::string Format(int32_t seconds);

  std::function<void()> _onFinished;

 private:
  void UpdateTimer();
  platform::Routine Countdown(int32_t left);
  void ShowText(bool shown);

  platform::Handle<platform::ui::Label> _text;
  int64_t _endTime = 0;
  platform::RoutineHandle _routine;
};

// The rewarded-video button: the waiting look (`_off`) while its countdown runs, the ready look
// (`_on`) once it is over; a press runs `_onClick` only then.
class VideoAdsBtnUI final : public platform::Component {
 public:
  // "On", "Off" and "Counter" (with a CountdownLabelUI); the button on its own object presses.
  void Awake() override;
  void SetTimer(int32_t seconds);
  void OnPressed();
  void SetVisible(bool visible);
  CountdownLabelUI* Counter() const { return _counter.Get(); }
  platform::GameObject* On() const { return _on.Get(); }
  platform::GameObject* Off() const { return _off.Get(); }

  std::function<void()> _onClick;

 private:
  void Bind();
  bool _bound = false;
  platform::Handle<platform::GameObject> _on;
  platform::Handle<platform::GameObject> _off;
  platform::Handle<CountdownLabelUI> _counter;
};

}  // namespace ui::menu
