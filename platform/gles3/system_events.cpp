// Window-system events (SDL) into input events.
#include <SDL.h>

#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/log.h"

namespace platform {
namespace {

// The arithmetic relies on A to Z and Digit0 to Digit9 being consecutive in KeyCode, as they are
// in SDL: SDLK_c is A + 2.
KeyCode ToKey(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Digit0) + (key - SDLK_0));
  switch (key) {
    case SDLK_SPACE: return KeyCode::Space;
    // Android's Back button arrives as SDLK_AC_BACK and acts as Escape.
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return KeyCode::Escape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KeyCode::Return;
    case SDLK_BACKSPACE: return KeyCode::Backspace;
    case SDLK_TAB: return KeyCode::Tab;
    case SDLK_LEFT: return KeyCode::Left;
    case SDLK_RIGHT: return KeyCode::Right;
    case SDLK_UP: return KeyCode::Up;
    case SDLK_DOWN: return KeyCode::Down;
    // PollSystemEvents drops key events that map to None.
    default: return KeyCode::None;
  }
}

// The reverse of ToKey. Where two SDL keys share one KeyCode the main one is chosen, so a keypad
// Enter comes back as SDLK_RETURN. An unmapped key becomes SDLK_UNKNOWN, which is dropped again
// when polled.
SDL_Keycode FromKey(KeyCode key) {
  const int k = static_cast<int>(key);
  if (key >= KeyCode::A && key <= KeyCode::Z) return SDLK_a + (k - static_cast<int>(KeyCode::A));
  if (key >= KeyCode::Digit0 && key <= KeyCode::Digit9) return SDLK_0 + (k - static_cast<int>(KeyCode::Digit0));
  switch (key) {
    case KeyCode::Space: return SDLK_SPACE;
    case KeyCode::Escape: return SDLK_ESCAPE;
    case KeyCode::Return: return SDLK_RETURN;
    case KeyCode::Backspace: return SDLK_BACKSPACE;
    case KeyCode::Tab: return SDLK_TAB;
    case KeyCode::Left: return SDLK_LEFT;
    case KeyCode::Right: return SDLK_RIGHT;
    case KeyCode::Up: return SDLK_UP;
    case KeyCode::Down: return SDLK_DOWN;
    default: return SDLK_UNKNOWN;
  }
}

// SDL numbers the middle button 2 and the right one 3, while here right is 1 and middle is 2, so
// the values cannot be passed straight through. Other buttons give -1, which the caller skips.
int ToButton(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
  }
}

// Unlike ToButton this has no failure value: numbers other than 1 and 2 count as the left button.
Uint8 FromButton(int button) {
  switch (button) {
    case 1: return SDL_BUTTON_RIGHT;
    case 2: return SDL_BUTTON_MIDDLE;
    default: return SDL_BUTTON_LEFT;
  }
}

// Window points to screen pixels with the origin moved to the lower left.
glm::vec2 FromWindow(Uint32 windowId, float x, float y) {
  // The scale stays 1 for events without a known window, such as those from PushSystemEvent. For
  // an 800x600 window with a 1600x1200 drawable on a screen 1200 high, the point (100, 50) becomes
  // (200, 1200 - 100) = (200, 1100).
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  if (SDL_Window* window = windowId ? SDL_GetWindowFromID(windowId) : nullptr) {
    int w = 0;
    int h = 0;
    int pw = 0;
    int ph = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_GL_GetDrawableSize(window, &pw, &ph);
    // Guards the divisions against a window that reports no size.
    if (w > 0 && h > 0) {
      scaleX = static_cast<float>(pw) / static_cast<float>(w);
      scaleY = static_cast<float>(ph) / static_cast<float>(h);
    }
  }
  return {x * scaleX, static_cast<float>(Screen::Height()) - y * scaleY};
}

// SDL gives touches as fractions from 0 to 1 measured from the top left. On a 1000x800 screen
// (0.25, 0.25) becomes (250, 600).
glm::vec2 FromTouch(float x, float y) {
  const auto w = static_cast<float>(Screen::Width());
  const auto h = static_cast<float>(Screen::Height());
  return {x * w, (1.0f - y) * h};
}

}  // namespace

// Drains the SDL queue and appends to out without clearing it.
void PollSystemEvents(std::vector<InputEvent>& out) {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    InputEvent event;
    // Inside this switch, break delivers the event and continue drops it and moves on to the next
    // one.
    switch (e.type) {
      case SDL_QUIT: event.type = InputEvent::Type::Quit; break;
      // Both notices map to one type, so a single move to the background can deliver
      // EnterBackground twice.
      case SDL_APP_WILLENTERBACKGROUND:
      case SDL_APP_DIDENTERBACKGROUND: event.type = InputEvent::Type::EnterBackground; break;
      case SDL_APP_DIDENTERFOREGROUND: event.type = InputEvent::Type::EnterForeground; break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED || e.window.event == SDL_WINDOWEVENT_RESTORED) {
          event.type = e.window.event == SDL_WINDOWEVENT_MINIMIZED ? InputEvent::Type::WindowMinimized
                                                                   : InputEvent::Type::WindowRestored;
          break;
        }
        // A resize produces no input event, it only updates Screen. The drawable size is used
        // because Screen counts pixels, not window points. Pointer and touch events later in the
        // queue are then converted with the new size.
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          if (SDL_Window* window = SDL_GetWindowFromID(e.window.windowID)) {
            int w = 0;
            int h = 0;
            SDL_GL_GetDrawableSize(window, &w, &h);
            Screen::SetSize(w, h);
          }
        }
        continue;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID) continue;  // touches come as touches
        event.type = e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Type::PointerDown : InputEvent::Type::PointerUp;
        event.button = ToButton(e.button.button);
        // Extra buttons have no number here and are left out.
        if (event.button < 0) continue;
        event.position = FromWindow(e.button.windowID, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) continue;
        event.type = InputEvent::Type::PointerMove;
        event.position = FromWindow(e.motion.windowID, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP:
        event.type = e.type == SDL_FINGERDOWN   ? InputEvent::Type::TouchDown
                     : e.type == SDL_FINGERUP ? InputEvent::Type::TouchUp
                                              : InputEvent::Type::TouchMove;
        event.finger = static_cast<int64_t>(e.tfinger.fingerId);
        event.position = FromTouch(e.tfinger.x, e.tfinger.y);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        event.type = e.type == SDL_KEYDOWN ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
        event.key = ToKey(e.key.keysym.sym);
        // The repeat flag is not read, so a held key shows up as further KeyDown events.
        if (event.key == KeyCode::None) continue;
        break;
      case SDL_TEXTINPUT:
        event.type = InputEvent::Type::Text;
        event.text = e.text.text;
        break;
      case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) continue;
        // With a flipped direction SDL reports the opposite values, and the sign turns them back.
        // The precise fields keep fractions of a step that the integer ones lose.
        const float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        event.type = InputEvent::Type::Wheel;
        event.scroll = {sign * e.wheel.preciseX, sign * e.wheel.preciseY};
        break;
      }
      default: continue;
    }
    out.push_back(std::move(event));
  }
}

// Sends an event through the SDL queue so that it returns by way of PollSystemEvents. Positions
// are given from the top left, because polling flips y: on a screen 600 high, y 100 comes back as
// 500. The result is false when SDL cannot queue the event or a filter drops it.
bool Input::PushSystemEvent(const InputEvent& event) {
  // Starts only the event subsystem, so this works before there is a window.
  if (!SDL_WasInit(SDL_INIT_EVENTS) && SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
    Log::Error("platform", std::string("Cannot start the event queue: ") + SDL_GetError());
    return false;
  }
  // The zeroed fields matter: window id 0 makes FromWindow skip scaling, and device id 0 differs
  // from SDL_TOUCH_MOUSEID, so the event is not discarded as an emulated mouse.
  SDL_Event e{};
  // At least 1, so that the touch divisions hold up before the screen has a size.
  const auto w = static_cast<float>(Screen::Width() > 0 ? Screen::Width() : 1);
  const auto h = static_cast<float>(Screen::Height() > 0 ? Screen::Height() : 1);
  switch (event.type) {
    case InputEvent::Type::PointerDown:
    case InputEvent::Type::PointerUp:
      e.type = event.type == InputEvent::Type::PointerDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      e.button.button = FromButton(event.button);
      e.button.state = e.type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      // SDL stores whole mouse coordinates, so the fraction is cut off: 10.7 becomes 10.
      e.button.x = static_cast<Sint32>(event.position.x);
      e.button.y = static_cast<Sint32>(event.position.y);
      break;
    case InputEvent::Type::PointerMove:
      e.type = SDL_MOUSEMOTION;
      e.motion.x = static_cast<Sint32>(event.position.x);
      e.motion.y = static_cast<Sint32>(event.position.y);
      break;
    case InputEvent::Type::TouchDown:
    case InputEvent::Type::TouchMove:
    case InputEvent::Type::TouchUp:
      e.type = event.type == InputEvent::Type::TouchDown ? SDL_FINGERDOWN
               : event.type == InputEvent::Type::TouchUp ? SDL_FINGERUP
                                                         : SDL_FINGERMOTION;
      e.tfinger.fingerId = static_cast<SDL_FingerID>(event.finger);
      // FromTouch multiplies by the screen size again. On a screen 800 high, y 200 is stored as
      // 0.25 and comes back as 600.
      e.tfinger.x = event.position.x / w;
      e.tfinger.y = event.position.y / h;
      break;
    case InputEvent::Type::KeyDown:
    case InputEvent::Type::KeyUp:
      e.type = event.type == InputEvent::Type::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
      e.key.state = e.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.sym = FromKey(event.key);
      break;
    case InputEvent::Type::Text:
      e.type = SDL_TEXTINPUT;
      // The SDL buffer has a fixed size; longer text is cut and still ends in a zero byte.
      SDL_strlcpy(e.text.text, event.text.c_str(), sizeof e.text.text);
      break;
    case InputEvent::Type::Wheel:
      e.type = SDL_MOUSEWHEEL;
      e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
      // Polling reads the precise fields. A scroll of 0.5 is 0 in the integer field but survives
      // in preciseX.
      e.wheel.x = static_cast<Sint32>(event.scroll.x);
      e.wheel.y = static_cast<Sint32>(event.scroll.y);
      e.wheel.preciseX = event.scroll.x;
      e.wheel.preciseY = event.scroll.y;
      break;
    case InputEvent::Type::Quit: e.type = SDL_QUIT; break;
    case InputEvent::Type::WindowMinimized:
    case InputEvent::Type::WindowRestored:
      e.type = SDL_WINDOWEVENT;
      // No window id is needed, since polling does not look up the window for these two.
      e.window.event = event.type == InputEvent::Type::WindowMinimized ? SDL_WINDOWEVENT_MINIMIZED : SDL_WINDOWEVENT_RESTORED;
      break;
    case InputEvent::Type::EnterBackground: e.type = SDL_APP_DIDENTERBACKGROUND; break;
    case InputEvent::Type::EnterForeground: e.type = SDL_APP_DIDENTERFOREGROUND; break;
  }
  return SDL_PushEvent(&e) == 1;
}

// Text input belongs to SDL's video subsystem, so the request is ignored, not remembered, while
// that is not running. While it is active SDL sends the SDL_TEXTINPUT events that polling turns
// into Text.
void SetSystemTextInput(bool active) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  if (active) {
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
  }
}

}  // namespace platform
