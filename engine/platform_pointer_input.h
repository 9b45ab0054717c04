#pragma once

// The engine's pointer read from the platform's input snapshot and screen size; a press counts
// as over the UI when the UI's pointer router finds a raycast target under it.

#include "engine/module.h"

namespace engine {

class PlatformPointerInput final : public IPointerInput {
 public:
  PointerState ReadPointer() const override;
};

}  // namespace engine
