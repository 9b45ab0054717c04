/*
 * Turns a stream of input events into one per-frame snapshot that the query functions read. Update
 * clears what belongs to a single frame, then feeds the system events and after them the queued
 * ones through Apply; held buttons and keys carry over to the next frame. A press and a release
 * that arrive between two updates therefore both show, with the held state already off. Pointer
 * and key answers stay the same until the next Update or Reset.
 */
#include "platform/input.h"

#include <algorithm>
#include <array>
#include <bitset>

#include "platform/application.h"
#include "platform/world.h"

namespace platform {

// Implemented with the window system (platform/gles3/system_events.cpp): appends the events that
// arrived since the last call.
void PollSystemEvents(std::vector<InputEvent>& out);
// Tells the window system whether text entry is on; nothing without one.
void SetSystemTextInput(bool active);

namespace {

constexpr size_t KeyCount = static_cast<size_t>(KeyCode::Count);
constexpr int Buttons = 3;

struct Snapshot {
  std::vector<InputEvent> queued;
  std::vector<InputEvent> arrived;
  std::bitset<KeyCount> keysHeld;
  std::bitset<KeyCount> keysDown;
  std::bitset<KeyCount> keysUp;
  std::array<bool, Buttons> buttonHeld{};
  std::array<bool, Buttons> buttonDown{};
  std::array<bool, Buttons> buttonUp{};
  glm::vec2 mouse{0.0f};
  std::vector<Touch> touches;
  // The first touch began or ended this frame (both may happen between two frames).
  bool firstTouchBegan = false;
  bool firstTouchEnded = false;
  std::string text;
  glm::vec2 scroll{0.0f};
  bool textInput = false;
};

Snapshot& State() {
  static Snapshot snapshot;
  return snapshot;
}

// Ended touches are skipped, so a finger id that comes back within the same frame starts a new
// touch instead of reviving the old one.
Touch* FindTouch(Snapshot& s, int64_t finger) {
  for (Touch& t : s.touches) {
    if (t.fingerId == finger && t.phase != TouchPhase::Ended) return &t;
  }
  return nullptr;
}

// Only a change is delivered: a minimise followed by a trip to the background is one pause.
void DeliverPause(bool paused) {
  World* world = World::Current();
  if (world && world->ApplicationPaused() != paused) world->SetApplicationPaused(paused);
}

void Apply(Snapshot& s, const InputEvent& e) {
  const auto key = static_cast<size_t>(e.key);
  const bool validButton = e.button >= 0 && e.button < Buttons;
  switch (e.type) {
    case InputEvent::Type::PointerDown:
      s.mouse = e.position;
      if (validButton) {
        s.buttonDown[static_cast<size_t>(e.button)] = true;
        s.buttonHeld[static_cast<size_t>(e.button)] = true;
      }
      break;
    case InputEvent::Type::PointerMove: s.mouse = e.position; break;
    case InputEvent::Type::PointerUp:
      s.mouse = e.position;
      if (validButton) {
        s.buttonUp[static_cast<size_t>(e.button)] = true;
        s.buttonHeld[static_cast<size_t>(e.button)] = false;
      }
      break;
    case InputEvent::Type::TouchDown:
      if (Touch* t = FindTouch(s, e.finger)) {
        t->position = e.position;
      } else {
        // With no live touch left, ended ones are dropped so that the new touch sits at the front,
        // where the Pointer functions look. A second finger joining a live one is only appended
        // and does not set firstTouchBegan.
        if (std::none_of(s.touches.begin(), s.touches.end(),
                         [](const Touch& other) { return other.phase != TouchPhase::Ended; })) {
          s.touches.clear();
          s.firstTouchBegan = true;
        }
        s.touches.push_back({e.finger, e.position, TouchPhase::Began});
      }
      break;
    case InputEvent::Type::TouchMove:
      if (Touch* t = FindTouch(s, e.finger)) {
        t->position = e.position;
        // A touch that began this frame keeps Began even when it moves, so that readers still see
        // its start.
        if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
      }
      break;
    case InputEvent::Type::TouchUp:
      if (Touch* t = FindTouch(s, e.finger)) {
        t->position = e.position;
        t->phase = TouchPhase::Ended;
        // Only the front touch acts as the pointer; lifting a second finger is no pointer release.
        if (t == &s.touches.front()) s.firstTouchEnded = true;
      }
      break;
    case InputEvent::Type::KeyDown:
      if (key == 0 || key >= KeyCount) break;
      if (!s.keysHeld[key]) s.keysDown[key] = true;  // repeats of a held key are not new presses
      s.keysHeld[key] = true;
      break;
    case InputEvent::Type::KeyUp:
      if (key == 0 || key >= KeyCount) break;
      s.keysUp[key] = true;
      s.keysHeld[key] = false;
      break;
    // Text and Wheel add up, so two wheel steps of 1 in one frame read as 2.
    case InputEvent::Type::Text: s.text += e.text; break;
    case InputEvent::Type::Wheel: s.scroll += e.scroll; break;
    case InputEvent::Type::Quit: Application::Quit(); break;
    case InputEvent::Type::WindowMinimized:
    case InputEvent::Type::EnterBackground: DeliverPause(true); break;
    case InputEvent::Type::WindowRestored:
    case InputEvent::Type::EnterForeground: DeliverPause(false); break;
  }
}

bool ValidButton(int button) { return button >= 0 && button < Buttons; }

}  // namespace

void Input::Update() {
  Snapshot& s = State();
  s.keysDown.reset();
  s.keysUp.reset();
  s.buttonDown.fill(false);
  s.buttonUp.fill(false);
  s.text.clear();
  s.scroll = glm::vec2(0.0f);
  s.firstTouchBegan = false;
  s.firstTouchEnded = false;
  // Touches that ended last frame go; the rest stand still unless an event moves them.
  std::erase_if(s.touches, [](const Touch& t) { return t.phase == TouchPhase::Ended; });
  for (Touch& t : s.touches) t.phase = TouchPhase::Stationary;

  s.arrived.clear();
  PollSystemEvents(s.arrived);
  // System events go first, so a queued event has the last word on shared state such as the mouse
  // position.
  for (const InputEvent& e : s.arrived) Apply(s, e);
  for (const InputEvent& e : s.queued) Apply(s, e);
  s.queued.clear();
}

bool Input::PointerDown() {
  const Snapshot& s = State();
  return s.buttonDown[0] || s.firstTouchBegan;
}

bool Input::PointerHeld() {
  const Snapshot& s = State();
  // An ended touch stays in the list until the next Update, so its phase must be checked as well
  // as the list.
  return s.buttonHeld[0] || (!s.touches.empty() && s.touches.front().phase != TouchPhase::Ended);
}

bool Input::PointerUp() {
  const Snapshot& s = State();
  return s.buttonUp[0] || s.firstTouchEnded;
}

glm::vec2 Input::PointerPosition() {
  const Snapshot& s = State();
  // Button 0 wins over a touch, even in the frame of its release. Touch events do not write the
  // mouse position, so once the ended touch is erased this falls back to the last mouse position.
  if (!s.touches.empty() && !s.buttonHeld[0] && !s.buttonDown[0] && !s.buttonUp[0]) return s.touches.front().position;
  return s.mouse;
}

bool Input::GetMouseButtonDown(int button) { return ValidButton(button) && State().buttonDown[static_cast<size_t>(button)]; }
bool Input::GetMouseButton(int button) { return ValidButton(button) && State().buttonHeld[static_cast<size_t>(button)]; }
bool Input::GetMouseButtonUp(int button) { return ValidButton(button) && State().buttonUp[static_cast<size_t>(button)]; }
glm::vec2 Input::MousePosition() { return State().mouse; }

// The span points into the snapshot, so it must not be kept past the next Update or Reset.
std::span<const Touch> Input::Touches() { return State().touches; }

bool Input::GetKeyDown(KeyCode key) {
  const auto k = static_cast<size_t>(key);
  return k < KeyCount && State().keysDown[k];
}
bool Input::GetKey(KeyCode key) {
  const auto k = static_cast<size_t>(key);
  return k < KeyCount && State().keysHeld[k];
}
bool Input::GetKeyUp(KeyCode key) {
  const auto k = static_cast<size_t>(key);
  return k < KeyCount && State().keysUp[k];
}
bool Input::AnyKeyDown() { return State().keysDown.any(); }
const std::string& Input::InputString() { return State().text; }
glm::vec2 Input::MouseScrollDelta() { return State().scroll; }

void Input::StartTextInput() {
  State().textInput = true;
  SetSystemTextInput(true);
}

void Input::StopTextInput() {
  State().textInput = false;
  SetSystemTextInput(false);
}

bool Input::IsTextInputActive() { return State().textInput; }

void Input::Queue(InputEvent event) { State().queued.push_back(std::move(event)); }

void Input::Reset() {
  Snapshot& s = State();
  std::vector<InputEvent> drained;
  // Pending system events are fetched and thrown away, or else the next Update would replay them
  // into the fresh snapshot.
  PollSystemEvents(drained);
  // Must come before the snapshot is replaced, which clears the flag that tells whether text entry
  // is on.
  if (s.textInput) SetSystemTextInput(false);
  s = Snapshot{};
}

}  // namespace platform
