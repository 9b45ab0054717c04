#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_system.h"
#include "platform/component.h"

namespace platform {

class AudioClip;

// Plays clips into the current AudioSystem's mixer. Its clip plays with Play: one voice that
// loops with the source, pauses, and can be sought (TimeSamples counts frames of the clip).
// PlayOneShot adds an overlapping voice of any clip that plays once from its start; Stop silences
// every voice of the source. Volume (0..1) and pause apply to all of them. Disabling the component
// stops it. Main thread only.
class AudioSource final : public Component {
 public:
  AudioSource();
  ~AudioSource() override;

  void OnDisable() override;
  void OnDestroy() override;

  // A different clip stops the Play voice first.
  void SetClip(std::shared_ptr<AudioClip> clip);
  const std::shared_ptr<AudioClip>& Clip() const { return _clip; }
  void SetLoop(bool loop);
  bool Loop() const { return _loop; }
  // Clamped to 0..1.
  void SetVolume(float volume);
  float Volume() const { return _volume; }
  void SetOutput(AudioMixerGroup group);
  AudioMixerGroup Output() const { return _output; }

  // Starts the clip from the position last set while stopped (else its start), replacing the
  // Play voice if there is one, and ends a pause.
  void Play();
  void PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1.0f);
  void Stop();
  void Pause();
  void UnPause();
  bool IsPaused() const { return _paused; }
  // Some voice of the source sounds (paused sources do not).
  bool IsPlaying() const;

  // Position of the Play voice in frames of the clip; where the next Play starts when stopped.
  int64_t TimeSamples() const;
  void SetTimeSamples(int64_t frames);
  double Time() const;
  void SetTime(double seconds);

 private:
  friend class AudioSystem;
  friend struct AudioSystem::Impl;

  bool Bind() const;
  void Detach();
  void VoiceEnded(int voice);
  void StopPlayVoice();
  void PublishState() const;

  std::shared_ptr<AudioClip> _clip;
  bool _loop = false;
  float _volume = 1.0f;
  bool _paused = false;
  AudioMixerGroup _output;

  mutable AudioSystem* _system = nullptr;
  mutable int _slot = -1;
  int _playVoice = -1;
  uint32_t _playEpoch = 0;
  int64_t _commandedPosition = 0;  // where the Play voice was last placed
  int64_t _startPosition = 0;      // where the next Play starts
  std::vector<int> _oneShots;
};

}  // namespace platform
