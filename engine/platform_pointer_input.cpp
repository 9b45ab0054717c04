#include "engine/platform_pointer_input.h"

#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/ui/pointer_router.h"

namespace engine {

PointerState PlatformPointerInput::ReadPointer() const {
  PointerState state;
  state.pressedThisFrame = platform::Input::PointerDown();
  const auto position = platform::Input::PointerPosition();
  state.x = position.x;
  state.y = position.y;
  state.screenWidth = platform::Screen::Width();
  state.screenHeight = platform::Screen::Height();
  // The UI is hit-tested only for a press: it walks every canvas.
  state.overUi = state.pressedThisFrame && platform::ui::PointerRouter::IsPointerOverUi();
  return state;
}

}  // namespace engine
