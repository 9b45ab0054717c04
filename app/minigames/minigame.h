#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/component.h"

namespace app {

// A game the main menu can open. Each is a scene component that registers itself under its
// name when it wakes.
class Minigame : public platform::Component {
 public:
  // Called once with the play's points (above 0 wins) and the winning symbol's name (may be empty).
  using ResultCallback = std::function<void(int32_t points, const std::string& symbol)>;
  // The game asks for a play; the caller asks the backend and answers through the result
  // callback, or through `onFailed` when there is no answer (the game then plays nothing).
  using RequestStart = std::function<void(ResultCallback onResult, std::function<void()> onFailed)>;

  virtual std::string Name() const = 0;
  virtual void StartGame(RequestStart requestStart, std::function<void()> onResult, std::function<void()> onExit) = 0;
  // The game may refuse while it animates.
  virtual void Exit() = 0;
  virtual void SetAvailable(bool available) = 0;
  virtual void SetPoints(int32_t points) = 0;
};

}  // namespace app
