#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mix_core_internal.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_stream_internal.h"
#include "platform/audio/audio_system.h"

namespace platform {

// The main thread's books on the mixer: which voices and source slots are taken, what keeps each
// voice's sound alive until the audio thread gives the voice back, and the decoder thread.
struct AudioSystem::Impl {
  explicit Impl(int frequency);
  ~Impl();

  struct VoiceRecord {
    std::shared_ptr<AudioClip> clip;
    std::shared_ptr<audio::StreamReader> stream;
    int source = -1;
  };

  // Takes back the voices the audio thread has finished with.
  void Poll();
  int AddSource(AudioSource* source);
  void RemoveSource(int slot);
  // Starts a voice of `clip` on a source slot; -1 (logged) when it cannot.
  int StartVoice(int slot, const std::shared_ptr<AudioClip>& clip, bool main, int64_t position,
                 float scale, bool loop, uint32_t epoch);
  void SetStreamLoop(int voice, bool loop);
  bool Send(const audio::MixCommand& command);
  uint32_t NextEpoch() { return ++epoch; }

  bool StartDecoderThread();
  void StopDecoderThread();
  void DecoderLoop();
  void ProduceAll();

  std::unique_ptr<audio::MixCore> core;
  AudioMixer mixer;
  std::string driverName = "offline";
  bool offline = true;
  uint32_t device = 0;       // SDL_AudioDeviceID
  bool sdlSubsystem = false;  // SDL_InitSubSystem succeeded (else SDL_AudioInit was called directly)
  bool sdlDirect = false;
  uint32_t epoch = 0;

  std::array<VoiceRecord, audio::MaxVoices> voices;
  std::vector<uint16_t> freeVoices;
  std::array<AudioSource*, audio::MaxSources> sources{};
  std::vector<uint16_t> freeSources;

  // Streams the decoder thread keeps filled; guarded by `streamsMutex`, which the audio thread
  // never takes.
  std::mutex streamsMutex;
  std::vector<std::shared_ptr<audio::StreamReader>> streams;
  audio::DecoderWake wake;
  std::thread decoder;
  std::atomic<bool> stopDecoder{false};
};

}  // namespace platform
