/*
 * Schedules sound commands as timeline events and carries them out on channels built from the
 * sources in the setup. Apply fetches a clip once and adds an event, which later finds the module
 * through a handle and calls its channel. A loop channel runs at most one fade routine, moving its
 * level frame by frame. Between timelines Begin marks running tracks, an event may claim one again
 * through Play, and UpdateModule stops what is still marked. One-shot events go through Once, so a
 * repeat of the same event stays silent.
 */
#include "commands/audio.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/audio_commands.h"
#include "engine/engine.h"
#include "engine/timeline.h"
#include "platform/game_object.h"
#include "platform/handle.h"
#include "platform/world.h"
#include "resources/asset_provider.h"
#include "resources/audio_clip_loader.h"
#include "resources/preload_queue.h"

namespace commands {

namespace {

using ClipPtr = std::shared_ptr<platform::AudioClip>;

ClipPtr FetchClip(resources::IAssetProvider& assets, const std::string& name) {
  if (name.empty()) return nullptr;
  return assets.Get<platform::AudioClip>(name);
}

const std::string& NameOf(const ClipPtr& clip) {
  static const std::string none;
  return clip ? clip->Name() : none;
}

}  // namespace

// ---- LoopChannel ----

LoopChannel::LoopChannel(Audio& owner, platform::AudioSource& source) : _owner(owner), _source(source) {
  _source.SetLoop(true);
}

void LoopChannel::SetLevel(float level) {
  _level = level;
  // Fades move the level in even steps and the cube shapes the loudness: level 0.5 gives volume
  // 0.125.
  _source.SetVolume(level * level * level);
}

void LoopChannel::CancelFade() {
  if (_fadeRoutine) _owner.StopRoutine(_fadeRoutine);
  _fadeRoutine = {};
}

std::string LoopChannel::ClipName() const { return NameOf(_source.Clip()); }

namespace {
// Fade times come from chapter files: one that is no number cuts, as an infinite fade would
// never reach its level and a NaN one would set a NaN volume.
float FadeSeconds(float fadeTime) { return std::isfinite(fadeTime) ? fadeTime : 0.0f; }
}  // namespace

// Clearing the pending stop is what keeps a track that Begin had marked. Without a clip this is a
// stop over half the time, so 2 s becomes 1 s, as long as the fade-out half of a cross-fade.
void LoopChannel::Play(const ClipPtr& clip, float fadeTime) {
  fadeTime = FadeSeconds(fadeTime);
  _stopPending = false;
  _fadingOut = false;
  CancelFade();
  if (!clip) {
    Stop(fadeTime / 2.0f);
    return;
  }
  const ClipPtr& current = _source.Clip();
  // Tracks are matched by name, since another load can give a different clip object for the same
  // one.
  if (current && current->Name() == clip->Name()) {
    if (current != clip) {
      // Same track from another load: carry on where it was.
      const int64_t position = _source.TimeSamples();
      _source.Stop();
      _playing = false;
      _source.SetClip(clip);
      _source.SetTimeSamples(position);
    }
    if (!_playing) {
      _source.Play();
      _playing = true;
    }
    // A cancelled fade may have left the level low. It rises by 1 / fadeTime per second, so from
    // 0.4 with a 2 s fade the rest takes 1.2 s.
    if (_level < 1.0f) {
      if (fadeTime < CutThreshold) {
        SetLevel(1.0f);
      } else {
        _fadeRoutine = _owner.StartRoutine(FadeInRoutine(fadeTime));
      }
    }
    return;
  }
  // Zero and negative times end here too, so the fade routines do not divide by zero.
  if (fadeTime < CutThreshold) {
    _source.Stop();
    _source.SetClip(clip);
    _source.Play();
    SetLevel(1.0f);
    _playing = true;
  } else if (_playing) {
    _fadeRoutine = _owner.StartRoutine(CrossFadeRoutine(clip, fadeTime));
  } else {
    _source.SetClip(clip);
    SetLevel(0.0f);
    _source.Play();
    _playing = true;
    // From silence the fade-in takes half the time, as the second half of a cross-fade would.
    _fadeRoutine = _owner.StartRoutine(FadeInRoutine(fadeTime / 2.0f));
  }
}

void LoopChannel::Stop(float fadeTime) {
  fadeTime = FadeSeconds(fadeTime);
  _stopPending = false;
  _fadingOut = false;
  CancelFade();
  if (fadeTime < CutThreshold) {
    _source.Stop();
    _source.SetClip(nullptr);
    _playing = false;
    return;
  }
  // Stays set after the fade has ended, until the next Play or Stop, so MarkForStop tests the
  // routine handle with it.
  _fadingOut = true;
  _fadeRoutine = _owner.StartRoutine(FadeOutRoutine(fadeTime));
}

// A fade-out is left to finish, as it stops the source itself. A fade-in or cross-fade is
// cancelled at the level it has reached and the track is not marked; a track playing without a
// fade is.
void LoopChannel::MarkForStop() {
  if (_fadingOut && _fadeRoutine) return;
  if (!_fadingOut && _fadeRoutine) {
    CancelFade();
    return;
  }
  if (_playing) _stopPending = true;
}

// Unlike Stop, this leaves the clip on the source: ClipName still names the track, and a later
// Play of the same name starts it again through the !_playing branch.
void LoopChannel::ApplyPendingStop() {
  if (!_stopPending) return;
  _source.Stop();
  _playing = false;
  _stopPending = false;
}

// The time is that of the whole way from 1 to 0: with 2 s, a frame of 0.1 s takes off 0.05, and a
// start at 0.4 reaches silence after 0.8 s. It ends as a cut in Stop does, without a clip and with
// _playing false.
platform::Routine LoopChannel::FadeOutRoutine(float fadeTime) {
  while (_level > 0.0f) {
    SetLevel(_level - _owner.GetWorld().Clock().DeltaTime() / fadeTime);
    co_await platform::NextFrame{};
  }
  SetLevel(0.0f);
  _source.Stop();
  _source.SetClip(nullptr);
  _playing = false;
}

platform::Routine LoopChannel::FadeInRoutine(float fadeTime) {
  while (_level < 1.0f) {
    SetLevel(_level + _owner.GetWorld().Clock().DeltaTime() / fadeTime);
    co_await platform::NextFrame{};
  }
  SetLevel(1.0f);
}

// The clip comes by value because the coroutine must own it across frames. From full level, 3 s
// gives 1.5 s out and 1.5 s in. FadeOutRoutine clears _playing, so it is set again for the new
// track.
platform::Routine LoopChannel::CrossFadeRoutine(ClipPtr clip, float fadeTime) {
  co_await FadeOutRoutine(fadeTime / 2.0f);
  _source.SetClip(clip);
  _source.Play();
  SetLevel(0.0f);
  _playing = true;
  co_await FadeInRoutine(fadeTime / 2.0f);
}

// ---- Audio ----

Audio::Audio(Setup setup) : _setup(std::move(setup)) {
  // A source missing from the setup leaves its channel null, hence the tests before each use
  // below.
  if (_setup.ambient) _ambientChannel = std::make_unique<LoopChannel>(*this, *_setup.ambient);
  if (_setup.bgm) _bgmChannel = std::make_unique<LoopChannel>(*this, *_setup.bgm);
  if (_setup.sfx) _sfxChannel = std::make_unique<OneShotChannel>(*_setup.sfx);
  if (_setup.voice) _voiceChannel = std::make_unique<OneShotChannel>(*_setup.voice);
}

Audio::~Audio() = default;

void Audio::OnEnable() { engine::Engine::RegisterModule(this, false, 0); }

void Audio::OnDisable() { engine::Engine::UnregisterModule(this); }

void Audio::SetActive(bool active) {
  if (Owner()) Owner()->SetActive(active);
}

void Audio::Preload(const engine::CommandList& commands, resources::IPreloadQueue& queue) {
  // The set holds command addresses: a new command at the address of an old one would pass for
  // already fired.
  _firedCommands.clear();
  for (const engine::CommandPtr& command : commands) {
    const auto* play = dynamic_cast<const engine::PlayCommand*>(command.get());
    if (!play) continue;
    if (dynamic_cast<const engine::PlayBGM*>(play) || dynamic_cast<const engine::PlayAmbient*>(play)) {
      queue.Request<resources::StreamingAudioClipLoader>(play->name);
    } else {
      queue.Request<resources::AudioClipLoader>(play->name);
    }
  }
  // Tracks playing now stay loaded into the next chapter.
  if (_ambientChannel) queue.Request<resources::StreamingAudioClipLoader>(_ambientChannel->ClipName());
  if (_bgmChannel) queue.Request<resources::StreamingAudioClipLoader>(_bgmChannel->ClipName());
}

bool Audio::Apply(engine::Timeline& timeline, const engine::CommandPtr& command, resources::IAssetProvider& assets) {
  const engine::Command* raw = command.get();
  if (!raw) return false;
  // The set is loaded by now and does not change: the clip is taken once, here. The events reach
  // the module through a handle, and its channels through it: the app replaces the module while
  // a chapter's timeline may still hold them.
  const platform::Handle<Audio> self(this);
  using LoopMember = std::unique_ptr<LoopChannel> Audio::*;
  using OneShotMember = std::unique_ptr<OneShotChannel> Audio::*;
  // An empty name gives a null clip, which Play turns into a stop over half the time.
  const auto loop = [&](const std::string& name, LoopMember channel, float fadeTime) {
    timeline.AddEvent(raw->id, raw->startTime, [self, channel, clip = FetchClip(assets, name), fadeTime](float) {
      Audio* audio = self.Get();
      if (audio && audio->*channel) (audio->*channel)->Play(clip, fadeTime);
    });
  };
  const auto stop = [&](LoopMember channel, float fadeTime) {
    timeline.AddEvent(raw->id, raw->startTime, [self, channel, fadeTime](float) {
      Audio* audio = self.Get();
      if (audio && audio->*channel) (audio->*channel)->Stop(fadeTime);
    });
  };
  const auto oneShot = [&](const std::string& name, OneShotMember channel) {
    // A sound that would already be over is dropped: a 2 s clip is skipped when its event comes
    // 2.5 s late but still played at 0.5 s. The raw pointer serves as a key and is not read when
    // the event fires.
    timeline.AddEvent(raw->id, raw->startTime, [self, raw, channel, clip = FetchClip(assets, name)](float late) {
      Audio* audio = self.Get();
      if (!audio) return;
      audio->Once(raw, [&] {
        if (audio->*channel && clip && late < clip->Length()) (audio->*channel)->Source().PlayOneShot(clip);
      });
    });
  };
  const auto stopAll = [&](OneShotMember channel) {
    timeline.AddEvent(raw->id, raw->startTime, [self, raw, channel](float) {
      Audio* audio = self.Get();
      if (!audio) return;
      audio->Once(raw, [&] {
        if (audio->*channel) (audio->*channel)->Source().Stop();
      });
    });
  };

  if (const auto* c = dynamic_cast<const engine::PlayAmbient*>(raw)) {
    loop(c->name, &Audio::_ambientChannel, c->fadeTime);
  } else if (const auto* c2 = dynamic_cast<const engine::StopAmbient*>(raw)) {
    stop(&Audio::_ambientChannel, c2->fadeTime);
  } else if (const auto* c3 = dynamic_cast<const engine::PlayBGM*>(raw)) {
    loop(c3->name, &Audio::_bgmChannel, c3->fadeTime);
  } else if (const auto* c4 = dynamic_cast<const engine::StopBGM*>(raw)) {
    stop(&Audio::_bgmChannel, c4->fadeTime);
  } else if (const auto* c5 = dynamic_cast<const engine::PlaySFX*>(raw)) {
    oneShot(c5->name, &Audio::_sfxChannel);
  } else if (dynamic_cast<const engine::StopAllSFX*>(raw)) {
    stopAll(&Audio::_sfxChannel);
  } else if (const auto* c7 = dynamic_cast<const engine::PlayVoice*>(raw)) {
    oneShot(c7->name, &Audio::_voiceChannel);
  } else if (dynamic_cast<const engine::StopAllVoices*>(raw)) {
    stopAll(&Audio::_voiceChannel);
  } else {
    return false;
  }
  return true;
}

void Audio::Begin(engine::Timeline&, const engine::CommandList&, resources::IAssetProvider&) {
  if (_ambientChannel) _ambientChannel->MarkForStop();
  if (_bgmChannel) _bgmChannel->MarkForStop();
}

void Audio::UpdateModule(engine::Timeline&, float) {
  if (_ambientChannel) _ambientChannel->ApplyPendingStop();
  if (_bgmChannel) _bgmChannel->ApplyPendingStop();
}

// Volume 1 gives 0 dB, 0.5 about -6 dB, 0.1 gives -20 dB and 0 about -897 dB.
double Audio::MasterDecibels(float volume) {
  const double smallest = static_cast<double>(std::numeric_limits<float>::denorm_min());
  const double v = std::min(std::max(static_cast<double>(volume), smallest), 1.0);
  return 20.0 * std::log10(v);
}

void Audio::ApplySettings(const engine::GameSettings& settings) {
  const float volume = settings.mainVolume;
  if (_setup.mixer && !_setup.mixerMaster.empty()) {
    _setup.mixer->SetFloat(_setup.mixerMaster, static_cast<float>(MasterDecibels(volume)));
  }
  if (_setup.video) _setup.video->SetMasterVolume(volume);
}

// Stop(0) is a cut, so running fades end and the clips are dropped. With the set empty, one-shot
// events can sound again.
void Audio::ResetModule() {
  _firedCommands.clear();
  if (_ambientChannel) _ambientChannel->Stop(0.0f);
  if (_bgmChannel) _bgmChannel->Stop(0.0f);
  if (_sfxChannel) _sfxChannel->Source().Stop();
  if (_voiceChannel) _voiceChannel->Source().Stop();
}

void Audio::Once(const engine::Command* command, const std::function<void()>& action) {
  // The command is noted before the action runs, and even if the action then plays nothing, so a
  // sound skipped for lateness is not made up later.
  if (_firedCommands.insert(command).second) action();
}

}  // namespace commands
