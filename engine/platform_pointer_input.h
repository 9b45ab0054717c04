#pragma once

// The engine's pointer read from the platform's input snapshot and screen size. There is no UI
// input system yet, so no press counts as over a UI control.

#include "engine/module.h"

namespace engine {

class PlatformPointerInput final : public IPointerInput {
 public:
  PointerState ReadPointer() const override;
};

}  // namespace engine
