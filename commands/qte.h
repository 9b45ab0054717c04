#pragma once

// The command module of the quick-time events: at the command's time a challenge starts, is fed
// every frame with the step and whether the reader pressed, and when it has finished the script
// jumps to the command's pass or fail target. It draws nothing.

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/command.h"
#include "engine/module.h"
#include "engine/qte_commands.h"
#include "platform/component.h"

namespace commands {

class IQteChallenge {
 public:
  virtual ~IQteChallenge() = default;
  virtual void Tick(float dt, bool pressed) = 0;
  virtual bool IsFinished() const = 0;
  // Asked once the challenge has finished.
  virtual bool Passed() const = 0;
};

// Enough presses within the time. It always runs its whole time.
class CountChallenge final : public IQteChallenge {
 public:
  // A time that is no number (it comes from a file) finishes at once, as one of 0 does.
  CountChallenge(int32_t required, float time) : _required(required), _timeLeft(std::isfinite(time) ? time : 0.0f) {}
  void Tick(float dt, bool pressed) override;
  bool IsFinished() const override { return _timeLeft <= 0.0f; }
  bool Passed() const override { return _presses >= _required; }
  int32_t Presses() const { return _presses; }

 private:
  int32_t _required;
  float _timeLeft;
  int32_t _presses = 0;
};

// The rhythm event: a mark runs from `markX` to `width` at `speed` units per second, and each of
// the record's `frames` is a target on its way, spaced evenly between the start and the end (the
// n-th of k targets at markX + (width - markX) * n / (k + 1)). A press hits the nearest target not
// yet hit when the mark is within the window of it, a quarter of the spacing either side;
// a press with no target in reach is a miss, and so is a target the mark leaves behind unhit.
// The event finishes when the mark reaches `width` and passes when every target was hit and no
// press missed. Without targets it finishes at once and passes; a mark that cannot move (no speed
// or no room) finishes at once and fails when there are targets.
class RythmChallenge final : public IQteChallenge {
 public:
  explicit RythmChallenge(const engine::Rythm& record);
  void Tick(float dt, bool pressed) override;
  bool IsFinished() const override { return _finished; }
  bool Passed() const override { return !_failed; }

  float MarkPosition() const { return _mark; }
  const std::vector<float>& Targets() const { return _targets; }
  float Window() const { return _window; }

 private:
  float _speed;
  float _end;
  float _mark;
  float _window = 0.0f;
  std::vector<float> _targets;
  std::vector<bool> _hit;
  bool _failed = false;
  bool _finished = false;
};

class QTE final : public platform::Component, public engine::IModule {
 public:
  // Whether the reader pressed this frame; the platform's pointer and Space key by default.
  using PressSource = std::function<bool()>;

  QTE() = default;
  explicit QTE(PressSource pressed) : _pressed(std::move(pressed)) {}

  void OnEnable() override;
  void OnDisable() override;

  void SetActive(bool active) override;
  void Preload(const engine::CommandList& commands, resources::IPreloadQueue& queue) override;
  bool Apply(engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider& assets) override;
  void Begin(engine::Timeline& timeline, const engine::CommandList& commands,
             resources::IAssetProvider& assets) override;
  void UpdateModule(engine::Timeline& timeline, float dt) override;

  // The primary button or first touch went down this frame within the screen, or Space did.
  static bool WasPressed();

  const IQteChallenge* Challenge() const { return _challenge.get(); }

 private:
  void Start(std::unique_ptr<IQteChallenge> challenge, const std::string& nextId, const std::string& failId);

  PressSource _pressed;
  std::unique_ptr<IQteChallenge> _challenge;
  std::optional<std::string> _passTarget;
  std::optional<std::string> _failTarget;
};

}  // namespace commands
