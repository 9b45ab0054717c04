#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/audio/audio_mixer.h"

namespace platform {

class AudioSource;

// The program's sound output: an SDL audio device with our own mixer, the voices of every
// AudioSource, and a decoder thread that keeps streaming clips decoded ahead. Mixing happens in
// SDL's audio callback, which takes no lock and allocates nothing; the main thread talks to it
// through wait-free queues. Output is stereo float at Frequency().
//
// Made, used and destroyed on the main thread. The most recently made system that still lives
// is the current one; sources play through it.
class AudioSystem {
 public:
  struct Options {
    // SDL audio driver ("pulseaudio", "alsa", "disk", "dummy"...); empty: SDL's own choice.
    std::string driver;
    int frequency = 48000;
    int bufferFrames = 512;
  };

  // Opens the device. Where it cannot be opened, falls back to SDL's dummy driver (which consumes
  // sound at real-time rate) so that the program runs on; null only when SDL has no audio at all.
  static std::unique_ptr<AudioSystem> Open(const Options& options);
  // No device: the caller renders with Render (tests, tools, benchmarks).
  static std::unique_ptr<AudioSystem> CreateOffline(int frequency = 48000);

  ~AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  static AudioSystem* Current();

  AudioMixer& Mixer();
  int Frequency() const;
  // The SDL driver in use, or "offline".
  const std::string& DriverName() const;
  bool Offline() const;

  // Offline only. Render = DecodeAhead, then Mix. DecodeAhead fills the streaming buffers on the
  // calling thread; Mix is what the device callback does, into interleaved stereo frames.
  void Render(std::span<float> stereo);
  void DecodeAhead();
  void Mix(std::span<float> stereo);

  struct Stats {
    int activeVoices = 0;
    uint64_t underruns = 0;  // chunks in which a streaming voice waited for its decoder
  };
  Stats GetStats() const;

  struct Impl;

 private:
  friend class AudioSource;
  explicit AudioSystem(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> _impl;
  AudioSystem* _previous = nullptr;
};

}  // namespace platform
