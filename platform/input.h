#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

namespace platform {

// The keys the program reads. Escape is also the back key of devices that have one.
enum class KeyCode : uint16_t {
  None,
  Space,
  Escape,
  Return,
  Backspace,
  Tab,
  Left,
  Right,
  Up,
  Down,
  Digit0,
  Digit1,
  Digit2,
  Digit3,
  Digit4,
  Digit5,
  Digit6,
  Digit7,
  Digit8,
  Digit9,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,  // NOLINT
  Count,
};

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended };

struct Touch {
  int64_t fingerId = 0;
  glm::vec2 position{0.0f};
  TouchPhase phase = TouchPhase::Began;
};

// One input happening, as the snapshot takes it in.
struct InputEvent {
  // The last four pause (minimised, sent to the background) and resume the current world; they
  // leave the snapshot alone.
  enum class Type : uint8_t {
    PointerDown,
    PointerMove,
    PointerUp,
    TouchDown,
    TouchMove,
    TouchUp,
    KeyDown,
    KeyUp,
    Text,
    Wheel,
    Quit,
    WindowMinimized,
    WindowRestored,
    EnterBackground,
    EnterForeground
  };
  Type type = Type::PointerMove;
  glm::vec2 position{0.0f};
  int button = 0;  // 0 primary, 1 secondary, 2 middle
  int64_t finger = 0;
  KeyCode key = KeyCode::None;
  std::string text;
  glm::vec2 scroll{0.0f};  // Wheel: steps right and up (away from the user)
};

// What the user did, gathered once per frame (Update, at the start of the frame) from the window
// system's events, and read by anything during the frame. Positions are screen pixels with
// (0, 0) at the lower left and the top edge at the screen height. Main thread.
class Input {
 public:
  // Takes the events that arrived since the last call (and those queued) into the snapshot.
  static void Update();

  // The primary pointer: mouse button 0 or the first touch.
  static bool PointerDown();
  static bool PointerHeld();
  static bool PointerUp();
  static glm::vec2 PointerPosition();

  static bool GetMouseButtonDown(int button);
  static bool GetMouseButton(int button);
  static bool GetMouseButtonUp(int button);
  static glm::vec2 MousePosition();

  static std::span<const Touch> Touches();

  static bool GetKeyDown(KeyCode key);
  static bool GetKey(KeyCode key);
  static bool GetKeyUp(KeyCode key);
  static bool AnyKeyDown();
  // UTF-8 text typed this frame.
  static const std::string& InputString();
  // Wheel steps this frame: x to the right, y away from the user.
  static glm::vec2 MouseScrollDelta();

  // Text entry: while started, the window system delivers typed text (and shows an on-screen
  // keyboard where there is one). A text field starts it when it takes focus.
  static void StartTextInput();
  static void StopTextInput();
  static bool IsTextInputActive();

  // Scripting: an event for the next Update, in the snapshot's own coordinates.
  static void Queue(InputEvent event);
  // Scripting through the window system's queue: positions as a real event carries them (top-left
  // origin, window pixels), so the whole path is taken. False when the event cannot be posted.
  static bool PushSystemEvent(const InputEvent& event);

  // Forgets everything: held buttons, keys, touches and queued events.
  static void Reset();
};

}  // namespace platform
