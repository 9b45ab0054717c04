#pragma once

// The protocol between the engine and the command modules. A module implements IModule and
// any of the companion interfaces; component modules register with Engine::RegisterModule when
// they are enabled and unregister when disabled. A module that is destroyed leaves the engine's
// list by itself.

#include <cstdint>

#include "engine/command.h"
#include "engine/game_settings.h"
#include "engine/variable_store.h"

namespace platform {
class RenderTexture;
}

namespace resources {
class IAssetProvider;
class IPreloadQueue;
}  // namespace resources

namespace engine {

class Timeline;
class IModule {
 public:
  IModule() = default;
  IModule(const IModule&) = delete;
  IModule& operator=(const IModule&) = delete;
  virtual ~IModule();

  // Shows or hides the module's own objects.
  virtual void SetActive(bool active) = 0;
  // Once per preparation, with the whole list, before anything loads: request the assets needed.
  virtual void Preload(const CommandList& commands, resources::IPreloadQueue& queue) = 0;
  // Once per command, in list order, after loading: schedule the command if the module plays its
  // class, and say so.
  virtual bool Apply(Timeline& timeline, const CommandPtr& command, resources::IAssetProvider& assets) = 0;
  // The first event of a newly built timeline: drop what the previous timeline left. May run more
  // than once for one timeline (a jump back to its start replays it), so it must be idempotent.
  virtual void Begin(Timeline& timeline, const CommandList& commands, resources::IAssetProvider& assets) = 0;
  // Every frame after input, with the current timeline and the frame's step in seconds.
  virtual void UpdateModule(Timeline& timeline, float dt) = 0;
};

class IVariablesListener {
 public:
  virtual ~IVariablesListener() = default;
  // Receives the live map.
  virtual void OnVariablesChanged(VariableMap& variables) = 0;
};

class IInputHandler {
 public:
  virtual ~IInputHandler() = default;
  // True while the module waits for an answer of its own, so that a tap goes to nobody.
  virtual bool IsBusy() = 0;
  // True when the module consumed the tap; x and y are whole pixels from the bottom-left corner.
  virtual bool OnInput(int32_t x, int32_t y, int32_t screenWidth, int32_t screenHeight) = 0;
};

// A module that draws with a camera of its own. The engine never calls it; transitions render
// the scene through it.
class IRenderable {
 public:
  virtual ~IRenderable() = default;
  // The depth of the module's camera.
  virtual int32_t GetDepth() = 0;
  // Renders the module once into `texture`; null does nothing.
  virtual void RenderTo(platform::RenderTexture* texture) = 0;
  virtual void SetVisible(bool visible) = 0;
};

class IResettable {
 public:
  virtual ~IResettable() = default;
  // Stops and forgets whatever the module is playing.
  virtual void ResetModule() = 0;
};

class ISettingsListener {
 public:
  virtual ~ISettingsListener() = default;
  virtual void ApplySettings(const GameSettings& settings) = 0;
};

// The module that shows story text and takes the auto button's mode.
class IAutoModeModule {
 public:
  virtual ~IAutoModeModule() = default;
  virtual void SetAutoMode(bool enabled, bool tapStopsAuto, bool choiceStopsAuto) = 0;
};

// What the engine needs of the pointer each frame. The window layer implements it; tests and
// headless runs can use PointerInputState.
struct PointerState {
  bool pressedThisFrame = false;  // the primary button or the first touch went down this frame
  float x = 0.0f;                 // screen pixels, origin at the bottom-left corner
  float y = 0.0f;
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
  bool overUi = false;  // over a UI control, or a touch begun this frame is
};

class IPointerInput {
 public:
  virtual ~IPointerInput() = default;
  virtual PointerState ReadPointer() const = 0;
};

// A pointer fed by hand: set `state` before the frame, clear the press after it.
class PointerInputState final : public IPointerInput {
 public:
  PointerState ReadPointer() const override { return state; }
  PointerState state;
};

}  // namespace engine
