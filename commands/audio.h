#pragma once

// The command module of a chapter's sound: music and ambience on looping channels that hold one
// track each (cut, cross-fade or fade-in), sound effects and voices as overlapping one-shot plays.
// It also hands the user's master volume to the mixer and to video playback.

#include <memory>
#include <string>
#include <unordered_set>

#include "engine/command.h"
#include "engine/module.h"
#include "engine/timeline.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_source.h"
#include "platform/component.h"
#include "platform/routine.h"

namespace commands {

// What the audio module needs of video playback. The video player fills it in.
class IVideoMasterVolume {
 public:
  virtual ~IVideoMasterVolume() = default;
  // 0..1, applied to every live player on top of its own volume.
  virtual void SetMasterVolume(float volume) = 0;
};

class Audio;

// A looping channel: one track at a time on its own source, whose volume is always level³.
class LoopChannel {
 public:
  // Shorter fades are cuts.
  static constexpr float CutThreshold = 0.05f;

  LoopChannel(Audio& owner, platform::AudioSource& source);
  LoopChannel(const LoopChannel&) = delete;
  LoopChannel& operator=(const LoopChannel&) = delete;

  void Play(const std::shared_ptr<platform::AudioClip>& clip, float fadeTime);
  void Stop(float fadeTime);
  // At a new timeline's start: a track left playing without a fade is stopped by the next
  // ApplyPendingStop unless the new timeline plays it again first.
  void MarkForStop();
  void ApplyPendingStop();
  // The name of the source's clip; empty without one.
  std::string ClipName() const;

  bool Playing() const { return _playing; }
  bool StopPending() const { return _stopPending; }
  bool FadingOut() const { return _fadingOut; }
  float Level() const { return _level; }
  bool HasFadeRoutine() const { return static_cast<bool>(_fadeRoutine); }
  platform::AudioSource& Source() { return _source; }

 private:
  void SetLevel(float level);
  void CancelFade();
  platform::Routine FadeOutRoutine(float fadeTime);
  platform::Routine FadeInRoutine(float fadeTime);
  platform::Routine CrossFadeRoutine(std::shared_ptr<platform::AudioClip> clip, float fadeTime);

  Audio& _owner;
  platform::AudioSource& _source;
  platform::RoutineHandle _fadeRoutine;
  bool _playing = false;
  bool _stopPending = false;
  bool _fadingOut = false;
  float _level = 1.0f;
};

// A one-shot channel: every play overlaps on the source; a stop silences them all.
class OneShotChannel {
 public:
  explicit OneShotChannel(platform::AudioSource& source) : _source(source) {}
  platform::AudioSource& Source() { return _source; }

 private:
  platform::AudioSource& _source;
};

class Audio final : public platform::Component,
                    public engine::IModule,
                    public engine::ISettingsListener,
                    public engine::IResettable {
 public:
  struct Setup {
    platform::AudioSource* ambient = nullptr;
    platform::AudioSource* bgm = nullptr;
    platform::AudioSource* sfx = nullptr;
    platform::AudioSource* voice = nullptr;
    platform::AudioMixer* mixer = nullptr;
    // The mixer's exposed parameter that holds the master attenuation in decibels.
    std::string mixerMaster;
    // Optional: the video player's master volume.
    IVideoMasterVolume* video = nullptr;
  };

  // The sources must outlive the module (they are set up in the same scene).
  explicit Audio(Setup setup);
  ~Audio() override;

  void OnEnable() override;
  void OnDisable() override;

  void SetActive(bool active) override;
  void Preload(const engine::CommandList& commands, resources::IPreloadQueue& queue) override;
  bool Apply(engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider& assets) override;
  void Begin(engine::Timeline& timeline, const engine::CommandList& commands,
             resources::IAssetProvider& assets) override;
  void UpdateModule(engine::Timeline& timeline, float dt) override;
  void ApplySettings(const engine::GameSettings& settings) override;
  void ResetModule() override;

  // 20·log10 of the volume clamped to [2^-149, 1], in double: in float the smallest volume
  // would flush to zero and give -infinity.
  static double MasterDecibels(float volume);

  LoopChannel& AmbientChannel() { return *_ambientChannel; }
  LoopChannel& BgmChannel() { return *_bgmChannel; }
  OneShotChannel& SfxChannel() { return *_sfxChannel; }
  OneShotChannel& VoiceChannel() { return *_voiceChannel; }

 private:
  friend class LoopChannel;

  void Once(const engine::Command* command, const std::function<void()>& action);

  Setup _setup;
  std::unique_ptr<LoopChannel> _bgmChannel;
  std::unique_ptr<LoopChannel> _ambientChannel;
  std::unique_ptr<OneShotChannel> _sfxChannel;
  std::unique_ptr<OneShotChannel> _voiceChannel;
  std::unordered_set<const engine::Command*> _firedCommands;
};

}  // namespace commands
