#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "app/minigames/minigame.h"
#include "app/minigames/sprite_burst.h"
#include "engine/timeline.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/camera.h"
#include "platform/color.h"
#include "platform/handle.h"
#include "platform/stored_settings.h"
#include "platform/ui/graphic.h"
#include "platform/ui/label.h"
#include "platform/ui/rect_transform.h"

namespace platform {
class GameObject;
class Texture;
}  // namespace platform

namespace app {

// The curves the machine's steps ease by, e of the step's fraction t.
namespace jackpot_ease {
float Linear(float t);
float InQuad(float t);
float OutQuad(float t);
float InExpo(float t);
float OutExpo(float t);
float InBack(float t);
float OutBack(float t);
float OutElastic(float t);
}  // namespace jackpot_ease

// Advances a timeline by frame times without losing the parts of a millisecond it drops.
class TimelineClock {
 public:
  void Tick(engine::Timeline& timeline, float dt);

 private:
  double _carryMs = 0.0;
};

// One reel: a strip of symbol images under the reel's rectangle that spins freely or rolls to a
// symbol on its own timeline.
class SlotReel {
 public:
  SlotReel(platform::ui::RectTransform* rect, const std::vector<platform::Sprite>& symbols);
  SlotReel(SlotReel&&) = default;
  SlotReel& operator=(SlotReel&&) = default;

  void Reset();
  void Advance(float dt);
  // Spins once round and settles on symbol k; `onSettled` runs when it has landed (1.2 s), the
  // highlight ends at 1.6 s.
  void RollTo(int32_t k, std::function<void()> onSettled);
  bool IsRolling() const { return _timeline->TimeLeft() > 0.0f; }
  float Position() const { return _position; }
  // Keeps the fractional part, within [0, 1].
  void SetPosition(float position);
  int32_t Target() const { return _target; }
  void SetTarget(int32_t target) { _target = target; }
  float Speed() const { return _speed; }
  void SetSpeed(float speed) { _speed = speed; }
  float Highlight() const { return _highlight; }
  size_t SymbolCount() const { return _images.size(); }
  // The symbol nearest the centre of the reel.
  int32_t CentredSymbol() const;
  const std::vector<platform::Handle<platform::ui::Image>>& Images() const { return _images; }

 private:
  float _highlight = 1.0f;
  std::vector<platform::Handle<platform::ui::Image>> _images;
  platform::Handle<platform::ui::RectTransform> _strip;
  float _position = 0.0f;
  float _speed = 0.0f;
  int32_t _target = -1;
  std::unique_ptr<engine::Timeline> _timeline;
  TimelineClock _clock;
};

enum class JackpotPhase { Idle, Requesting, Spinning, FirstStopped, SecondStopped, ThirdStopped, Result };

// The slot machine "slot": the backend decides each play; the user stops the reels with taps and
// dismisses the result. Shown over the menu through a camera of its own, closed with a fade.
class Jackpot final : public Minigame {
 public:
  // Parts below the object: "Machine" (the canvas), "Machine/ExitBtn", "Machine/Available",
  // "Machine/Unavailable", "Machine/Lose", "Machine/Points", "Fade", "Machine/Bkg",
  // "Machine/Glow0".."Machine/Glow3", "Machine/ChestClosed", "Machine/ChestOpened",
  // "Machine/Coins", "Machine/Stars" (bursts), "Machine/WinPoints", "Machine/MuteBtn",
  // "Machine/UnmuteBtn", "Machine/Reel0".."Machine/Reel2", "Machine/Input" (the tap area).
  // Buttons on "Machine/Input", "Machine/ExitBtn", "Machine/MuteBtn", "Machine/UnmuteBtn" run
  // the handlers.
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  std::string Name() const override { return "slot"; }
  void StartGame(RequestStart requestStart, std::function<void()> onResult, std::function<void()> onExit) override;
  void Exit() override { OnExit(); }
  void SetAvailable(bool available) override;
  void SetPoints(int32_t points) override;

  void OnInput() { UpdatePhase(); }
  void OnExit();
  void OnMute() { SetSound(false); }
  void OnUnmute() { SetSound(true); }

  // What the scene hands over before the machine wakes.
  void SetSymbols(std::vector<platform::Sprite> images, std::vector<std::string> names) {
    _slotImages = std::move(images);
    _slotNames = std::move(names);
  }
  void SetClips(std::vector<std::shared_ptr<platform::AudioClip>> sfx, std::shared_ptr<platform::AudioClip> music) {
    _sfx = std::move(sfx);
    _music = std::move(music);
  }
  void SetCamera(platform::Camera* camera) { _camera = camera; }
  // Where "jackpot.mute" lives; the process's settings when none.
  void SetSettings(platform::StoredSettings* settings) { _settings = settings; }
  void SetSeed(uint32_t seed) { _random.seed(seed); }
  // Clip names in the order played, for tests.
  std::function<void(const std::string&)> _onSound;

  JackpotPhase Phase() const { return _phase; }
  bool Available() const { return _available; }
  bool Usable() const { return _usable; }
  int32_t WonPoints() const { return _wonPoints; }
  const std::optional<std::string>& WonSymbol() const { return _wonSymbol; }
  const std::vector<SlotReel>& Reels() const { return _reels; }
  float TimeLeft() const { return _timeline.TimeLeft(); }
  platform::ui::Label* WinPoints() const { return _winPoints.Get(); }
  platform::ui::Label* PointsText() const { return _pointsText.Get(); }
  platform::GameObject* Part(const char* path) const;
  platform::Camera* Camera() const { return _camera.Get(); }

 private:
  void Bind();
  void UpdatePhase();
  void RollSlot(int i);
  void WinFX();
  void LostFX();
  void SetWinGameObjecsVisible(bool visible);
  void SetSound(bool on);
  void PlaySFX(const std::string& name);
  platform::StoredSettings& Settings() const;

  bool _bound = false;
  platform::Handle<platform::GameObject> _canvas;
  platform::Handle<platform::Camera> _camera;
  platform::Handle<platform::GameObject> _exitBtn;
  platform::Handle<platform::ui::Label> _availableText;
  platform::Handle<platform::ui::Label> _unavailableText;
  platform::Handle<platform::ui::Label> _loseText;
  platform::Handle<platform::ui::Label> _pointsText;
  platform::Handle<platform::ui::Image> _fade;
  std::vector<platform::Sprite> _slotImages;
  std::vector<std::string> _slotNames;
  std::vector<platform::Handle<platform::ui::RectTransform>> _slotRects;
  platform::Handle<platform::ui::Image> _bkg;
  std::array<platform::Handle<platform::ui::Image>, 4> _glows;
  platform::Handle<platform::ui::Image> _chestClosed;
  platform::Handle<platform::ui::Image> _chestOpened;
  platform::Handle<SpriteBurst> _coins;
  platform::Handle<SpriteBurst> _stars;
  platform::Handle<platform::ui::Label> _winPoints;
  platform::Handle<platform::AudioSource> _bgmSource;
  platform::Handle<platform::AudioSource> _sfxSource;
  std::vector<std::shared_ptr<platform::AudioClip>> _sfx;
  std::shared_ptr<platform::AudioClip> _music;
  platform::Handle<platform::ui::Image> _muteBtn;
  platform::Handle<platform::ui::Image> _unmuteBtn;
  platform::StoredSettings* _settings = nullptr;

  JackpotPhase _phase = JackpotPhase::Idle;
  RequestStart _requestStart;
  std::function<void()> _onResult;
  std::function<void()> _onExit;
  bool _available = false;
  // False when the scene cannot make a losing play differ (fewer than two symbols, not three reels).
  bool _usable = true;
  // Tells one play's answer from a later play's: an answer to an older request is dropped.
  uint64_t _play = 0;
  std::vector<SlotReel> _reels;
  glm::vec3 _availableScale{1.0f};
  int32_t _wonPoints = -1;
  std::optional<std::string> _wonSymbol;
  engine::Timeline _timeline;
  TimelineClock _clock;
  std::array<platform::Color, 4> _glowColors{};
  platform::Color _muteColor = platform::Color::White();
  std::mt19937 _random{std::random_device{}()};
};

// The layout kind "jackpot": the Jackpot on its node, with "symbols" (sprite names), "names"
// (the symbols' names for the backend), "sounds" (clip names, read as "<name>.wav" from
// "soundDir" below the UI data folder), "music" (a clip name there) and the burst sprites
// "coin" and "star".
void RegisterMinigameKinds();

}  // namespace app
