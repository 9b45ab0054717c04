#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <semaphore>
#include <vector>

#include "platform/audio/audio_queue_internal.h"

namespace platform::audio {

class StreamReader;

constexpr int MaxVoices = 128;
constexpr int MaxSources = 256;
constexpr int MaxGroups = 16;
// The mixer renders a callback's buffer in chunks of at most this many frames.
constexpr int ChunkFrames = 1024;
// Clips play at up to this many times the device rate.
constexpr int MaxRateRatio = 8;
// A volume change is spread over this many frames, so that fades stepped once a frame do not click.
constexpr int RampFrames = 64;
constexpr uint64_t UnitStep = uint64_t{1} << 32;

// What the main thread tells the audio thread about a source between commands.
struct SourceShared {
  std::atomic<float> volume{1.0f};
  std::atomic<bool> paused{false};
  std::atomic<bool> loop{false};
  std::atomic<uint8_t> group{0};
};

struct MixCommand {
  enum class Type : uint8_t { Start, StopVoice, StopSource, Seek };
  Type type = Type::Start;
  bool main = false;  // the source's Play voice: loops with the source, can be sought
  uint16_t voice = 0;
  uint16_t source = 0;
  uint32_t epoch = 0;
  float scale = 1.0f;
  int64_t position = 0;
  // Start: the sound. In-memory clips give `data`, streaming ones `stream`.
  const float* data = nullptr;
  StreamReader* stream = nullptr;
  int32_t channels = 1;
  int64_t length = 0;
  uint64_t step = UnitStep;  // clip frames per device frame, 32.32 fixed point
};

// Wakes the decoder thread; safe to call from the audio thread.
class DecoderWake {
 public:
  void Notify() noexcept {
    if (!_pending.exchange(true, std::memory_order_acq_rel)) _semaphore.release();
  }
  template <class Duration>
  void Wait(Duration timeout) {
    (void)_semaphore.try_acquire_for(timeout);
    _pending.store(false, std::memory_order_release);
  }

 private:
  std::atomic<bool> _pending{false};
  std::counting_semaphore<16> _semaphore{0};
};

// Position feedback of a voice: the epoch of the command that last placed it, and its position.
constexpr uint64_t PackFeedback(uint32_t epoch, int64_t position) {
  return (uint64_t{epoch & 0xFFFFFFu} << 40) | (static_cast<uint64_t>(position) & ((uint64_t{1} << 40) - 1));
}
constexpr uint32_t FeedbackEpoch(uint64_t packed) { return static_cast<uint32_t>(packed >> 40); }
constexpr int64_t FeedbackPosition(uint64_t packed) { return static_cast<int64_t>(packed & ((uint64_t{1} << 40) - 1)); }

// The audio thread's half of the mixer. Mix runs in the device callback (or on the caller's
// thread when rendering offline): it takes commands from a wait-free queue, mixes every voice
// into stereo float at the device rate, hands finished voices back through a second queue, and
// allocates nothing. Everything else here is for the main thread.
class MixCore {
 public:
  explicit MixCore(int frequency);

  int Frequency() const { return _frequency; }
  SourceShared& Source(int index) { return _sources[static_cast<size_t>(index)]; }
  std::atomic<float>& GroupGain(int index) { return _groupGains[static_cast<size_t>(index)]; }
  void SetWake(DecoderWake* wake) { _wake = wake; }

  // Main thread.
  bool Send(const MixCommand& command) { return _commands.Push(command); }
  bool TakeReleased(uint16_t& voice) { return _released.Pop(voice); }
  uint64_t Feedback(int voice) const {
    return _feedback[static_cast<size_t>(voice)].load(std::memory_order_acquire);
  }
  uint64_t Underruns() const { return _underruns.load(std::memory_order_relaxed); }
  int ActiveVoices() const { return _activeVoices.load(std::memory_order_relaxed); }

  // Audio thread: fills `frames` interleaved stereo frames.
  void Mix(float* out, int frames) noexcept;

 private:
  struct Voice {
    bool active = false;
    bool main = false;
    bool started = false;
    uint16_t source = 0;
    uint32_t epoch = 0;
    float scale = 1.0f;
    const float* data = nullptr;
    StreamReader* stream = nullptr;
    int channels = 1;
    int64_t length = 0;
    int64_t index = 0;  // clip frame under the read head
    bool wrapped = false;  // has looped: the frames before the start are the clip's end
    uint32_t frac = 0;
    uint64_t step = UnitStep;
    float gain = 0.0f;
    float rampTarget = 0.0f;
    float rampStep = 0.0f;
    int rampLeft = 0;
    // Streaming: the last frames pulled (stereo) and where the head is among the pulled frames.
    std::array<float, 8> history{};
    int historyCount = 0;
    int64_t pulled = 0;
    int64_t consumed = 0;
    int64_t streamEnd = INT64_MAX;  // pulled-frame count at which the stream ended
  };

  void Apply(const MixCommand& command);
  void Release(int voice);
  void RestartStream(Voice& voice);
  // Mixes one chunk of a voice; false when the voice has finished.
  bool MixVoice(Voice& voice, float* out, int frames);
  const float* GatherMemory(const Voice& voice, int64_t start, int64_t count, bool loop);
  void Publish(int index, const Voice& voice);

  int _frequency;
  DecoderWake* _wake = nullptr;
  bool _wakeDecoder = false;
  std::array<Voice, MaxVoices> _voices{};
  std::vector<float> _scratch;
  SpscQueue<MixCommand, 1024> _commands;
  SpscQueue<uint16_t, 2 * MaxVoices> _released;
  std::array<SourceShared, MaxSources> _sources{};
  std::array<std::atomic<float>, MaxGroups> _groupGains{};
  std::array<std::atomic<uint64_t>, MaxVoices> _feedback{};
  std::atomic<uint64_t> _underruns{0};
  std::atomic<int> _activeVoices{0};
};

}  // namespace platform::audio
