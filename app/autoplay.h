#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class GameObject;
class World;
}  // namespace platform

namespace app {

// One line of an autoplay file. Every step waits until what it needs shows, acts, and lets the
// screen settle before the next one.
//   tap [N]            press the text box N times (1)
//   read               press the text box until choices or a dialog show
//   choice N | paid    pick the N-th choice shown (from 1), or the first priced one
//   answer yes|no|ok|close   press that button of the dialog shown
//   press PATH [N]     press a view by its name or the end of its path ("Confirm/Yes"): the last
//                      shown, or the N-th shown in the world's order (from 1) of views alike
//   name TEXT          type TEXT into the text field shown and end the edit
//   pause | resume     the app goes to the background and comes back
//   wait N             let N frames pass
//   shop TAB           open the shop (from the menu) on its rubies, tickets or exchange tab
//   buy N              press the N-th tile of the shop's tab shown (from 1)
//   exchange N         press the N-th tile of the shop's exchange tab (from 1)
//   slot               open the minigame (from the menu) and play it once: the lever, the three
//                      reels stopped, the result dismissed; the machine stays open
//   key back           press the device's back key
//   see PATH [TEXT]    wait until a view at PATH shows (with TEXT: a label in it reads TEXT) and
//                      log what its labels read
//   hidden PATH        wait until no view at PATH shows
// Blank lines and lines starting with '#' are skipped.
struct AutoplayStep {
  enum class Kind : uint8_t {
    Tap, Read, Choice, Answer, Press, Name, Pause, Resume, Wait, Shop, Buy, Exchange, Slot, Key, See, Hidden
  };
  Kind kind = Kind::Tap;
  int32_t count = 1;  // Tap: presses; Choice: index from 1, 0 for "paid"; Wait: frames; Buy, Exchange: tile
  int32_t index = 0;  // Press: the N-th shown view of the path, from 1; 0: the last one
  std::string text;   // Answer: the button's path; Press, See, Hidden: the path; Name: the text; Shop: the tab's view;
                      // Key: the key's name
  std::string expected;  // See: the text a label must read; empty: any
  int32_t line = 0;   // in the file, from 1
  std::string source;  // the line as written
};

// None, with the line and why in `error`, for a line that is no step.
std::optional<std::vector<AutoplayStep>> ParseAutoplay(std::string_view text, std::string& error);
std::optional<std::vector<AutoplayStep>> LoadAutoplay(const std::filesystem::path& file, std::string& error);

// An active view whose path ends with `path` ("OK", "Message/OK"), the last one in the world's
// order when there are several; null when none is shown.
platform::GameObject* FindShownView(platform::World& world, std::string_view path);
// The `index`-th (from 1) active view whose path ends with `path`, in the world's order; null
// when fewer show.
platform::GameObject* FindShownView(platform::World& world, std::string_view path, int32_t index);

// Plays the steps with pointer and key events, one frame at a time: BeforeFrame queues the
// events of the coming frame (call it before the input is read). Once every step is done it asks
// the app to quit; a step whose view does not show within `timeoutSeconds` of world time fails.
class Autoplay {
 public:
  static constexpr int32_t SettleFrames = 6;
  // Frames a read line stays on screen after the tap that showed it (about a second).
  static constexpr int32_t ReadFrames = 30;

  Autoplay(platform::World& world, std::vector<AutoplayStep> steps, double timeoutSeconds = 120.0);

  void BeforeFrame();
  bool Finished() const { return _finished; }
  // The failed step and why; empty while none failed.
  const std::string& Error() const { return _error; }
  // Called when the run ends: a step still waiting is a failure.
  void OnRunEnded();

 private:
  bool RunStep(const AutoplayStep& step);  // true when the step is done
  // Presses the menu's `button` ("BtnShop"), opening the menu first; false when neither shows.
  bool PressMenuButton(std::string_view button);
  bool ShowShopTab(std::string_view tab);  // true once the shop shows that tab
  bool PlaySlot();  // true once a whole play is over
  void Press(platform::GameObject& view);
  void Fail(const AutoplayStep& step, const std::string& why);

  platform::World& _world;
  std::vector<AutoplayStep> _steps;
  double _timeout;
  size_t _next = 0;
  int32_t _done = 0;        // presses or frames of the current step so far
  int32_t _settle = 0;      // frames to wait before the next action
  bool _releasePending = false;
  float _releaseX = 0.0f, _releaseY = 0.0f;
  double _stepStarted = -1.0;
  bool _finished = false;
  std::string _error;
};

}  // namespace app
