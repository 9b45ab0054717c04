#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace platform::audio {

// Sound that another thread makes while it plays (a video's track): a bounded ring of
// interleaved float frames, one producer and one consumer (the audio system's decoder thread),
// neither of which waits. A clip made over it streams until the producer finishes it.
class PushedAudioStream {
 public:
  PushedAudioStream(int channels, int frequency, int capacityFrames);
  PushedAudioStream(const PushedAudioStream&) = delete;
  PushedAudioStream& operator=(const PushedAudioStream&) = delete;

  int Channels() const { return _channels; }
  int Frequency() const { return _frequency; }
  int CapacityFrames() const { return _capacity; }

  // Producer. Copies as many of `frames` as fit; returns how many it took.
  int64_t Push(const float* interleaved, int64_t frames);
  int64_t FreeFrames() const;
  // No frames follow (until Reopen).
  void Finish() { _finished.store(true, std::memory_order_release); }
  // Drops what is buffered and not yet taken, and takes frames again (a rewind).
  void Reopen();

  // Consumer. Takes up to `frames` frames; returns how many.
  int64_t Pop(float* interleaved, int64_t frames);
  // Finished and nothing left to take.
  bool Drained() const;

 private:
  int _channels;
  int _frequency;
  int _capacity;
  std::vector<float> _ring;
  alignas(64) std::atomic<uint64_t> _written{0};
  alignas(64) std::atomic<uint64_t> _read{0};
  std::atomic<uint64_t> _dropBefore{0};
  std::atomic<bool> _finished{false};
};

}  // namespace platform::audio
