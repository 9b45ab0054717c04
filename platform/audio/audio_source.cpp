/*
 * Controls one source's voices from the main thread, through commands sent to the mixer and a few
 * shared atomics. A source takes a slot in the current AudioSystem the first time it plays, and
 * until then its settings and start position live only in its own fields. The Play voice and the
 * one-shots are tracked by voice number, and VoiceEnded drops a number once its voice is over.
 * Epochs tie position feedback to the start or seek that it answers.
 */
#include "platform/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/audio_system_internal.h"
#include "platform/log.h"

namespace platform {

namespace {
constexpr std::string_view Tag = "audio";
}

AudioSource::AudioSource() = default;

AudioSource::~AudioSource() {
  if (_system) {
    _system->_impl->RemoveSource(_slot);
    _system = nullptr;
  }
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() {
  if (_system) {
    _system->_impl->RemoveSource(_slot);
    // Forgetting the system here keeps the destructor from removing the same slot a second time.
    Detach();
  }
}

// Does nothing when already bound. A failure leaves the source unbound, so a later Play or
// PlayOneShot tries again. The method is const, which is why _system and _slot are mutable.
bool AudioSource::Bind() const {
  if (_system) return true;
  AudioSystem* system = AudioSystem::Current();
  if (!system) return false;
  int slot = system->_impl->AddSource(const_cast<AudioSource*>(this));
  if (slot < 0) return false;
  _system = system;
  _slot = slot;
  // PublishState returns early while unbound, so volume, loop, pause and group set before now
  // reach the shared slot here.
  PublishState();
  return true;
}

void AudioSource::Detach() {
  _system = nullptr;
  _slot = -1;
  _playVoice = -1;
  _oneShots.clear();
}

void AudioSource::PublishState() const {
  if (!_system) return;
  audio::SourceShared& shared = _system->_impl->core->Source(_slot);
  shared.volume.store(_volume, std::memory_order_relaxed);
  shared.loop.store(_loop, std::memory_order_relaxed);
  shared.paused.store(_paused, std::memory_order_relaxed);
  shared.group.store(_output.index, std::memory_order_relaxed);
}

void AudioSource::VoiceEnded(int voice) {
  if (voice == _playVoice) {
    _playVoice = -1;
    // A clip that ran out leaves the next Play to begin at frame 0.
    _startPosition = 0;
    return;
  }
  std::erase(_oneShots, voice);
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
  if (clip == _clip) return;
  StopPlayVoice();
  _clip = std::move(clip);
  _startPosition = 0;
}

void AudioSource::SetLoop(bool loop) {
  _loop = loop;
  PublishState();
  if (_system) _system->_impl->SetStreamLoop(_playVoice, loop);
}

void AudioSource::SetVolume(float volume) {
  // std::clamp would let NaN through, because every comparison with it is false, so NaN is turned
  // into 0 first.
  _volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
  PublishState();
}

void AudioSource::SetOutput(AudioMixerGroup group) {
  _output = group;
  PublishState();
}

void AudioSource::StopPlayVoice() {
  if (_playVoice < 0 || !_system) return;
  audio::MixCommand command;
  command.type = audio::MixCommand::Type::StopVoice;
  command.voice = static_cast<uint16_t>(_playVoice);
  (void)_system->_impl->Send(command);
  // Cleared at once, without waiting for the voice to end, so a later VoiceEnded for this number
  // no longer matches and leaves _startPosition alone.
  _playVoice = -1;
}

void AudioSource::Play() {
  if (!IsActiveAndEnabled()) {
    Log::Warning(Tag, "cannot play a disabled audio source");
    return;
  }
  if (!_clip || !Bind()) return;
  StopPlayVoice();
  _paused = false;
  PublishState();
  // The stored position may reach the clip's length but not pass it. It is used up by this Play
  // even if StartVoice then fails.
  int64_t position = std::min(_startPosition, _clip->Samples());
  _startPosition = 0;
  uint32_t epoch = _system->_impl->NextEpoch();
  int voice = _system->_impl->StartVoice(_slot, _clip, true, position, 1.0f, _loop, epoch);
  if (voice < 0) return;
  _playVoice = voice;
  _playEpoch = epoch;
  _commandedPosition = position;
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale) {
  if (!clip) return;
  if (!IsActiveAndEnabled()) {
    Log::Warning(Tag, "cannot play a disabled audio source");
    return;
  }
  if (!Bind()) return;
  float scale = std::isnan(volumeScale) ? 0.0f : std::clamp(volumeScale, 0.0f, 1.0f);
  int voice = _system->_impl->StartVoice(_slot, clip, false, 0, scale, false, _system->_impl->NextEpoch());
  if (voice >= 0) _oneShots.push_back(voice);
}

void AudioSource::Stop() {
  _startPosition = 0;
  _paused = false;
  if (!_system) return;
  audio::MixCommand command;
  // One command covers the Play voice and the one-shots, so both records are cleared below.
  command.type = audio::MixCommand::Type::StopSource;
  command.source = static_cast<uint16_t>(_slot);
  (void)_system->_impl->Send(command);
  _playVoice = -1;
  _oneShots.clear();
  PublishState();
}

void AudioSource::Pause() {
  _paused = true;
  PublishState();
}

void AudioSource::UnPause() {
  _paused = false;
  PublishState();
}

bool AudioSource::IsPlaying() const {
  if (!_system) return false;
  _system->_impl->Poll();
  return !_paused && (_playVoice >= 0 || !_oneShots.empty());
}

int64_t AudioSource::TimeSamples() const {
  if (!_system) return _startPosition;
  _system->_impl->Poll();
  if (_playVoice < 0) return _startPosition;
  uint64_t feedback = _system->_impl->core->Feedback(_playVoice);
  // Feedback carries just the low 24 bits of the epoch, so epoch 0x1000005 is compared as 5. Until
  // they match, the audio thread has not yet reported on the latest start or seek, and the
  // commanded position is the better answer.
  if (audio::FeedbackEpoch(feedback) != (_playEpoch & 0xFFFFFFu)) return _commandedPosition;
  return audio::FeedbackPosition(feedback);
}

void AudioSource::SetTimeSamples(int64_t frames) {
  int64_t length = _clip ? _clip->Samples() : 0;
  frames = std::clamp<int64_t>(frames, 0, length);
  if (_system) _system->_impl->Poll();
  if (_playVoice < 0 || !_system) {
    _startPosition = frames;
    return;
  }
  audio::MixCommand command;
  command.type = audio::MixCommand::Type::Seek;
  command.voice = static_cast<uint16_t>(_playVoice);
  command.epoch = _system->_impl->NextEpoch();
  command.position = frames;
  // If the command is not sent, the old epoch and position stay, so TimeSamples goes on following
  // the voice where it really is.
  if (!_system->_impl->Send(command)) return;
  _playEpoch = command.epoch;
  _commandedPosition = frames;
}

double AudioSource::Time() const {
  if (!_clip || _clip->Frequency() <= 0) return 0.0;
  return static_cast<double>(TimeSamples()) / _clip->Frequency();
}

void AudioSource::SetTime(double seconds) {
  if (!_clip || !std::isfinite(seconds)) return;
  // Rounds down to a whole frame: 0.00005 s at 44100 Hz is 2.205, giving frame 2. Negative times
  // are clamped to 0 by SetTimeSamples.
  SetTimeSamples(static_cast<int64_t>(std::floor(seconds * _clip->Frequency())));
}

}  // namespace platform
